/*
 * Carries vertices, normals and triangle indices between Mesh and IndexedMesh without checking the
 * indices; the copying ToMesh fills a temporary and passes it to the moving one, so one rule
 * decides about normals.
 */
#include "platform/geometry/indexed_mesh.h"

#include <utility>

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
  IndexedMesh copy;
  copy.vertices = mesh.vertices;
  copy.triangles = mesh.triangles;
  if (!generateNormals) copy.normals = mesh.normals;
  return ToMesh(std::move(copy), generateNormals, name);
}

MeshPtr ToMesh(IndexedMesh&& mesh, bool generateNormals, const std::string& name) {
  auto out = std::make_shared<Mesh>();
  out->name = name;
  // Decided before the moves below: once mesh.vertices has been moved from, its size can't be
  // relied on.
  const bool keepNormals = !generateNormals && mesh.normals.size() == mesh.vertices.size();
  out->vertices = std::move(mesh.vertices);
  out->triangles = std::move(mesh.triangles);
  if (generateNormals)
    out->RecalculateNormals();
  else if (keepNormals)
    out->normals = std::move(mesh.normals);
  out->RecalculateBounds();
  return out;
}

}  // namespace sb::geometry
