// Reading source meshes: Wavefront OBJ and glTF 2.0 (.gltf with external or embedded buffers, and
// binary .glb). Both formats are right-handed; meshes come in mirrored on x (and with their
// winding reversed) so that they look the same in our left-handed world.
//
// Bad input (a missing file, malformed text, an index out of range) logs one error naming the
// file and the place and returns the magenta placeholder cube (never null; see IsPlaceholder), so
// a broken asset shows instead of crashing the game.
#pragma once

#include <string>
#include <string_view>

#include "platform/render/mesh.h"

namespace sb {

MeshPtr LoadObj(const std::string& path, std::string* error = nullptr);
MeshPtr LoadGltf(const std::string& path, std::string* error = nullptr);
// By extension: .obj, .gltf, .glb.
MeshPtr LoadMeshFile(const std::string& path, std::string* error = nullptr);
// The stand-in for a mesh that could not be read: a unit cube named "Placeholder" with magenta
// vertex colours.
MeshPtr PlaceholderMesh();
bool IsPlaceholder(const Mesh& m);

// "Cube", "Sphere", "Cylinder", "Capsule", "Plane" (the built-in primitives); null otherwise.
MeshPtr BuiltinMesh(std::string_view name);

// Mesh assets the engine writes itself (meshes built in memory and saved with a level) are OBJ
// files whose first line is kMeshAssetHeader. They stay ordinary right-handed OBJ files, so other
// tools show them the right way round: x is mirrored and the winding reversed on the way out, as
// the readers undo on the way in (a sign flip, so no bit is lost). One OBJ vertex per mesh vertex:
// `v` lines in vertex order (with r g b a when the mesh has colours), `vt` and `vn` lines when the
// mesh has those channels, triangles as `f a/a/a b/b/b c/c/c`, floats with nine significant
// digits. LoadObj recognises the header and reads such a file back as exactly the mesh written:
// the same vertex order, every float bit for bit (other OBJ files are re-indexed per corner).
inline constexpr std::string_view kMeshAssetHeader = "# splashbreak mesh asset 1";
// The file text; empty with *error when the mesh is empty, invalid or not finite.
std::string FormatMeshAsset(const Mesh& mesh, std::string* error = nullptr);
// Writes FormatMeshAsset beside path and renames it over path, so a failed write never leaves
// half a file. False with *error.
bool WriteMeshAsset(const Mesh& mesh, const std::string& path, std::string* error = nullptr);

// The same OBJ text under another header: `header` is one or more comment lines (each starting
// with '#', no final newline) put first instead of the mesh-asset header. A header other than
// kMeshAssetHeader makes an ordinary OBJ file, which LoadObj re-indexes per corner.
std::string FormatMeshObj(const Mesh& mesh, std::string_view header, std::string* error = nullptr);
// FormatMeshObj written beside path and renamed over it, as WriteMeshAsset.
bool WriteMeshObjFile(const Mesh& mesh, const std::string& path, std::string_view header,
                      std::string* error = nullptr);

}  // namespace sb
