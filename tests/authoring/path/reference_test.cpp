// The fast rebuild against the step-by-step reference, bit for bit, on random paths and meshes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "authoring/path/path_extrusion.h"
#include "platform/core/log.h"
#include "tests/fixtures/path_reference.h"
#include "tests/fixtures/path_test_util.h"

namespace sb {
namespace {

// Compares the raw bytes, which is stricter than ==: 0.0 and -0.0 count as different, while NaNs
// with the same bits count as equal. The empty case is handled apart because data() may then be
// null.
template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Follows the order of the computation, from slices through counts, points and frames to the
// meshes, so the first failure points to the earliest stage that went astray. The pointers are
// asserted before they are dereferenced.
void ExpectIdentical(PathExtrusion& p, const ref::Result& r, const std::string& what) {
  ASSERT_TRUE(SameBits(p.distinctVertexPositions, r.slices.distinctVertexPositions)) << what;
  ASSERT_TRUE(SameBits(p.verticesOffset, r.slices.verticesOffset)) << what;
  EXPECT_EQ(p.MeshWidth, r.slices.meshWidth) << what;
  EXPECT_EQ(p.MeshHeight, r.slices.meshHeight) << what;
  EXPECT_EQ(p.MeshLength, r.slices.meshLength) << what;
  EXPECT_EQ(p.bezier.NumMeshes, r.lengths.numMeshes) << what;
  EXPECT_EQ(p.bezier.NumMeshesPerSegment, r.lengths.numMeshesPerSegment) << what;
  ASSERT_TRUE(SameBits(p.points, r.points)) << what;
  ASSERT_TRUE(SameBits(p.tangents, r.tangents)) << what;
  ASSERT_TRUE(SameBits(p.binorms, r.binorms)) << what;
  ASSERT_TRUE(SameBits(p.normals, r.normals)) << what;
  ASSERT_TRUE(p.generatedMesh) << what;
  EXPECT_TRUE(SameBits(p.generatedMesh->vertices, r.mesh.vertices)) << what;
  EXPECT_TRUE(SameBits(p.generatedMesh->normals, r.mesh.normals)) << what;
  EXPECT_TRUE(SameBits(p.generatedMesh->uv, r.mesh.uv)) << what;
  EXPECT_EQ(p.generatedMesh->triangles, r.mesh.triangles) << what;
  ASSERT_TRUE(p.collisionMesh) << what;
  EXPECT_TRUE(SameBits(p.collisionMesh->vertices, r.collider.vertices)) << what;
  EXPECT_EQ(p.collisionMesh->triangles, r.collider.triangles) << what;
}

// Builds each random case once with the reference and three times with PathExtrusion, comparing
// after every build so that state left by an earlier one would show. The fixed seed makes the
// cases repeat from run to run with the same standard library.
TEST(PathReference, FastRebuildIsBitIdenticalOnRandomPathsAndMeshes) {
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> segments(1, 6), verts(8, 120), slices(2, 14);
  std::uniform_real_distribution<float> u(-30.0f, 30.0f);
  const Mesh cube = *Mesh::Cube();
  LogCapture quiet;  // degenerate frames are fine; nothing here should log an error
  int totalCopies = 0;
  for (int trial = 0; trial < 120; ++trial) {
    const ExtrusionAxis axis = trial % 2 ? ExtrusionAxis::X : ExtrusionAxis::Z;
    const int n = slices(rng);
    // RandomMesh gives its first n vertices one slice each, so fewer than n would leave slices
    // unused. With 14 slices and a draw of 8, the mesh gets 14 vertices.
    const Mesh source = pathtest::RandomMesh(rng, axis, std::max(verts(rng), n), n);
    const std::vector<Vector3> path = pathtest::RandomPath(rng, segments(rng));
    const Vector3 origin(u(rng), u(rng), u(rng));

    PathExtrusion p;
    p.position = origin;
    p.CreateNewPath();
    p.bezier.points = path;
    p.mesh = std::make_shared<Mesh>(source);
    p.ChangeExtrusionAxis(axis == ExtrusionAxis::X ? "X" : "Z");
    p.UpdateNewMesh();
    const ref::Result r = ref::Extrude(path, source, axis, origin, cube);
    ExpectIdentical(p, r, "trial " + std::to_string(trial));
    // Later rebuilds reuse the working buffers and, from the third on, an old mesh's storage.
    p.UpdateMesh();
    ExpectIdentical(p, r, "rebuild of trial " + std::to_string(trial));
    p.UpdateMesh();
    ExpectIdentical(p, r, "third build of trial " + std::to_string(trial));
    totalCopies += r.lengths.numMeshes;
    if (trial % 10 == 0) {  // working the frame out per vertex changes nothing
      const ref::Result perVertex = ref::Extrude(path, source, axis, origin, cube, true);
      EXPECT_TRUE(SameBits(perVertex.mesh.vertices, r.mesh.vertices));
      EXPECT_TRUE(SameBits(perVertex.mesh.normals, r.mesh.normals));
    }
  }
  // The capture spans all trials, so a single error logged in any build fails the test here.
  EXPECT_EQ(quiet.CountLevel(LogLevel::Error), 0);
  EXPECT_GT(totalCopies, 1000);  // the trials exercise real geometry, not empty paths
}

// Tests the two length stages alone on paths of 30 segments, or 91 points, where boundaries
// carried from segment to segment have far more room to drift apart than on the short paths above.
TEST(PathReference, TablesAndBoundariesMatchOnLongPaths) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 20; ++trial) {
    Bezier b;
    b.points = pathtest::RandomPath(rng, 30);
    const auto fast = b.ReferenceLengths();
    const auto slow = ref::ReferenceLengths(b.points);
    ASSERT_EQ(fast.size(), slow.size());
    for (size_t s = 0; s < fast.size(); ++s) ASSERT_TRUE(SameBits(fast[s], slow[s])) << trial << " " << s;
    // Both sides get the same lengths, so a mismatch below can only come from the boundary walk.
    std::vector<float> lengths;
    for (const auto& t : fast) lengths.push_back(t.back());
    // Ascending from 0, as the walk requires, with one gap of just 0.0004. Each copy is 2.25 long
    // and adds four boundaries, so the fifth one closes the first copy and opens the second.
    const std::vector<float> d{0, 0.3f, 0.3004f, 1.7f, 2.25f};
    const auto arrays = b.MeshLengthsOnCurve(d, lengths);
    const ref::MeshLengths expected = ref::MeshLengthsOnCurve(d, lengths);
    EXPECT_EQ(arrays, expected.perSegment);
    EXPECT_EQ(b.NumMeshesPerSegment, expected.numMeshesPerSegment);
    EXPECT_EQ(b.NumMeshes, expected.numMeshes);
  }
}

}  // namespace
}  // namespace sb
