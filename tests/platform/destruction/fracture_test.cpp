/*
 * Checks convex hulls, mesh fracturing and the cache of fracture results by measuring geometry
 * instead of comparing with stored output. The hull tests come first because the fracture tests
 * use convex::Hull as their measuring tool: they rebuild a hull from a fragment's points and then
 * read its volume or its planes. Plane distances are negative inside, so "at most a small epsilon"
 * means "inside or on the surface". Fragment geometry is relative to the fragment's own center,
 * and WorldCorners moves it back when fragments are compared with each other. The cache tests work
 * on a process-wide instance and so clear it before they start.
 */
#include "platform/destruction/fracture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/destruction/convex.h"

namespace sb {
namespace {

// Two boxes forming an L in x-y, 1 deep in z: not convex. Its hull is the pentagon
// (0,0) (2,0) (2,1) (1,2) (0,2) extruded by 1, volume 3.5.
std::shared_ptr<Mesh> LShape() {
  auto m = std::make_shared<Mesh>();
  m->name = "L";
  auto addBox = [&](Vector3 mn, Vector3 mx) {
    auto cube = Mesh::Cube(mx - mn);
    // Taken before this box's vertices are appended, so that its triangle indices, which start at
    // 0, are shifted past those of the earlier box.
    int base = m->VertexCount();
    for (Vector3 v : cube->vertices) m->vertices.push_back(v + (mn + mx) * 0.5f);
    for (int t : cube->triangles) m->triangles.push_back(base + t);
  };
  addBox({0, 0, 0}, {2, 1, 1});
  addBox({0, 1, 0}, {1, 2, 1});
  return m;
}

// Uses EXPECT because gtest's ASSERT macros return void and cannot be used in a function that
// returns a value. A failed hull is therefore recorded, but the caller still goes on with whatever
// planes p holds.
std::vector<convex::Plane> PlanesOf(const std::vector<Vector3>& points) {
  convex::Polyhedron p;
  EXPECT_TRUE(convex::Hull(points, &p, nullptr));
  return p.Planes();
}

// Scales about the fragment's center, not the world origin: shrink 1 gives the corners in place,
// and smaller values pull them toward the center.
std::vector<Vector3> WorldCorners(const FragmentShape& f, float shrink) {
  std::vector<Vector3> out;
  for (Vector3 v : f.mesh->vertices) out.push_back(f.center + v * shrink);
  return out;
}

TEST(ConvexHull, EnclosesEveryPointAndUsesOnlyInputPoints) {
  std::vector<Vector3> pts;
  uint32_t s = 7;
  // A linear congruential generator that relies on unsigned wraparound. Dropping the low 8 bits
  // leaves 24, which a float holds exactly, so the result lies in [-0.5, 0.5) and the points
  // repeat from run to run.
  auto rnd = [&] { s = s * 1664525u + 1013904223u; return (s >> 8) / 16777216.0f - 0.5f; };
  for (int i = 0; i < 400; ++i) pts.push_back({rnd() * 3, rnd(), rnd() * 2});
  convex::Polyhedron h;
  std::string why;
  ASSERT_TRUE(convex::Hull(pts, &h, &why)) << why;
  for (const convex::Plane& pl : h.Planes())
    for (Vector3 p : pts) EXPECT_LE(pl.Distance(convex::Vec(p)), 1e-5);
  for (const convex::Vec& v : h.vertices) {
    bool found = false;
    // The tolerance is far below float precision at this size, so a hull vertex that was
    // recomputed or merged instead of copied from the input would fail.
    for (Vector3 p : pts) found |= (convex::Vec(p) - v).Length() < 1e-9;
    EXPECT_TRUE(found);
  }
}

TEST(ConvexHull, VolumesOfKnownSolids) {
  struct Case {
    std::shared_ptr<Mesh> mesh;
    double volume;
  } cases[] = {
      {Mesh::Cube({1, 2, 3}), 6.0},
      {LShape(), 3.5},
  };
  for (auto& c : cases) {
    convex::Polyhedron h;
    ASSERT_TRUE(convex::Hull(c.mesh->vertices, &h, nullptr));
    EXPECT_NEAR(h.Volume(), c.volume, 1e-5);
  }
}

TEST(ConvexHull, DegenerateInputIsRefusedWithAReason) {
  const std::vector<std::vector<Vector3>> cases = {
      {},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5f, 0.2f, 0}},  // flat
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {-1, -1, -1}},      // a line
      {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},         // a point
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, std::nanf("")}},
  };
  for (const auto& pts : cases) {
    convex::Polyhedron h;
    // Declared afresh for each case, so a reason left by an earlier one cannot satisfy the check.
    std::string why;
    EXPECT_FALSE(convex::Hull(pts, &h, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(Fracture, CellsTileTheHullExactly) {
  struct Case {
    std::shared_ptr<Mesh> mesh;
    int pieces;
    double hullVolume;
  } cases[] = {
      {Mesh::Cube({1, 1, 1}), 30, 1.0},
      {Mesh::Cube({4, 0.5f, 2}), 12, 4.0},
      {LShape(), 20, 3.5},
      {Mesh::Sphere(1.0f, 16, 12), 25, -1},  // compared with the hull's own volume
  };
  for (auto& c : cases) {
    FractureSettings s;
    s.pieces = c.pieces;
    s.seed = 11;
    auto r = FractureMesh(*c.mesh, s);
    ASSERT_TRUE(r->ok()) << r->error;
    EXPECT_EQ(static_cast<int>(r->fragments.size()), c.pieces);
    double expected = c.hullVolume;
    if (expected < 0) {
      convex::Polyhedron h;
      ASSERT_TRUE(convex::Hull(c.mesh->vertices, &h, nullptr));
      expected = h.Volume();
    }
    // Two independent totals: the volume each fragment reports and the volume its mesh really
    // encloses. Either one alone could match while the other was wrong.
    double sum = 0, meshSum = 0;
    for (const FragmentShape& f : r->fragments) {
      sum += f.volume;
      convex::Polyhedron p;
      ASSERT_TRUE(convex::Hull(f.mesh->vertices, &p, nullptr));
      meshSum += p.Volume();
    }
    // The tolerance is relative: the 4 x 0.5 x 2 box may be off by 0.04. A gap and an overlap of
    // equal size would cancel out here, so overlap has its own test below.
    EXPECT_NEAR(sum, expected, 0.01 * expected) << c.mesh->name;
    EXPECT_NEAR(meshSum, expected, 0.01 * expected) << c.mesh->name;
  }
}

// Separation of two convex point sets along the best of the separating-axis candidates (face
// normals of both, cross products of their edges): > 0 apart, < 0 overlapping.
double Separation(const convex::Polyhedron& a, const convex::Polyhedron& b) {
  std::vector<convex::Vec> axes;
  for (const auto& pl : a.Planes()) axes.push_back(pl.n);
  for (const auto& pl : b.Planes()) axes.push_back(pl.n);
  // Each edge is met once per adjoining face, so it appears twice; that only repeats axes and does
  // not change the maximum.
  auto edges = [](const convex::Polyhedron& p) {
    std::vector<convex::Vec> e;
    for (const auto& f : p.faces)
      for (size_t i = 0; i < f.size(); ++i) e.push_back(p.vertices[f[(i + 1) % f.size()]] - p.vertices[f[i]]);
    return e;
  };
  for (const auto& ea : edges(a))
    for (const auto& eb : edges(b)) {
      convex::Vec n = ea.Cross(eb);
      // Parallel edges give a zero cross product, which has no direction to normalize. Unit length
      // matters because the projections below are read as distances.
      if (n.Length() > 1e-9) axes.push_back(n.Normalized());
    }
  double best = -1e30;
  for (const auto& n : axes) {
    double aMin = 1e30, aMax = -1e30, bMin = 1e30, bMax = -1e30;
    for (const auto& v : a.vertices) aMin = std::min(aMin, n.Dot(v)), aMax = std::max(aMax, n.Dot(v));
    for (const auto& v : b.vertices) bMin = std::min(bMin, n.Dot(v)), bMax = std::max(bMax, n.Dot(v));
    // One of the two differences is the gap, whichever body comes first on the axis. With a on [0,
    // 1], b on [1.2, 2] gives 0.2, while b on [0.7, 2] gives max(-0.3, -2) = -0.3. A single axis
    // with a positive gap proves the bodies apart, hence the maximum over the axes.
    best = std::max(best, std::max(bMin - aMax, aMin - bMax));
  }
  return best;
}

TEST(Fracture, FragmentsNeverOverlapAndShrinkingOpensTheGap) {
  FractureSettings s;
  s.pieces = 30;
  s.seed = 5;
  auto r = FractureMesh(*Mesh::Cube({1, 1, 1}), s);
  ASSERT_TRUE(r->ok());
  const auto& f = r->fragments;
  std::vector<convex::Polyhedron> cells(f.size());
  for (size_t a = 0; a < f.size(); ++a) ASSERT_TRUE(convex::Hull(WorldCorners(f[a], 1), &cells[a], nullptr));
  // Neighbouring cells share a face, so their separation is about zero, and the small negative
  // bound absorbs rounding.
  for (size_t a = 0; a < f.size(); ++a)
    for (size_t b = a + 1; b < f.size(); ++b)
      EXPECT_GT(Separation(cells[a], cells[b]), -1e-5) << a << " and " << b;
  // Shrunk by (1 - gap / inradius), every corner is at least the gap inside its own cell, so
  // with the cells disjoint no two shrunk fragments come closer than the gap. (The planes here
  // come from float corners; sliver faces tilt them a little, hence the 2 % slack.)
  const float gap = 0.01f;
  for (size_t a = 0; a < f.size(); ++a) {
    // Keeps the shrink factor below above zero; otherwise the fragment would collapse or turn
    // inside out. With inradius 0.1 the factor is 0.9, and a face 0.2 from the center is then
    // cleared by 0.02, twice the gap.
    ASSERT_GT(f[a].inradius, gap);
    for (Vector3 p : WorldCorners(f[a], 1 - gap / f[a].inradius))
      for (const convex::Plane& pl : cells[a].Planes())
        EXPECT_LE(pl.Distance(convex::Vec(p)), -gap * 0.98);
  }
}

TEST(Fracture, CollisionHullsAreCappedAndStayInsideTheirCell) {
  FractureSettings s;
  s.pieces = 30;
  s.seed = 3;
  s.hullPointLimit = 12;
  auto r = FractureMesh(*Mesh::Sphere(1.0f, 24, 16), s);
  ASSERT_TRUE(r->ok());
  int reduced = 0;
  for (const FragmentShape& f : r->fragments) {
    EXPECT_LE(static_cast<int>(f.hullPoints.size()), 12);
    ASSERT_TRUE(f.colliderMesh);
    convex::Polyhedron collider;
    ASSERT_TRUE(convex::Hull(f.colliderMesh->vertices, &collider, nullptr));
    EXPECT_LE(collider.vertices.size(), 12u);
    std::vector<convex::Plane> cell = PlanesOf(f.mesh->vertices);
    convex::Polyhedron cellHull;
    ASSERT_TRUE(convex::Hull(f.mesh->vertices, &cellHull, nullptr));
    // Counts the cells that had more corners than the limit; without any, the checks on the cap
    // would pass trivially.
    if (cellHull.vertices.size() > 12) ++reduced;
    for (Vector3 p : f.hullPoints)
      for (const convex::Plane& pl : cell) EXPECT_LE(pl.Distance(convex::Vec(p)), 2e-4);
    // The reduced hull keeps most of the cell.
    convex::Polyhedron h;
    ASSERT_TRUE(convex::Hull(f.hullPoints, &h, nullptr));
    EXPECT_GT(h.Volume(), 0.6 * cellHull.Volume());
    // The inner box fits in the cell.
    Vector3 half = f.innerBox * 0.5f;
    // A box flattened to zero on any axis would pass the corner checks below, so it is ruled out
    // here.
    EXPECT_GT(half.x * half.y * half.z, 0);
    // The bits of k choose the signs: k = 5 gives +x, -y, +z. The cell is convex, so eight corners
    // inside put the whole box inside.
    for (int k = 0; k < 8; ++k) {
      Vector3 corner{k & 1 ? half.x : -half.x, k & 2 ? half.y : -half.y, k & 4 ? half.z : -half.z};
      for (const convex::Plane& pl : cell) EXPECT_LE(pl.Distance(convex::Vec(corner)), 2e-4);
    }
  }
  EXPECT_GT(reduced, 0);  // the cap was actually exercised
}

TEST(Fracture, FragmentMeshesAreValidAndFaceOutward) {
  auto r = FractureMesh(*LShape(), FractureSettings{});
  ASSERT_TRUE(r->ok());
  for (const FragmentShape& f : r->fragments) {
    std::string why;
    EXPECT_TRUE(f.mesh->IsValid(&why)) << why;
    EXPECT_EQ(f.mesh->uv.size(), f.mesh->vertices.size());
    const Mesh& m = *f.mesh;
    for (int t = 0; t < m.TriangleCount(); ++t) {
      Vector3 a = m.vertices[m.triangles[3 * t]], b = m.vertices[m.triangles[3 * t + 1]],
              c = m.vertices[m.triangles[3 * t + 2]];
      Vector3 n = Vector3::Cross(b - a, c - a);
      // The length of n is twice the triangle's area, and near zero its direction is mostly
      // rounding noise.
      if (n.Magnitude() < 1e-6f) continue;  // sliver
      // The centroid (the origin) is inside, so every face looks away from it.
      EXPECT_GE(Vector3::Dot(n, (a + b + c) / 3.0f), -1e-6f);
      // The stored normal must agree with the winding, or the face would be lit from the wrong
      // side.
      EXPECT_GT(Vector3::Dot(n, m.normals[m.triangles[3 * t]]), 0);
    }
  }
}

TEST(Fracture, SameSeedSameFragmentsOtherSeedOthers) {
  auto mesh = Mesh::Cube({1, 1, 1});
  FractureSettings s;
  s.pieces = 15;
  s.seed = 42;
  auto a = FractureMesh(*mesh, s);
  auto b = FractureMesh(*mesh, s);
  // Must stop the test on a mismatch, since the loop indexes both lists by the size of the first.
  ASSERT_EQ(a->fragments.size(), b->fragments.size());
  for (size_t i = 0; i < a->fragments.size(); ++i) {
    EXPECT_EQ(a->fragments[i].center, b->fragments[i].center);
    EXPECT_EQ(a->fragments[i].mesh->vertices, b->fragments[i].mesh->vertices);
  }
  s.seed = 43;
  auto c = FractureMesh(*mesh, s);
  EXPECT_NE(a->fragments[0].center, c->fragments[0].center);
}

TEST(Fracture, DegenerateMeshGivesAReasonNamingTheMesh) {
  auto flat = Mesh::Plane(2.0f, 3);
  flat->name = "Floor";
  auto r = FractureMesh(*flat, FractureSettings{});
  EXPECT_FALSE(r->ok());
  EXPECT_NE(r->error.find("\"Floor\""), std::string::npos) << r->error;
  EXPECT_TRUE(r->fragments.empty());
  Mesh empty;
  EXPECT_FALSE(FractureMesh(empty, FractureSettings{})->ok());
}

TEST(FractureCache, ComputesOncePerMeshVersionAndSettings) {
  FractureCache& cache = FractureCache::Get();
  cache.Clear();
  // Counts are compared with this starting value, so the test does not depend on Clear resetting
  // the counter.
  const int before = cache.computeCount();
  auto mesh = Mesh::Cube({1, 1, 1});
  FractureSettings s;
  s.pieces = 8;
  auto first = cache.Fracture(mesh, s);
  auto again = cache.Fracture(mesh, s);
  // Compares addresses: the second call must hand back the same result object, not an equal copy.
  EXPECT_EQ(first.get(), again.get());
  EXPECT_EQ(cache.computeCount(), before + 1);

  s.seed = 2;
  auto other = cache.Fracture(mesh, s);
  EXPECT_NE(other.get(), first.get());
  EXPECT_EQ(cache.computeCount(), before + 2);

  s.seed = 1;
  for (Vector3& v : mesh->vertices) v = v * 2.0f;
  // The loop above writes the vertices in place, so this call is what announces the edit. Doubling
  // each side of the unit cube gives the volume of 8 expected below.
  mesh->MarkChanged();
  auto edited = cache.Fracture(mesh, s);
  EXPECT_NE(edited.get(), first.get());
  EXPECT_NEAR(edited->hullVolume, 8.0f, 1e-4f);

  // Drops the test's own handle to the mesh. Three different results were computed for it, so a
  // cache that kept them would hold four after the next call.
  mesh.reset();
  auto fresh = Mesh::Cube({1, 1, 1});
  cache.Fracture(fresh, s);
  EXPECT_LE(cache.Size(), 2);  // entries of the freed mesh are gone
  // A null mesh still yields a result object that can be asked ok().
  EXPECT_FALSE(cache.Fracture(nullptr, s)->ok());
}

}  // namespace
}  // namespace sb
