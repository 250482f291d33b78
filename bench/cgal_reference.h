// CGAL's edge-collapse simplification with Garland-Heckbert plane quadrics, stopped at a triangle
// count: the third outside simplifier bench_geometry compares against.
#pragma once

#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/GarlandHeckbert_plane_policies.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/render/mesh.h"

namespace sb::reference {

namespace cgal {
using Kernel = CGAL::Simple_cartesian<double>;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
// Stops once the mesh is down to the target number of triangles.
struct FaceCountStop {
  // Points at the mesh being collapsed, not a copy, so the count it reads falls as the run goes
  // on.
  const SurfaceMesh* mesh;
  // An upper bound, not an exact result: collapsing an inner edge removes two triangles, so a run
  // at 101 with target 100 ends at 99.
  size_t target;
  template <class FT, class Profile>
  bool operator()(const FT&, const Profile&, size_t, size_t) const { return mesh->number_of_faces() <= target; }
};
}  // namespace cgal

// targetTriangles must not be negative: as a size_t it would become huge and end the run before
// the first collapse.
inline MeshPtr CgalSimplify(const Mesh& in, int targetTriangles) {
  using cgal::Kernel;
  using cgal::SurfaceMesh;
  namespace SMS = CGAL::Surface_mesh_simplification;
  SurfaceMesh sm;
  std::vector<SurfaceMesh::Vertex_index> vi;
  vi.reserve(in.vertices.size());
  // Handles are stored in input order, so vi[n] is the handle of input vertex n.
  for (const Vector3& v : in.vertices) vi.push_back(sm.add_vertex(Kernel::Point_3(v.x, v.y, v.z)));
  // The bound i + 2 drops an incomplete triple at the end of the index list.
  for (size_t i = 0; i + 2 < in.triangles.size(); i += 3)
    sm.add_face(vi[in.triangles[i]], vi[in.triangles[i + 1]], vi[in.triangles[i + 2]]);
  SMS::GarlandHeckbert_plane_policies<SurfaceMesh, Kernel> policies(sm);
  SMS::edge_collapse(sm, cgal::FaceCountStop{&sm, static_cast<size_t>(targetTriangles)},
                     CGAL::parameters::get_cost(policies.get_cost()).get_placement(policies.get_placement()));
  auto out = std::make_shared<Mesh>();
  // Collapsed vertices leave gaps in CGAL's numbering, so survivors are renumbered: 0, 2 and 5
  // become 0, 1 and 2.
  std::map<SurfaceMesh::Vertex_index, int> index;
  for (SurfaceMesh::Vertex_index v : sm.vertices()) {
    const Kernel::Point_3& p = sm.point(v);
    // Read before the push, the count is the index this vertex is about to get.
    index[v] = out->VertexCount();
    out->vertices.push_back({static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())});
  }
  for (SurfaceMesh::Face_index f : sm.faces())
    for (SurfaceMesh::Vertex_index v : sm.vertices_around_face(sm.halfedge(f))) out->triangles.push_back(index[v]);
  out->RecalculateBounds();
  return out;
}

}  // namespace sb::reference
