/*
 * Checks point-to-surface distances and the reading and writing of OBJ text. Distances are
 * compared with a search over single triangles and with values known from geometry. Meshes are
 * formatted and parsed back both in memory and through a temporary file, and hand-written text
 * covers the accepted face forms and the errors.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/geometry/obj_io.h"
#include "platform/geometry/surface_distance.h"
#include "tests/fixtures/mesh_fixtures.h"
#include "tests/fixtures/temp_dir.h"

namespace sb::geometry {
namespace {

TEST(SurfaceDistance, MatchesABruteForceSearch) {
  MeshPtr m = fixtures::BumpyTorus(14, 9);
  SurfaceDistance fast(m->vertices, m->triangles);
  SurfaceDistance each[1] = {SurfaceDistance(m->vertices, m->triangles)};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.6f, 1.6f);
  for (int i = 0; i < 200; ++i) {
    // The torus reaches about 1.38 from its axis and 0.38 in height, so this box yields points
    // both inside and outside it.
    Vector3 p{u(rng), u(rng) * 0.5f, u(rng)};
    double brute = INFINITY;
    for (size_t t = 0; t < m->triangles.size(); t += 3) {
      // A surface of one triangle leaves nothing to search, so the minimum over all of them is the
      // reference answer.
      std::vector<int> one{m->triangles[t], m->triangles[t + 1], m->triangles[t + 2]};
      brute = std::min(brute, SurfaceDistance(m->vertices, one).Distance(p));
    }
    EXPECT_NEAR(fast.Distance(p), brute, 1e-9) << i;
  }
  (void)each;
}

TEST(SurfaceDistance, KnownDistancesToOneTriangle) {
  std::vector<Vector3> v{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::vector<int> t{0, 1, 2};
  SurfaceDistance s(v, t);
  EXPECT_NEAR(s.Distance({0.2f, 0.2f, 3}), 3.0, 1e-6);      // above the face
  EXPECT_NEAR(s.Distance({-1, -1, 0}), std::sqrt(2.0), 1e-6);  // nearest to a corner
  EXPECT_NEAR(s.Distance({0.5f, -2, 0}), 2.0, 1e-6);        // nearest to an edge
  // With no triangles there is no nearest point, and the distance is infinite.
  EXPECT_TRUE(std::isinf(SurfaceDistance(v, std::vector<int>{}).Distance({0, 0, 0})));
}

TEST(ObjIo, RoundTripKeepsPositionsAndTriangles) {
  MeshPtr m = fixtures::NoisyScan(9);
  std::string error;
  MeshPtr back = ParseObj(FormatObj(*m), "mem", &error);
  ASSERT_TRUE(back) << error;
  // Exact equality requires the text to carry enough digits to restore each float.
  EXPECT_EQ(back->vertices, m->vertices);
  EXPECT_EQ(back->triangles, m->triangles);

  test::TempDir dir("sb_obj_io_test");
  auto path = dir / "sb_obj_io_test.obj";
  ASSERT_TRUE(WriteObj(*m, path.string(), &error)) << error;
  MeshPtr file = ReadObj(path.string(), &error);
  ASSERT_TRUE(file) << error;
  // The mesh takes its name from the file name without folder or extension.
  EXPECT_EQ(file->name, "sb_obj_io_test");
  EXPECT_EQ(file->triangles, m->triangles);
}

TEST(ObjIo, ReadsPolygonsCornerFormsAndRelativeIndices) {
  std::string error;
  MeshPtr m = ParseObj("# quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n"
                       "f 1/1/1 2//1 3/1 4\nf -4 -3 -2\n",
                       "mem", &error);
  ASSERT_TRUE(m) << error;
  // The quad is split as a fan from its first corner, into 0 1 2 and 0 2 3. Negative indices count
  // back from the latest vertex: with four read, -4 is index 0. Texture and normal references
  // leave the triangles unchanged.
  EXPECT_EQ(m->triangles, (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 1, 2}));
}

TEST(ObjIo, MalformedContentNamesTheLine) {
  struct Case { const char* text; const char* expect; };
  // Indices start at 1, so 0 is refused, as is 4 when only three vertices exist. The value 1e99
  // does not fit a float.
  for (Case c : {Case{"v 0 0 0\nv 1 x 0\n", "mem:2:"}, Case{"v 0 0 0\nv 1 0 0\nf 1 2\n", "mem:3:"},
                 Case{"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "mem:4:"},
                 Case{"v nan 0 0\n", "mem:1:"}, Case{"v 1e99 0 0\n", "mem:1:"},
                 Case{"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 0\n", "mem:4:"},
                 Case{"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3x\n", "mem:4:"}}) {
    std::string error;
    EXPECT_FALSE(ParseObj(c.text, "mem", &error)) << c.text;
    // Searching backwards from position 0 matches only at the start, so the message must begin
    // with the source name and line.
    EXPECT_EQ(error.rfind(c.expect, 0), 0u) << error;
  }
  std::string error;
  EXPECT_FALSE(ReadObj("/nonexistent/dir/x.obj", &error));
  EXPECT_NE(error.find("/nonexistent/dir/x.obj"), std::string::npos);
}

}  // namespace
}  // namespace sb::geometry
