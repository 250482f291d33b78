// Writing the path tool's meshes to files.
//
// Mesh files are right-handed (OBJ and glTF both); the engine's world is left-handed and the mesh
// readers (platform/render/mesh_io.h) mirror x and reverse the winding on the way in. The writers
// here do the opposite, so a written mesh reads back as the same vertices, normals, texture
// coordinates and triangles. glTF keeps every float bit for bit; OBJ keeps nine significant digits,
// which is also exact for single precision.
#pragma once

#include <filesystem>
#include <string>

#include "authoring/path/path_extrusion.h"
#include "platform/render/mesh.h"

namespace sb {

// Binary glTF (.glb): positions, normals and texture coordinates when present, 32-bit indices.
// False with *error when the mesh is empty or invalid or the file cannot be written. The file is
// written beside and renamed, so a failed write never leaves half a file.
bool WriteMeshGlb(const Mesh& mesh, const std::filesystem::path& file, std::string* error);
// Wavefront OBJ under the path tool's own header: the engine's OBJ writer (WriteMeshObjFile in
// platform/render/mesh_io.h), with v, vt and vn lines as present and one OBJ vertex per mesh vertex.
bool WriteMeshObj(const Mesh& mesh, const std::filesystem::path& file, std::string* error);
// The text WriteMeshObj writes; empty with *error when the mesh cannot be written.
std::string FormatPathMeshObj(const Mesh& mesh, std::string* error);

// Saves the generated mesh and the collision mesh of a path as mesh assets: binary glTF files
// <assetDir>/<baseName>.glb and <assetDir>/<baseName>_collider.glb inside the assets folder
// assetsRoot, and records those asset paths on the meshes so that a scene saved afterwards refers
// to them. An empty mesh (a path without a complete copy) is not written and keeps no path.
// assetDir must be relative and stay inside the assets folder; baseName may hold letters, digits,
// '_', '-' and '.' only (not leading). False with *error otherwise; the meshes then keep the asset
// paths they had.
bool SavePathMeshes(PathExtrusion& path, const std::filesystem::path& assetsRoot,
                    const std::string& assetDir, const std::string& baseName, std::string* error);

}  // namespace sb
