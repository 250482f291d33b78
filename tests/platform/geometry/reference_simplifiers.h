// The two outside simplifiers our own is measured against, behind one small interface each.
// OpenMesh: quadric decimater (collapses onto an existing vertex, one at a time).
// meshoptimizer: quadric simplifier that collapses in passes toward a target triangle count.
#pragma once

#include <meshoptimizer.h>

#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <limits>
#include <vector>

#include "platform/render/mesh.h"

namespace sb::reference {

using OmMesh = OpenMesh::TriMesh_ArrayKernelT<>;

inline OmMesh ToOpenMesh(const Mesh& m) {
  OmMesh om;
  std::vector<OmMesh::VertexHandle> vh;
  vh.reserve(m.vertices.size());
  for (const Vector3& v : m.vertices) vh.push_back(om.add_vertex(OmMesh::Point(v.x, v.y, v.z)));
  for (size_t i = 0; i + 2 < m.triangles.size(); i += 3)
    om.add_face(vh[m.triangles[i]], vh[m.triangles[i + 1]], vh[m.triangles[i + 2]]);
  return om;
}

inline MeshPtr FromOpenMesh(OmMesh& om) {
  om.garbage_collection();
  auto m = std::make_shared<Mesh>();
  for (auto v : om.vertices()) {
    auto p = om.point(v);
    m->vertices.push_back({p[0], p[1], p[2]});
  }
  for (auto f : om.faces())
    for (auto v : om.fv_range(f)) m->triangles.push_back(v.idx());
  return m;
}

// collapses > 0: at most that many; otherwise decimate to targetFaces.
inline MeshPtr OpenMeshDecimate(const Mesh& in, int collapses, int targetFaces) {
  OmMesh om = ToOpenMesh(in);
  OpenMesh::Decimater::DecimaterT<OmMesh> dec(om);
  OpenMesh::Decimater::ModQuadricT<OmMesh>::Handle quadric;
  dec.add(quadric);
  dec.module(quadric).unset_max_err();
  dec.initialize();
  if (collapses > 0) dec.decimate(collapses);
  else dec.decimate_to_faces(0, targetFaces);
  return FromOpenMesh(om);
}

inline MeshPtr MeshoptSimplify(const Mesh& in, int targetTriangles) {
  std::vector<unsigned> idx(in.triangles.begin(), in.triangles.end());
  std::vector<unsigned> out(idx.size());
  float err = 0;
  size_t n = meshopt_simplify(out.data(), idx.data(), idx.size(), &in.vertices[0].x, in.vertices.size(),
                              sizeof(Vector3), size_t(targetTriangles) * 3, std::numeric_limits<float>::max(), 0, &err);
  out.resize(n);
  // Compact to the used vertices, as a collider would store them.
  auto m = std::make_shared<Mesh>();
  std::vector<int> remap(in.vertices.size(), -1);
  for (unsigned i : out) {
    if (remap[i] < 0) {
      remap[i] = m->VertexCount();
      m->vertices.push_back(in.vertices[i]);
    }
    m->triangles.push_back(remap[i]);
  }
  return m;
}

}  // namespace sb::reference
