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

}  // namespace sb
