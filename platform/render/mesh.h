// Mesh data: positions, normals, texture coordinates and triangles, with bounds. Pure data; the
// renderer uploads a mesh to the GPU when its version changes. Meshes are shared assets, held by
// std::shared_ptr: a mesh filter, a mesh collider and a saved scene can all point to one mesh.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/reflect.h"

namespace sb {

class Mesh {
 public:
  std::string name;
  // Asset path (relative to the assets folder) when the mesh came from or was saved to a file.
  std::string assetPath;

  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;
  std::vector<Vector2> uv;
  std::vector<Color> colors;  // optional per-vertex colours
  std::vector<int> triangles;

  Bounds bounds;

  void Clear();
  void RecalculateNormals();  // area-weighted vertex normals
  void RecalculateBounds();
  int VertexCount() const { return static_cast<int>(vertices.size()); }
  int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }
  // Every index in range, triangle list length a multiple of 3, and optional channels either
  // empty or one entry per vertex. Writes the first problem into *why when given.
  bool IsValid(std::string* why = nullptr) const;

  // Call after editing the lists so renderers and colliders pick up the change.
  void MarkChanged() { ++version_; }
  uint64_t Version() const { return version_; }

  // Built-in primitives, centred on the origin, with normals and texture coordinates.
  static std::shared_ptr<Mesh> Cube(Vector3 size = Vector3::One());
  static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 16, int rings = 12);
  static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 16);
  static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 16);
  static std::shared_ptr<Mesh> Plane(float size = 10.0f, int divisions = 1);

 private:
  uint64_t version_ = 1;
};

using MeshPtr = std::shared_ptr<Mesh>;

// Mesh fields of components (mesh filters, mesh colliders) are assets of kind "mesh".
template <>
struct AssetKind<Mesh> {
  static constexpr std::string_view name = "mesh";
};

}  // namespace sb
