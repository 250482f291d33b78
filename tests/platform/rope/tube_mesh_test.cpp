/*
 * Checks the mesh built around a line of points: a smoothed centre line, a ring of vertices at
 * each of its points, and triangles joining the rings. Vertices are stored ring by ring, so index
 * / ring finds the centre point and index % ring the place around the tube. The tests cover
 * radius, winding, texture coordinates, twist and input too degenerate to give a direction.
 */
#include "platform/rope/tube_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sb {
namespace {

// A curve that both bends and climbs, so the rings have to keep turning along it.
std::vector<Vector3> Helix(int n) {
  std::vector<Vector3> p;
  for (int i = 0; i < n; ++i) p.push_back({std::cos(i * 0.4f), i * 0.15f, std::sin(i * 0.4f)});
  return p;
}

TEST(TubeMesh, RingsSitOnTheRadiusAroundTheCentreLineAndFaceOutward) {
  TubeSettings s;
  s.radius = 0.1f;
  s.sides = 6;
  s.subdivisions = 4;
  std::vector<Vector3> points = Helix(12);
  Mesh m;
  BuildTube(points, s, m);
  // Rebuilt with the same subdivisions to find each ring's centre; the count check below fails if
  // it differs from the line BuildTube used.
  std::vector<Vector3> centre = SmoothCentreLine(points, s.subdivisions, 0.001f);
  // One vertex more than the sides: the seam is doubled so that u can be 0 on one copy and full
  // scale on the other. Six sides give rings of 7.
  const int ring = s.sides + 1;
  ASSERT_EQ(m.VertexCount(), static_cast<int>(centre.size()) * ring);
  ASSERT_TRUE(m.IsValid());
  // The centre line passes through every input point.
  for (size_t i = 0; i < points.size(); ++i)
    EXPECT_EQ(centre[i * s.subdivisions], points[i]);
  for (int v = 0; v < m.VertexCount(); ++v) {
    Vector3 c = centre[v / ring];
    EXPECT_NEAR(Vector3::Distance(m.vertices[v], c), s.radius, 1e-4f);
    EXPECT_NEAR(m.normals[v].Magnitude(), 1, 1e-4f);
  }
  for (int t = 0; t < m.TriangleCount(); ++t) {
    int a = m.triangles[3 * t], b = m.triangles[3 * t + 1], c = m.triangles[3 * t + 2];
    Vector3 face = Vector3::Cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
    Vector3 outward = m.normals[a] + m.normals[b] + m.normals[c];
    // A positive product means the winding agrees with the outward normals; a triangle with no
    // area would fail too.
    EXPECT_GT(Vector3::Dot(face, outward), 0) << "triangle " << t;
  }
}

TEST(TubeMesh, TextureRunsAlongTheLengthInProportionToArcLength) {
  // Unequal spacing: v must follow distance, not point index.
  std::vector<Vector3> points = {{0, 0, 0}, {1, 0, 0}, {4, 0, 0}, {10, 0, 0}};
  for (Vector2 scale : {Vector2{1, 1}, Vector2{1, 2.4f}}) {
    TubeSettings s;
    s.uvScale = scale;
    Mesh m;
    BuildTube(points, s, m);
    const int ring = s.sides + 1;
    for (int v = 0; v < m.VertexCount(); ++v) {
      // At x = 4 this gives 0.4, or 0.96 with a scale of 2.4. Going by point index would give 2/3
      // there instead of 0.4.
      float expectedV = m.vertices[v].x / 10.0f * scale.y;  // straight along x
      EXPECT_NEAR(m.uv[v].y, expectedV, 1e-3f);
      EXPECT_NEAR(m.uv[v].x, static_cast<float>(v % ring) / s.sides * scale.x, 1e-5f);
    }
  }
}

TEST(TubeMesh, FramesDoNotTwistAlongAStraightTube) {
  std::vector<Vector3> points;
  for (int i = 0; i < 20; ++i) points.push_back({0, 0, i * 0.5f});
  TubeSettings s;
  Mesh m;
  BuildTube(points, s, m);
  const int ring = s.sides + 1;
  // Vertex j of every ring points the same way.
  for (int v = ring; v < m.VertexCount(); ++v)
    EXPECT_LT(Vector3::Distance(m.normals[v], m.normals[v % ring]), 1e-4f);
}

TEST(TubeMesh, BunchedAndDegeneratePointsGiveAFiniteMesh) {
  // Repeated points have no direction between them to normalise, and the last step adds a
  // right-angle turn.
  std::vector<Vector3> bunched = {{0, 0, 0}, {0, 0, 0}, {1e-7f, 0, 0}, {0.01f, 0, 0},
                                  {0.011f, 0.001f, 0}, {2, 0, 0}, {2, 0, 0}, {2, 1, 0}};
  Mesh m;
  BuildTube(bunched, TubeSettings{}, m);
  EXPECT_TRUE(m.IsValid());
  EXPECT_GT(m.TriangleCount(), 0);
  for (const Vector3& n : m.normals) EXPECT_TRUE(n.IsFinite());

  // No points, one point and two equal points all lack any length, so the result must be an empty
  // mesh.
  for (std::vector<Vector3> none : {std::vector<Vector3>{}, std::vector<Vector3>{{1, 1, 1}},
                                    std::vector<Vector3>{{1, 1, 1}, {1, 1, 1}}}) {
    Mesh e;
    BuildTube(none, TubeSettings{}, e);
    EXPECT_EQ(e.VertexCount(), 0);
    EXPECT_EQ(e.TriangleCount(), 0);
  }
}

}  // namespace
}  // namespace sb
