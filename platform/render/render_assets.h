// The render module's asset kinds for scene files: "mesh" (OBJ, glTF and binary glTF files, and
// the built-in primitives by the names "builtin:Cube", "builtin:Sphere", "builtin:Cylinder",
// "builtin:Capsule", "builtin:Plane"), "material" (material JSON files, material.h) and "texture"
// (PNG and the other picture formats LoadTextureFile reads). Paths go through the assets folder's
// checks (platform/scene/assets.h): nothing outside the folder is read or written.
//
// A mesh built in memory (a path's extruded mesh or collision mesh, a simplified collider) has no
// file. When a scene is saved, such a mesh is written as a mesh asset (mesh_io.h's format) to
// meshes/generated/NAME-HASH.obj, HASH being taken from the file's content: saving again writes
// nothing new, identical meshes share one file, and a mesh changed since it was written gets a
// file of its own while the old file stays for whatever else refers to it.
#pragma once

#include <string>
#include <string_view>

#include "platform/render/mesh.h"

namespace sb {

// Registers the three kinds with the AssetRegistry, replacing any earlier registration of them.
// Harmless to call again.
void RegisterRenderAssetKinds();

// The folder (relative to the assets folder) that generated meshes are written to.
inline constexpr std::string_view kGeneratedMeshFolder = "meshes/generated/";

// Writes mesh as a generated mesh asset unless it already has a file of its own, records the
// asset path in mesh.assetPath, and gives that path. A mesh with a file (an asset path inside the
// assets folder that is not a generated one, or a built-in name) is left alone and keeps its
// path. Empty with *error when the mesh cannot be written (empty, invalid, not finite, the folder
// is not writable or leads outside the assets folder).
std::string StoreGeneratedMesh(Mesh& mesh, std::string* error);

}  // namespace sb
