#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/geometry/half_edge_mesh.h"
#include "platform/geometry/normalizer.h"
#include "platform/geometry/quadric_simplifier.h"
#include "platform/geometry/simplify_mesh.h"
#include "platform/geometry/surface_distance.h"
#include "tests/fixtures/mesh_fixtures.h"
#include "tests/fixtures/reference_simplifiers.h"

namespace sb::geometry {
namespace {

HalfEdgeMesh Build(const Mesh& m, PairingMode mode) {
  std::string error;
  IndexedMesh im = IndexedMesh::FromMesh(m);
  PointNormalizer(im.vertices).Normalize(im.vertices);
  auto he = HalfEdgeMesh::Build(im, mode, &error);
  EXPECT_TRUE(he) << error;
  return *he;
}

// Mean and largest distance of the source's vertices from the result, as a share of the source's
// bounding-box diagonal.
DistanceStats Deviation(const Mesh& source, const Mesh& result) {
  SurfaceDistance surface(result.vertices, result.triangles);
  DistanceStats s = PointsToSurface(source.vertices, surface);
  double diag = source.bounds.Size().Magnitude();
  return {s.mean / diag, s.max / diag};
}

// Live faces use three distinct live vertices; Euler characteristic of the live part.
int EulerCharacteristic(const HalfEdgeMesh& he) {
  std::set<int> verts;
  std::set<std::pair<int, int>> edges;
  int faces = 0;
  for (int f = 0; f < he.FaceSlots(); ++f) {
    if (!he.faceAlive[f]) continue;
    ++faces;
    for (int k = 0; k < 3; ++k) {
      int a = he.corner[3 * f + k], b = he.corner[3 * f + (k + 1) % 3];
      EXPECT_NE(a, b);
      EXPECT_TRUE(he.vertexAlive[a]);
      verts.insert(a);
      edges.insert({std::min(a, b), std::max(a, b)});
    }
  }
  return static_cast<int>(verts.size()) - static_cast<int>(edges.size()) + faces;
}

TEST(QuadricSimplifier, MakesExactlyTheRequestedContractionsAndKeepsAClosedSurfaceClosed) {
  MeshPtr torus = fixtures::BumpyTorus(40, 20);
  for (int n : {1, 12, 100, 700}) {
    HalfEdgeMesh he = Build(*torus, PairingMode::Precise);
    QemResult r = SimplifyQuadric(he, {.maxContractions = n});
    EXPECT_EQ(r.contractions, n);
    EXPECT_EQ(he.LiveFaceCount(), torus->TriangleCount() - 2 * n);  // two triangles per contraction
    EXPECT_EQ(EulerCharacteristic(he), 0);                          // still a torus
    for (int h = 0; h < static_cast<int>(he.corner.size()); ++h) {
      if (!he.faceAlive[h / 3]) continue;
      int o = he.opposite[h];
      ASSERT_GE(o, 0) << "a border opened at half-edge " << h;
      EXPECT_TRUE(he.faceAlive[o / 3]);
      EXPECT_EQ(he.opposite[o], h);
      EXPECT_EQ(he.Origin(o), he.Target(h));
    }
  }
}

TEST(QuadricSimplifier, NothingHappensWithoutContractions) {
  MeshPtr torus = fixtures::BumpyTorus(12, 8);
  HalfEdgeMesh he = Build(*torus, PairingMode::Fast);
  const auto before = he.positions;
  EXPECT_EQ(SimplifyQuadric(he, {.maxContractions = 0}).contractions, 0);
  EXPECT_EQ(he.LiveFaceCount(), torus->TriangleCount());
  EXPECT_EQ(he.positions, before);
}

TEST(QuadricSimplifier, FreeContractionsOnFlatFacesComeFirst) {
  // Interior vertices of a gridded cube's faces can go at no cost; the cube's edges and corners
  // cannot. Cheapest first, a moderate number of contractions must leave the shape exact.
  MeshPtr cube = fixtures::GridCube(6);
  SimplifySettings s{.maxContractions = 120, .pairing = PairingMode::Precise, .sharing = VertexSharing::Soft};
  SimplifyOutcome out = SimplifyMesh(*cube, s);
  ASSERT_TRUE(out.mesh) << out.error;
  EXPECT_EQ(out.contractions, 120);
  DistanceStats d = Deviation(*cube, *out.mesh);
  EXPECT_LT(d.max, 1e-5);
  Bounds b = out.mesh->bounds;
  EXPECT_NEAR(b.Size().x, 1.0f, 1e-5f);
  EXPECT_NEAR(b.Size().y, 1.0f, 1e-5f);
  EXPECT_NEAR(b.Size().z, 1.0f, 1e-5f);
}

TEST(QuadricSimplifier, MaxErrorStopsAtTheFirstCostlyContraction) {
  MeshPtr cube = fixtures::GridCube(6);
  HalfEdgeMesh he = Build(*cube, PairingMode::Precise);
  QemResult r = SimplifyQuadric(he, {.maxContractions = 100000, .maxError = 1e-9});
  EXPECT_GT(r.contractions, 0);
  EXPECT_LE(r.lastCost, 1e-9);
  // Every flat face interior is gone; what stays must still be the cube.
  IndexedMesh im = he.ToIndexedMesh("", VertexSharing::Soft);
  Mesh result;
  result.vertices = im.vertices;
  result.triangles = im.triangles;
  Mesh normalised = *cube;
  PointNormalizer(normalised.vertices).Normalize(normalised.vertices);
  SurfaceDistance surface(result.vertices, result.triangles);
  EXPECT_LT(PointsToSurface(normalised.vertices, surface).max, 1e-5);
}

TEST(QuadricSimplifier, BordersOfAnOpenSurfaceStayInPlace) {
  // A flat grid: with border constraints the outline survives heavy simplification.
  MeshPtr plane = Mesh::Plane(4.0f, 16);
  for (PairingMode mode : {PairingMode::Precise, PairingMode::Fast}) {
    SimplifyOutcome out = SimplifyMesh(*plane, {.maxContractions = 200, .pairing = mode, .sharing = VertexSharing::Soft});
    ASSERT_TRUE(out.mesh) << out.error;
    EXPECT_GT(out.contractions, 150);
    EXPECT_LT(out.mesh->TriangleCount(), plane->TriangleCount() / 2);
    DistanceStats d = Deviation(*plane, *out.mesh);
    EXPECT_LT(d.max, 1e-5) << "mode " << int(mode);
  }
}

TEST(QuadricSimplifier, CopesWithNonManifoldAndDegenerateInputInEveryMode) {
  MeshPtr m = fixtures::DamagedTorus();
  for (PairingMode mode : {PairingMode::Precise, PairingMode::Fast, PairingMode::None})
    for (VertexSharing sharing : {VertexSharing::Hard, VertexSharing::Soft, VertexSharing::HardSoft}) {
      SimplifyOutcome out = SimplifyMesh(*m, {.maxContractions = 150, .pairing = mode, .sharing = sharing});
      ASSERT_TRUE(out.mesh) << out.error;
      std::string why;
      EXPECT_TRUE(out.mesh->IsValid(&why)) << why;
      EXPECT_GT(out.contractions, 100);
      EXPECT_LT(out.mesh->TriangleCount(), m->TriangleCount() - 150);
    }
}

TEST(SimplifyMesh, ZeroContractionsGivesTheSameTrianglesAtTheSamePositions) {
  MeshPtr src = fixtures::NoisyScan(12);
  const Mesh copy = *src;
  SimplifyOutcome out = SimplifyMesh(*src, {.maxContractions = 0, .pairing = PairingMode::Fast,
                                            .sharing = VertexSharing::Hard, .indexedName = "Simplified Mesh",
                                            .meshName = "Simplified Collider"});
  ASSERT_TRUE(out.mesh);
  EXPECT_EQ(out.mesh->name, "Simplified Collider");
  ASSERT_EQ(out.mesh->TriangleCount(), src->TriangleCount());
  ASSERT_EQ(out.mesh->VertexCount(), 3 * src->TriangleCount());
  for (size_t i = 0; i < src->triangles.size(); ++i) {
    Vector3 p = src->vertices[src->triangles[i]], q = out.mesh->vertices[out.mesh->triangles[i]];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-6f * (1 + std::fabs(p[k])));
  }
  EXPECT_EQ(out.mesh->normals.size(), out.mesh->vertices.size());
  EXPECT_EQ(src->vertices, copy.vertices);  // the source is untouched
  EXPECT_EQ(src->triangles, copy.triangles);
}

TEST(SimplifyMesh, BadInputGivesAnErrorAndNoMesh) {
  Mesh empty;
  Mesh nan = *Mesh::Cube();
  nan.vertices[4].z = std::nanf("");
  Mesh range = *Mesh::Cube();
  range.triangles.back() = 1000;
  for (const Mesh* m : {&empty, &nan, &range}) {
    SimplifyOutcome out = SimplifyMesh(*m, {.maxContractions = 10});
    EXPECT_FALSE(out.mesh);
    EXPECT_FALSE(out.error.empty());
  }
  SimplifyOutcome style = SimplifyMesh(*Mesh::Cube(), {.maxContractions = 1, .sharing = static_cast<VertexSharing>(3)});
  EXPECT_FALSE(style.mesh);
}

// OpenMesh's quadric decimater is the reference. Both order contractions by the same area-weighted
// quadric and keep an end point, so single cases differ by which near-tie each takes first (a few
// per cent either way); over the table our mean deviation at the same triangle count must be no
// worse, and no single case more than 5% worse. Open surfaces are where border planes pay off.
TEST(SimplifyMesh, NoWorseThanTheOpenMeshReference) {
  struct Case { const char* name; MeshPtr mesh; int collapses; };
  double sumOurs = 0, sumTheirs = 0;
  for (Case c : {Case{"torus", fixtures::BumpyTorus(60, 30), 900}, Case{"torus-light", fixtures::BumpyTorus(60, 30), 100},
                 Case{"rough-torus", fixtures::BumpyTorus(60, 30, 0.08f, 0.01f), 100},
                 Case{"rough-torus-half", fixtures::BumpyTorus(60, 30, 0.08f, 0.01f), 900},
                 Case{"scan", fixtures::NoisyScan(45), 900}, Case{"scan-light", fixtures::NoisyScan(45), 100}}) {
    SimplifyOutcome ours = SimplifyMesh(*c.mesh, {.maxContractions = c.collapses, .pairing = PairingMode::Precise,
                                                  .sharing = VertexSharing::Soft});
    ASSERT_TRUE(ours.mesh) << ours.error;
    MeshPtr theirs = reference::OpenMeshDecimate(*c.mesh, 0, ours.mesh->TriangleCount());
    ASSERT_LE(theirs->TriangleCount(), ours.mesh->TriangleCount() + 2) << c.name;
    DistanceStats dOurs = Deviation(*c.mesh, *ours.mesh), dTheirs = Deviation(*c.mesh, *theirs);
    EXPECT_LE(dOurs.mean, 1.05 * dTheirs.mean) << c.name << ": ours " << dOurs.mean << " OpenMesh " << dTheirs.mean;
    sumOurs += dOurs.mean;
    sumTheirs += dTheirs.mean;
  }
  EXPECT_LE(sumOurs, sumTheirs);
}

}  // namespace
}  // namespace sb::geometry
