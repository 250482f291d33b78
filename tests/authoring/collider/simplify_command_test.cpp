/*
 * Runs the simplify command in-process, the way a command line would, and checks its exit status,
 * its printed report and the OBJ file it writes. Each test works in its own temporary folder:
 * input meshes are written there, RunTool passes the arguments on, and the result is read back.
 * Output is captured around the call, so the capture has to start before RunTool. The last test
 * checks on its own the rule that turns a factor into a number of contractions.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "authoring/collider/collider_simplification.h"
#include "authoring/collider/simplify_command.h"
#include "platform/geometry/obj_io.h"
#include "tests/fixtures/mesh_fixtures.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

struct TempDir : test::TempDir {
  TempDir() : test::TempDir("sb_simplify") {}
  // The member hides the base's path(), hence the qualified call; the base is constructed first,
  // so the folder is already known here.
  const fs::path path = test::TempDir::path();
  std::string operator/(const char* name) const { return File(name); }
};

// Puts the command's name where argv[0] belongs and returns the exit status. The insertion comes
// before any pointer is taken, since it moves the strings that argv points into. args is a copy
// and outlives the call, so the command may write to its arguments.
int RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "simplify");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return RunSimplifyCommand(static_cast<int>(argv.size()), argv.data());
}

TEST(SimplifyCommand, WritesTheSimplifiedMeshAndReportsIt) {
  TempDir dir;
  MeshPtr torus = fixtures::BumpyTorus(30, 16);
  std::string error;
  ASSERT_TRUE(geometry::WriteObj(*torus, dir / "in.obj", &error)) << error;
  testing::internal::CaptureStdout();
  ASSERT_EQ(RunTool({dir / "in.obj", "--factor", "4", "--style", "1", "--pairing", "0", "-o", dir / "out.obj"}), 0);
  std::string printed = testing::internal::GetCapturedStdout();
  MeshPtr out = geometry::ReadObj(dir / "out.obj", &error);
  ASSERT_TRUE(out) << error;
  // The torus has 960 triangles and each contraction on a closed surface removes two, which leaves
  // 760.
  EXPECT_EQ(out->TriangleCount(), torus->TriangleCount() - 200);  // 4 x 25 contractions
  EXPECT_NE(printed.find("triangles before: 960"), std::string::npos) << printed;
  EXPECT_NE(printed.find("triangles after: 760"), std::string::npos) << printed;
  EXPECT_NE(printed.find("largest distance from the input surface: "), std::string::npos);
}

// A flat 4 x 4 grid cut down to its last triangle: that triangle lies on the input (0 one way),
// but most of the input is gone, which only the other direction shows.
TEST(SimplifyCommand, ReportsTheDistanceInBothDirections) {
  TempDir dir;
  MeshPtr grid = fixtures::FlatGrid(5);
  std::string error;
  ASSERT_TRUE(geometry::WriteObj(*grid, dir / "grid.obj", &error)) << error;
  testing::internal::CaptureStdout();
  // Factor 40 asks for 1000 contractions, far beyond the grid's 32 triangles, so the cut stops at
  // the last one.
  ASSERT_EQ(RunTool({dir / "grid.obj", "--factor", "40", "-o", dir / "out.obj"}), 0);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("triangles after: 1\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("largest distance from the input surface: 0 (0.0000%"), std::string::npos) << printed;
  // The far corner of the grid from the one triangle left: half the diagonal.
  EXPECT_NE(printed.find("largest distance of the input surface from the result: 2.82843 (50.0000%"),
            std::string::npos)
      << printed;
}

TEST(SimplifyCommand, BadArgumentsAndFilesExitWithTwoAndWriteNothing) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(geometry::WriteObj(*Mesh::Cube(), dir / "cube.obj", &error));
  {
    std::FILE* f = std::fopen((dir / "bad.obj").c_str(), "w");
    // The face names vertices 2 and 3, but the file defines only one.
    std::fputs("v 0 0 0\nf 1 2 3\n", f);
    std::fclose(f);
  }
  {
    std::FILE* f = std::fopen((dir / "empty.obj").c_str(), "w");
    std::fclose(f);
  }
  const std::string out = dir / "out.obj";
  // Each case has one thing wrong; the sixth lacks the output path. They share one output name and
  // run in turn, so a file written by one case would also fail the cases after it.
  std::vector<std::vector<std::string>> cases = {
      {dir / "cube.obj", "--factor", "-1", "-o", out},
      {dir / "cube.obj", "--factor", "nan", "-o", out},
      {dir / "cube.obj", "--factor", "abc", "-o", out},
      {dir / "cube.obj", "--factor", "1", "--style", "3", "-o", out},
      {dir / "cube.obj", "--factor", "1", "--pairing", "x", "-o", out},
      {dir / "cube.obj", "--factor", "1"},
      {dir / "missing.obj", "--factor", "1", "-o", out},
      {dir / "bad.obj", "--factor", "1", "-o", out},
      {dir / "empty.obj", "--factor", "1", "-o", out},
      {dir / "cube.obj", "--factor", "1", "--bogus", "-o", out},
  };
  for (auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunTool(c), 2) << c[0] << " " << (c.size() > 2 ? c[2] : "");
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_FALSE(fs::exists(out));
  }
}

// The product is cut, not rounded: 0.039 gives 0.975 and so 0, and 1.99 gives 49.75 and so 49. For
// 1e12 it is far outside the range of int, where a plain conversion is undefined, so the largest
// int is expected instead.
TEST(ColliderSimplification, FactorTruncatesTimesTwentyFive) {
  struct Case { float factor; int edges; };
  for (Case c : {Case{0, 0}, Case{0.039f, 0}, Case{0.04f, 1}, Case{0.5f, 12}, Case{4, 100}, Case{1.99f, 49},
                 Case{1e12f, 2147483647}})
    EXPECT_EQ(ContractionsForFactor(c.factor), c.edges) << c.factor;
}

}  // namespace
}  // namespace sb
