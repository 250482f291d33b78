// Indexed triangle mesh: the geometry facility's exchange format between platform meshes and
// the half-edge structure. Positions, optional per-vertex normals and a flat triangle list.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/mesh.h"

namespace sb::geometry {

struct IndexedMesh {
  std::string name;
  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;  // empty, or one per vertex
  std::vector<int> triangles;    // three vertex indices per triangle

  int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }

  // Copies positions, normals (when the mesh has one per vertex) and triangles. No validation:
  // HalfEdgeMesh::Build reports what is wrong with the data.
  static IndexedMesh FromMesh(const Mesh& mesh);
};

// A new platform mesh with the given name. With generateNormals the normals are recalculated from
// the triangles; otherwise they are copied when there is one per vertex. Bounds are recalculated.
MeshPtr ToMesh(const IndexedMesh& mesh, bool generateNormals, const std::string& name);
// The same, taking the lists over instead of copying them.
MeshPtr ToMesh(IndexedMesh&& mesh, bool generateNormals, const std::string& name);

}  // namespace sb::geometry
