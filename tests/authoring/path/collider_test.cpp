/*
 * Checks the collision mesh that a path builds beside its visible mesh: one box per complete copy,
 * standing on the copy's first sample point and turned along the tangent there. UpdateNewMesh must
 * run first, because it measures the source mesh and fills the sample points that the boxes use.
 * After that, UpdateCollider, ResetCollider and UpdateMesh rebuild the boxes from the custom size
 * and the collider flag. The boxes are stored one after another, each with the vertex count of the
 * unit cube, which is how the tests find box i.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "authoring/path/path_extrusion.h"
#include "platform/core/log.h"
#include "tests/fixtures/path_test_util.h"

namespace sb {
namespace {

using V = Vector3;
using pathtest::MakeBar;
using pathtest::StraightSegment;

struct Box {
  V min, max;
};

// Axis-aligned bounds of the cube-vertex block of box i.
Box BoxBounds(const Mesh& m, size_t i, size_t cubeVerts) {
  Box b{m.vertices[i * cubeVerts], m.vertices[i * cubeVerts]};
  for (size_t e = 0; e < cubeVerts; ++e) {
    b.min = V::Min(b.min, m.vertices[i * cubeVerts + e]);
    b.max = V::Max(b.max, m.vertices[i * cubeVerts + e]);
  }
  return b;
}

// A straight path along +z from the given origin, with a bar of length 1 to repeat on it. The
// points are assigned directly after CreateNewPath, so the test decides when the first rebuild
// happens.
struct ColliderRig {
  PathExtrusion p;
  size_t cubeVerts = Mesh::Cube()->vertices.size();
  ColliderRig(V origin, float pathLength) {
    p.position = origin;
    p.CreateNewPath();
    p.bezier.points = StraightSegment(origin, V(0, 0, pathLength));
    // 1 long, 2 wide, 1 high, centred across and vertically.
    p.mesh = std::make_shared<Mesh>(MakeBar(ExtrusionAxis::Z, 1.0f, 2, -1, 1, -0.5f, 0.5f));
  }
};

TEST(PathCollider, TwoCopiesOnAStraightPathGiveTwoBoxesOneUnitLong) {
  ColliderRig r(V(0, 0, 4), 2.5f);
  r.p.UpdateNewMesh();
  ASSERT_TRUE(r.p.collisionMesh);
  const Mesh& c = *r.p.collisionMesh;
  ASSERT_EQ(r.p.bezier.NumMeshes, 2);
  ASSERT_EQ(c.vertices.size(), 2 * r.cubeVerts);
  EXPECT_EQ(c.triangles.size(), 2 * Mesh::Cube()->triangles.size());
  EXPECT_TRUE(c.normals.empty());
  EXPECT_TRUE(c.uv.empty());
  std::string why;
  EXPECT_TRUE(c.IsValid(&why)) << why;
  for (size_t i = 0; i < 2; ++i) {
    const Box b = BoxBounds(c, i, r.cubeVerts);
    EXPECT_EQ(b.min.x, -1.0f);
    EXPECT_EQ(b.max.x, 1.0f);
    EXPECT_EQ(b.min.y, -0.5f);
    EXPECT_EQ(b.max.y, 0.5f);
    // Copy i starts at sample point i (two slices: one new sample point per copy).
    const float pz = r.p.points[i].z;
    // Sample points are in world space and mesh vertices are relative to the path's position at z
    // = 4. The sums keep this order because the comparison is exact.
    EXPECT_EQ(b.min.z, pz - 4.0f);
    EXPECT_EQ(b.max.z, (1.0f + pz) - 4.0f);
  }
  EXPECT_EQ(BoxBounds(c, 0, r.cubeVerts).min.z, 0.0f);
  // The length table has 401 steps of 0.0025 in t. Distance 1 on a length of 2.5 is reached at
  // step 160, so t = 160 / 401 and z = 2.5 * 160 / 401 = 400 / 401. The tolerance covers rounding
  // t to four decimals.
  EXPECT_NEAR(BoxBounds(c, 1, r.cubeVerts).min.z, 400.0f / 401.0f, 2e-4f);
}

TEST(PathCollider, CustomSizeAppliesAndResetBringsBackTheMeasuredOne) {
  ColliderRig r(V(0, 0, 0), 2.5f);
  r.p.UpdateNewMesh();
  // The first rebuild fills the custom size from the measured mesh, 2 wide and 1 high.
  EXPECT_EQ(r.p.CustomWidthOfCollider, 2.0f);
  EXPECT_EQ(r.p.CustomHeightOfCollider, 1.0f);
  r.p.CustomWidthOfCollider = 4;
  r.p.CustomHeightOfCollider = 3;
  // Setting the two fields changes nothing until this call. ResetCollider below rebuilds the boxes
  // itself.
  r.p.UpdateCollider();
  for (size_t i = 0; i < 2; ++i) {
    const Box b = BoxBounds(*r.p.collisionMesh, i, r.cubeVerts);
    EXPECT_EQ(b.max.x - b.min.x, 4.0f);
    EXPECT_EQ(b.max.y - b.min.y, 3.0f);
  }
  r.p.ResetCollider();
  EXPECT_EQ(r.p.CustomWidthOfCollider, r.p.MeshWidth);
  EXPECT_EQ(r.p.CustomHeightOfCollider, r.p.MeshHeight);
  const Box b = BoxBounds(*r.p.collisionMesh, 0, r.cubeVerts);
  EXPECT_EQ(b.max.x - b.min.x, 2.0f);
  EXPECT_EQ(b.max.y - b.min.y, 1.0f);
}

TEST(PathCollider, FlagAndDisableControlTheCollisionMesh) {
  ColliderRig r(V(0, 0, 0), 2.5f);
  r.p.UpdateNewMesh();
  ASSERT_TRUE(r.p.collisionMesh);
  r.p.UseMeshCollider = false;
  // With the flag cleared, updating removes the existing collision mesh instead of leaving an
  // outdated one.
  r.p.UpdateCollider();
  EXPECT_FALSE(r.p.collisionMesh);
  r.p.UpdateMesh();  // no collider while the flag is cleared
  EXPECT_FALSE(r.p.collisionMesh);
  r.p.UseMeshCollider = true;
  r.p.DisableCollider();
  EXPECT_FALSE(r.p.collisionMesh);
  // DisableCollider drops the mesh but keeps the flag, so the next UpdateMesh brings the collider
  // back.
  EXPECT_TRUE(r.p.UseMeshCollider);
  r.p.UpdateMesh();
  EXPECT_TRUE(r.p.collisionMesh);
}

TEST(PathCollider, APathWithoutACompleteCopyGetsAnEmptyCollisionMesh) {
  ColliderRig r(V(0, 0, 0), 0.5f);
  r.p.UpdateNewMesh();
  // A path of 0.5 cannot hold a copy of length 1. The result is an existing mesh without vertices,
  // which differs from the null of a switched-off collider.
  ASSERT_TRUE(r.p.collisionMesh);
  EXPECT_EQ(r.p.bezier.NumMeshes, 0);
  EXPECT_TRUE(r.p.collisionMesh->vertices.empty());
  EXPECT_TRUE(r.p.collisionMesh->triangles.empty());
  EXPECT_EQ(r.p.VertCount, 0);
}

TEST(PathCollider, BeforeAnyRebuildTheColliderIsRefused) {
  ColliderRig r(V(0, 0, 0), 2.5f);
  LogCapture log;
  r.p.UpdateCollider();
  r.p.ResetCollider();
  EXPECT_FALSE(r.p.collisionMesh);
  // Each refused call logs one error.
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 2);
}

TEST(PathCollider, BoxesOnACurveFollowTheAveragedTangentAtTheirFirstBoundary) {
  PathExtrusion p;
  p.CreateNewPath();
  p.bezier.points = {V(0, 0, 0), V(10, 0, 10), V(20, 5, -10), V(30, 0, 0)};
  p.mesh = std::make_shared<Mesh>(MakeBar(ExtrusionAxis::Z, 3.0f, 4, -1, 1, -0.5f, 0.5f));
  p.UpdateNewMesh();
  ASSERT_TRUE(p.collisionMesh);
  const Mesh cube = *Mesh::Cube();
  const size_t cv = cube.vertices.size();
  // Neighbouring copies share a boundary, so copy i starts at sample i times one less than the
  // number of slices.
  const size_t step = p.distinctVertexPositions.size() - 1;
  ASSERT_GE(p.bezier.NumMeshes, 3);
  for (size_t i = 0; i < static_cast<size_t>(p.bezier.NumMeshes); ++i) {
    const V t = p.tangentsAveraged[i * step];
    for (size_t e = 0; e < cv; ++e) {
      const V local = cube.vertices[e];
      const V got = p.collisionMesh->vertices[i * cv + e] - p.points[i * step];
      // Along the tangent: 0 at the back face, MeshLength at the front; across: half the width.
      const float along = V::Dot(got, t);
      EXPECT_NEAR(along, local.z > 0 ? 3.0f : 0.0f, 1e-4f);
      const V across = got - t * along;
      // Half the width is 1 and half the height is 0.5, so each corner lies sqrt(1 + 0.25), about
      // 1.118, from the axis.
      EXPECT_NEAR(across.Magnitude(), std::sqrt(1.0f + 0.25f), 1e-4f);
    }
  }
}

}  // namespace
}  // namespace sb
