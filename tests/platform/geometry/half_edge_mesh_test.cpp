/*
 * Builds half-edge meshes from small indexed meshes and checks how edges pair, which input is
 * refused and how the result converts back. Vertices and triangles go through HalfEdgeMesh::Build
 * under a pairing mode, and ToIndexedMesh then merges corners under a sharing style, so the two
 * settings are tested both apart and combined. Expected counts are worked out by hand from cubes,
 * tori and a few placed triangles. The normalizer that maps points into the unit cube is tested
 * first, on its own.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "platform/geometry/half_edge_mesh.h"
#include "platform/geometry/indexed_mesh.h"
#include "platform/geometry/normalizer.h"
#include "tests/fixtures/mesh_fixtures.h"

namespace sb::geometry {
namespace {

IndexedMesh Indexed(const MeshPtr& m) { return IndexedMesh::FromMesh(*m); }

// A failed build is recorded without stopping the test, and an empty mesh is returned so that no
// caller dereferences an empty optional.
HalfEdgeMesh MustBuild(const IndexedMesh& m, PairingMode mode) {
  std::string error;
  auto he = HalfEdgeMesh::Build(m, mode, &error);
  EXPECT_TRUE(he.has_value()) << error;
  return he ? *he : HalfEdgeMesh{};
}

// Counts half-edges, not edges: one joined edge adds 2, and a negative opposite marks an unpaired
// half-edge.
int PairedHalfEdges(const HalfEdgeMesh& he) {
  int n = 0;
  for (int o : he.opposite) n += o >= 0;
  return n;
}

// Every pairing is mutual and joins a->b with b->a.
void ExpectConsistentPairs(const HalfEdgeMesh& he) {
  for (int h = 0; h < static_cast<int>(he.opposite.size()); ++h) {
    int o = he.opposite[h];
    if (o < 0) continue;
    // ASSERT leaves only this helper, so the calling test carries on after a broken pair.
    ASSERT_EQ(he.opposite[o], h);
    EXPECT_EQ(he.Origin(o), he.Target(h));
    EXPECT_EQ(he.Target(o), he.Origin(h));
  }
}

TEST(PointNormalizer, MapsTheBoxIntoTheUnitCubeAndBack) {
  // The box measures 8 x 2 x 2 and one scale serves all axes, so shape is kept: the second point's
  // y becomes (12 - 10) / 8 = 0.25, not 1. The first point is the minimum on every axis and must
  // land exactly on the origin.
  std::vector<Vector3> pts{{-3, 10, 2}, {5, 12, 2.5f}, {1, 11, 4}, {0.1f, 10.7f, 3.3f}};
  const auto original = pts;
  PointNormalizer n(pts);
  EXPECT_EQ(n.Minimum(), (Vector3{-3, 10, 2}));
  EXPECT_FLOAT_EQ(n.LargestExtent(), 8.0f);
  n.Normalize(pts);
  EXPECT_EQ(pts[0], (Vector3{0, 0, 0}));
  EXPECT_FLOAT_EQ(pts[1].x, 1.0f);
  EXPECT_FLOAT_EQ(pts[1].y, 0.25f);
  for (const Vector3& p : pts)
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(p[k], 0.0f);
      EXPECT_LE(p[k], 1.0f);
    }
  n.Denormalize(pts);
  // Back to within the rounding of the normalised float: a few units of extent * 2^-24.
  for (size_t i = 0; i < pts.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pts[i][k], original[i][k], 8.0f * 2e-7f);
}

// With no extent, dividing by it would give 0 / 0. The points must become zero instead and return
// to (2, 2, 2) through the stored minimum; an empty span reports an extent of 1.
TEST(PointNormalizer, CoincidentPointsStayFinite) {
  std::vector<Vector3> pts{{2, 2, 2}, {2, 2, 2}};
  PointNormalizer n(pts);
  n.Normalize(pts);
  EXPECT_EQ(pts[0], Vector3::Zero());
  n.Denormalize(pts);
  EXPECT_EQ(pts[1], (Vector3{2, 2, 2}));
  PointNormalizer empty(std::span<const Vector3>{});
  EXPECT_EQ(empty.LargestExtent(), 1.0f);
}

TEST(HalfEdgeMesh, PreciseClosesSplitSeamsFastAndNoneDoNot) {
  // The built-in cube has four vertices per face: only the diagonal of each face shares indices.
  const IndexedMesh cube = Indexed(Mesh::Cube());
  struct Case { PairingMode mode; int paired; int vertices; };
  // Twelve triangles have 36 half-edges. Precise pairs them all after merging 24 vertices into 8;
  // Fast compares indices, so only the six face diagonals pair, giving 6 * 2 = 12.
  for (auto c : {Case{PairingMode::Precise, 36, 8}, Case{PairingMode::Fast, 12, 24}, Case{PairingMode::None, 0, 24}}) {
    HalfEdgeMesh he = MustBuild(cube, c.mode);
    EXPECT_EQ(PairedHalfEdges(he), c.paired) << int(c.mode);
    EXPECT_EQ(static_cast<int>(he.positions.size()), c.vertices) << int(c.mode);
    EXPECT_EQ(he.LiveFaceCount(), 12);
    ExpectConsistentPairs(he);
  }
}

TEST(HalfEdgeMesh, ClosedMeshIsFullyPairedInBothPairingModes) {
  const IndexedMesh torus = Indexed(fixtures::BumpyTorus(20, 12));
  for (PairingMode mode : {PairingMode::Precise, PairingMode::Fast}) {
    HalfEdgeMesh he = MustBuild(torus, mode);
    // The torus wraps its indices around in both directions and has no duplicated seam vertices,
    // so matching by index is enough to pair all 20 * 12 * 2 * 3 = 1440 half-edges.
    EXPECT_EQ(PairedHalfEdges(he), static_cast<int>(he.corner.size()));
    ExpectConsistentPairs(he);
  }
}

TEST(HalfEdgeMesh, EdgesOfThreeTrianglesOrSameDirectionStayUnpaired) {
  IndexedMesh m;
  // Edge 0-1 carries three triangles (a fin); triangles 3 and 4 share edge 5-6 in the same
  // direction (inconsistent winding); triangles 5 and 6 are an ordinary pair over 7-8.
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1},
                {3, 0, 0}, {4, 0, 0}, {3, 1, 0}, {3, -1, 0}, {5, 0, 0}, {5, 1, 0}};
  // The last two triangles use vertices 7, 9 and 10 in opposite winding, so all three of their
  // edges pair, which gives the 6 half-edges expected below.
  m.triangles = {0, 1, 2, 1, 0, 3, 0, 1, 4, 5, 6, 7, 5, 6, 8, 9, 10, 7, 7, 10, 9};
  for (PairingMode mode : {PairingMode::Precise, PairingMode::Fast, PairingMode::None}) {
    HalfEdgeMesh he = MustBuild(m, mode);
    ExpectConsistentPairs(he);
    EXPECT_EQ(PairedHalfEdges(he), mode == PairingMode::None ? 0 : 6) << int(mode);
    // Half-edges are numbered three per triangle, so the first 15 belong to the five triangles
    // whose edges must all stay open.
    for (int h = 0; h < 15; ++h) EXPECT_LT(he.opposite[h], 0) << "half-edge " << h;
  }
}

TEST(HalfEdgeMesh, DropsTrianglesWithARepeatedVertex) {
  IndexedMesh m = Indexed(Mesh::Cube());
  m.triangles.insert(m.triangles.end(), {0, 0, 1});
  m.vertices.push_back(m.vertices[2]);  // a copy of vertex 2: repeated only after welding
  m.triangles.insert(m.triangles.end(), {2, 24, 3});
  HalfEdgeMesh precise = MustBuild(m, PairingMode::Precise);
  // Welding turns index 24 into vertex 2, so {2, 24, 3} collapses as {0, 0, 1} does. Fast keeps it
  // because its three indices differ, and drops only the other one.
  EXPECT_EQ(precise.droppedTriangles, 2);
  EXPECT_EQ(precise.LiveFaceCount(), 12);
  HalfEdgeMesh fast = MustBuild(m, PairingMode::Fast);
  EXPECT_EQ(fast.droppedTriangles, 1);
}

TEST(HalfEdgeMesh, RejectsBadInputWithAReason) {
  IndexedMesh good = Indexed(Mesh::Cube());
  struct Case { const char* what; IndexedMesh mesh; };
  std::vector<Case> cases;
  cases.push_back({"empty", IndexedMesh{}});
  IndexedMesh nan = good;
  nan.vertices[3].y = std::nanf("");
  cases.push_back({"non-finite", nan});
  IndexedMesh inf = good;
  inf.vertices[0].x = INFINITY;
  cases.push_back({"infinite", inf});
  IndexedMesh range = good;
  range.triangles[5] = 99;
  cases.push_back({"index out of range", range});
  IndexedMesh negative = good;
  negative.triangles[0] = -1;
  cases.push_back({"negative index", negative});
  IndexedMesh ragged = good;
  ragged.triangles.push_back(0);
  cases.push_back({"ragged list", ragged});
  IndexedMesh degenerate = good;
  // Both triangles repeat a vertex, so dropping them would leave nothing to build.
  degenerate.triangles = {0, 0, 1, 2, 2, 2};
  cases.push_back({"only degenerate triangles", degenerate});
  // Refusal must not depend on the pairing mode, and it must come with a message.
  for (const Case& c : cases)
    for (PairingMode mode : {PairingMode::Precise, PairingMode::Fast, PairingMode::None}) {
      std::string error;
      EXPECT_FALSE(HalfEdgeMesh::Build(c.mesh, mode, &error).has_value()) << c.what;
      EXPECT_FALSE(error.empty()) << c.what;
    }
  std::string error;
  // The mesh is valid here, so the refusal can only come from the mode value.
  EXPECT_FALSE(HalfEdgeMesh::Build(good, static_cast<PairingMode>(7), &error).has_value());
}

TEST(HalfEdgeMesh, SharingStylesGiveTheExpectedVertexCounts) {
  // Cube: 36 corners; 8 distinct positions; 24 (position, face normal) pairs.
  const IndexedMesh cube = Indexed(Mesh::Cube());
  struct Case { PairingMode mode; VertexSharing sharing; size_t vertices; };
  // Hard keeps one vertex per corner, 12 * 3 = 36. The other styles merge on output, so Soft
  // reaches 8 even after Fast pairing left 24 vertices.
  for (auto c : {Case{PairingMode::Fast, VertexSharing::Hard, 36}, Case{PairingMode::Fast, VertexSharing::Soft, 8},
                 Case{PairingMode::Fast, VertexSharing::HardSoft, 24}, Case{PairingMode::Precise, VertexSharing::Soft, 8},
                 Case{PairingMode::None, VertexSharing::HardSoft, 24}}) {
    IndexedMesh out = MustBuild(cube, c.mode).ToIndexedMesh("Simplified Mesh", c.sharing);
    EXPECT_EQ(out.vertices.size(), c.vertices) << int(c.mode) << " " << int(c.sharing);
    EXPECT_EQ(out.normals.size(), out.vertices.size());
    EXPECT_EQ(out.TriangleCount(), 12);
    EXPECT_EQ(out.name, "Simplified Mesh");
    // Same triangles: every output triangle's corners are cube corners with an outward normal.
    for (size_t i = 0; i < out.triangles.size(); i += 3) {
      Vector3 a = out.vertices[out.triangles[i]], b = out.vertices[out.triangles[i + 1]],
              c2 = out.vertices[out.triangles[i + 2]];
      // The cube surrounds the origin, so a face normal taken from the winding points outward
      // exactly when its dot product with the face's centre is positive. A flipped triangle would
      // make it negative.
      Vector3 n = Vector3::Cross(b - a, c2 - a);
      EXPECT_GT(Vector3::Dot(n, (a + b + c2) / 3.0f), 0.0f);
    }
  }
}

TEST(HalfEdgeMesh, SoftSharingUsesThePerAxisTolerance) {
  // Two separate triangles whose touching corners differ by d on one axis.
  for (auto [d, shared] : {std::pair{0.000005f, true}, std::pair{0.00002f, false}}) {
    IndexedMesh m;
    m.vertices = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0.5f + d, 0, 0}, {0.5f, 0.5f, 0}, {0, 0.5f, 0}};
    m.triangles = {0, 1, 2, 3, 4, 5};
    IndexedMesh out = MustBuild(m, PairingMode::Fast).ToIndexedMesh("", VertexSharing::Soft);
    EXPECT_EQ(out.vertices.size(), shared ? 4u : 5u) << d;
  }
}

}  // namespace
}  // namespace sb::geometry

namespace sb::geometry {
namespace {

// One small triangle per anchor: anchors that agree within the tolerance share all three corners.
IndexedMesh TrianglesAt(const std::vector<Vector3>& anchors) {
  IndexedMesh m;
  for (Vector3 a : anchors) {
    int base = static_cast<int>(m.vertices.size());
    // The legs are 0.1 long, far above the tolerance, so a triangle's own corners never merge with
    // each other.
    m.vertices.insert(m.vertices.end(), {a, a + Vector3{0.1f, 0, 0}, a + Vector3{0, 0.1f, 0}});
    m.triangles.insert(m.triangles.end(), {base, base + 1, base + 2});
  }
  return m;
}

TEST(HalfEdgeMesh, SoftSharingJoinsAcrossGridCellsAndTransitively) {
  const float d = 0.000004f;      // corners 2d apart share; the tolerance is 0.00001
  const float cell = 0.00064f;    // a multiple of the lookup grid's cell width
  const float c = 7 * cell;
  // The diagonal pair differs by 0.000008 on each axis but by about 0.000014 in a straight line,
  // so it joins only if axes are compared separately. Points on two sides of a cell boundary are
  // found only if neighbouring cells are searched too.
  const IndexedMesh m = TrianglesAt({
      {5 * cell - d, 0.2f, 0.2f}, {5 * cell + d, 0.2f, 0.2f},  // straddle a cell face: one cluster
      {c - d, c - d, c - d}, {c + d, c + d, c + d},            // diagonal neighbour cells: one cluster
      {0.3f, 0.5f, 0.3f}, {0.3f, 0.5f + 2 * d, 0.3f},          // a chain whose ends are 4d apart:
      {0.3f, 0.5f + 4 * d, 0.3f},                              //   one cluster through the middle
      {0.6f, 0.6f, 0.7f}, {0.6f, 0.6f, 0.7f + 3 * d},          // 3d apart: two clusters
  });
  struct Case { VertexSharing sharing; size_t vertices; };
  // Nine triangles give 27 corners. The anchors form 1 + 1 + 1 + 2 = 5 clusters of three corners
  // each, hence 15. All triangles face the same way, so HardSoft has no normals to split on and
  // agrees with Soft.
  for (auto c2 : {Case{VertexSharing::Hard, 27}, Case{VertexSharing::Soft, 15}, Case{VertexSharing::HardSoft, 15}})
    for (PairingMode mode : {PairingMode::Fast, PairingMode::None}) {
      IndexedMesh out = MustBuild(m, mode).ToIndexedMesh("", c2.sharing);
      EXPECT_EQ(out.vertices.size(), c2.vertices) << int(c2.sharing) << " " << int(mode);
      EXPECT_EQ(out.TriangleCount(), 9);
    }
}

TEST(HalfEdgeMesh, ConversionWithoutNormalsKeepsVerticesAndTriangles) {
  MeshPtr torus = fixtures::BumpyTorus(16, 10);
  IndexedMesh in = Indexed(torus);
  PointNormalizer(in.vertices).Normalize(in.vertices);
  for (PairingMode mode : {PairingMode::Precise, PairingMode::Fast, PairingMode::None})
    for (VertexSharing sharing : {VertexSharing::Hard, VertexSharing::Soft, VertexSharing::HardSoft}) {
      HalfEdgeMesh he = MustBuild(in, mode);
      // Leaving out the normals must change only the normals array. HardSoft still has to split
      // vertices by normal, or its vertices and triangles would differ between the two results.
      IndexedMesh with = he.ToIndexedMesh("n", sharing), without = he.ToIndexedMesh("n", sharing, false);
      EXPECT_EQ(with.normals.size(), with.vertices.size());
      EXPECT_TRUE(without.normals.empty());
      EXPECT_EQ(without.vertices, with.vertices) << int(mode) << " " << int(sharing);
      EXPECT_EQ(without.triangles, with.triangles) << int(mode) << " " << int(sharing);
    }
}

}  // namespace
}  // namespace sb::geometry
