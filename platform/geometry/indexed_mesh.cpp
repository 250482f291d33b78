#include "platform/geometry/indexed_mesh.h"

namespace sb::geometry {

IndexedMesh IndexedMesh::FromMesh(const Mesh& mesh) {
  IndexedMesh out;
  out.name = mesh.name;
  out.vertices = mesh.vertices;
  if (mesh.normals.size() == mesh.vertices.size()) out.normals = mesh.normals;
  out.triangles = mesh.triangles;
  return out;
}

MeshPtr ToMesh(const IndexedMesh& mesh, bool generateNormals, const std::string& name) {
  auto out = std::make_shared<Mesh>();
  out->name = name;
  out->vertices = mesh.vertices;
  out->triangles = mesh.triangles;
  if (generateNormals)
    out->RecalculateNormals();
  else if (mesh.normals.size() == mesh.vertices.size())
    out->normals = mesh.normals;
  out->RecalculateBounds();
  return out;
}

}  // namespace sb::geometry
