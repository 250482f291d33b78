// Wavefront OBJ files: positions and faces only (texture and normal indices are read past and
// ignored; polygons are split into a fan of triangles). Enough for moving meshes in and out of the
// command-line tools.
#pragma once

#include <string>

#include "platform/render/mesh.h"

namespace sb::geometry {

// Reads path into a mesh named after the file. On failure returns null and sets *error to one
// line naming the file and, for bad content, the line number. Non-finite coordinates, indices
// out of range, faces with fewer than three corners and malformed numbers are errors.
MeshPtr ReadObj(const std::string& path, std::string* error);
MeshPtr ParseObj(const std::string& text, const std::string& sourceName, std::string* error);

// Writes positions and triangles (1-based indices, nine significant digits, so floats survive a
// round trip). Returns false with *error set when the file cannot be written.
bool WriteObj(const Mesh& mesh, const std::string& path, std::string* error);
std::string FormatObj(const Mesh& mesh);

}  // namespace sb::geometry
