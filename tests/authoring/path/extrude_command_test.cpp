/*
 * Runs the extrude command in-process against files in a temporary folder and checks its exit
 * code, its printed text and what it leaves on disk. SetUp makes that folder the assets directory
 * and puts a bar mesh and a straight path of length 3 in it; each test adds the files it needs.
 * Run builds the argument list and stores the captured output in out and err, which the next Run
 * overwrites. Code 0 covers success and a path too short for one copy, while bad input or an
 * output that cannot be written gives 2.
 */
#include "authoring/path/extrude_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/path/path_mesh_files.h"
#include "authoring/path/path_object.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/physics/collider.h"
#include "platform/render/mesh_io.h"
#include "platform/render/render_components.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_file.h"
#include "tests/fixtures/path_test_util.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

class ExtrudeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "meshes");
    SetAssetsDir(dir);
    // The registry outlives a single test, and each test writes meshes under the same names, so
    // entries cached by an earlier test must go.
    AssetRegistry::Get().ClearCache();
    // One unit long with three slices across its length, so a path of length 3 holds three copies.
    Mesh bar = pathtest::MakeBar(ExtrusionAxis::Z, 1.0f, 3, -0.5f, 0.5f, 0.0f, 1.0f);
    std::string why;
    ASSERT_TRUE(WriteMeshObj(bar, dir / "meshes/bar.obj", &why)) << why;
    Write("path.json", R"({"points": [[0,0,0],[0,0,1],[0,0,2],[0,0,3]]})");
  }
  void TearDown() override {
    AssetRegistry::Get().ClearCache();
    SetAssetsDir({});
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  std::string P(const std::string& name) const { return (dir / name).string(); }

  // Runs the command; returns the exit code and fills out/err with what it printed.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "extrude");
    std::vector<char*> argv;
    // The pointers are taken only after the insert above, which can move the strings. They stay
    // valid through the call because args is a local copy.
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int rc = RunExtrudeCommand(static_cast<int>(argv.size()), argv.data());
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return rc;
  }
  test::TempDir tmp{"sb-extrude"};
  // Reads tmp, so it must be declared after it: members are initialized in the order of
  // declaration.
  fs::path dir = tmp.path();
  std::string out, err;
};

TEST_F(ExtrudeCommandTest, ExtrudesAndWritesBothMeshesAndPrintsTheFigures) {
  ASSERT_EQ(Run({"--path", P("path.json"), "--mesh", P("meshes/bar.obj"), "--out", P("fence.obj")}), 0) << err;
  EXPECT_NE(out.find("NumMeshes 3\n"), std::string::npos) << out;
  // Three copies of 12 vertices each, from three slices with four corners.
  EXPECT_NE(out.find("VertCount 36\n"), std::string::npos) << out;
  EXPECT_NE(out.find("MeshWidth 1\nMeshLength 1\nMeshHeight 1\n"), std::string::npos) << out;
  MeshPtr mesh = LoadObj(P("fence.obj"));
  // Rules out a placeholder before the triangle count is trusted to describe the written file.
  ASSERT_FALSE(IsPlaceholder(*mesh));
  EXPECT_EQ(mesh->TriangleCount(), 3 * 16);
  // Without --collider the name comes from the output: fence.obj gives fence_collider.obj.
  MeshPtr collider = LoadObj(P("fence_collider.obj"));
  ASSERT_FALSE(IsPlaceholder(*collider));
  EXPECT_EQ(collider->TriangleCount(), 3 * Mesh::Cube()->TriangleCount());
  EXPECT_TRUE(err.empty()) << err;
}

TEST_F(ExtrudeCommandTest, NoColliderWritesOnlyTheMesh) {
  ASSERT_EQ(Run({"--path", P("path.json"), "--mesh", P("meshes/bar.obj"), "--out", P("a.obj"), "--no-collider"}), 0);
  EXPECT_TRUE(fs::exists(dir / "a.obj"));
  EXPECT_FALSE(fs::exists(dir / "a_collider.obj"));
}

TEST_F(ExtrudeCommandTest, BadInputExitsWithOneLineAndWritesNothing) {
  Write("five.json", R"({"points": [[0,0,0],[0,0,1],[0,0,2],[0,0,3],[0,0,4]]})");
  Write("nan.json", R"({"points": [[0,0,0],[0,0,1],[0,0,"x"],[0,0,3]]})");
  Write("broken.json", R"({"points": [[0,0,0],)");
  // An unknown key is an error, so a misspelled one cannot be skipped silently.
  Write("extra.json", R"({"points": [[0,0,0],[0,0,1],[0,0,2],[0,0,3]], "speed": 3})");
  // All vertices have z = 0, so there is a single slice and no length to repeat along the path.
  Write("flat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
  Write("junk.obj", "v 0 0\n");
  Write("twice.json", R"({"points": [[0,0,0],[0,0,1],[0,0,2],[0,0,3]], "points": [[0,0,0],[0,0,1],[0,0,2],[0,0,3]]})");
  // 1e999 is too large even for a double. The 1e300 in the next file fits a double but not the
  // float coordinates of a point, so the two are caught in different ways.
  Write("huge.json", R"({"points": [[0,0,0],[0,0,1],[0,0,1e999],[0,0,3]]})");
  Write("inf.json", R"({"points": [[0,0,0],[0,0,1],[0,0,1e300],[0,0,3]]})");
  const std::string mesh = P("meshes/bar.obj"), path = P("path.json"), o = P("out.obj");
  // Besides the broken files, these lists try a lower-case axis, a missing --mesh, an unknown
  // option and a --scene without an --object.
  const std::vector<std::vector<std::string>> cases{
      {"--path", P("five.json"), "--mesh", mesh, "--out", o},
      {"--path", P("nan.json"), "--mesh", mesh, "--out", o},
      {"--path", P("broken.json"), "--mesh", mesh, "--out", o},
      {"--path", P("extra.json"), "--mesh", mesh, "--out", o},
      {"--path", P("missing.json"), "--mesh", mesh, "--out", o},
      {"--path", path, "--mesh", P("flat.obj"), "--out", o},   // one slice position
      {"--path", path, "--mesh", P("junk.obj"), "--out", o},
      {"--path", path, "--mesh", mesh, "--axis", "x", "--out", o},
      {"--path", path, "--out", o},
      {"--path", path, "--mesh", mesh, "--bogus"},
      {"--path", path, "--mesh", mesh, "--scene", P("s.json")},
      {"--path", P("twice.json"), "--mesh", mesh, "--out", o},
      {"--path", P("huge.json"), "--mesh", mesh, "--out", o},
      {"--path", P("inf.json"), "--mesh", mesh, "--out", o},
      {"--path", P("meshes"), "--mesh", mesh, "--out", o},  // a folder
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c), 2) << c[1] << " " << (c.size() > 3 ? c[3] : "");
    // One line saying what is wrong (after the usage, for a wrong command line); nothing logged.
    EXPECT_NE(err.find("splashbreak-tool extrude: "), std::string::npos) << err;
    // The first and last occurrence of the prefix are at the same place, so the message was
    // printed exactly once.
    EXPECT_EQ(err.find("splashbreak-tool extrude: "), err.rfind("splashbreak-tool extrude: ")) << err;
    EXPECT_EQ(err.find("error: "), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(o)) << c[1];
  }
}

TEST_F(ExtrudeCommandTest, PathFileFaultsSayWhatAndWhere) {
  Write("twice.json", R"({"points": [], "points": []})");
  // Line and column count from 1. In the second line a space, a bracket and "0,0," fill columns 1
  // to 6, so the number starts at column 7.
  Write("huge.json", "{\"points\": [[0,0,0],\n [0,0,1e999]]}");
  const struct {
    std::string path, says;
  } cases[] = {
      {P("twice.json"), P("twice.json") + ": malformed JSON: the key \"points\" appears twice in one object"},
      {P("huge.json"), P("huge.json") + ": malformed JSON at line 2, column 7: the number 1e999 is too large"},
      {P("meshes"), P("meshes") + ": is a folder, not a file"},
      {P("none.json"), P("none.json") + ": does not exist"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run({"--path", c.path, "--mesh", P("meshes/bar.obj"), "--out", P("o.obj")}), 2);
    // Compares the whole error output, so usage text or a second message would fail the test.
    EXPECT_EQ(err, "splashbreak-tool extrude: " + c.says + "\n");
  }
}

// Both outputs or neither: a collider that cannot be written leaves no mesh file (and no
// temporary file) behind, and an old mesh file keeps its content.
TEST_F(ExtrudeCommandTest, AnOutputThatCannotBeWrittenLeavesEveryOutputAsItWas) {
  // The mesh output is valid in each run; only the collider path added below points into a folder
  // that does not exist.
  const std::vector<std::string> base = {"--path", P("path.json"), "--mesh", P("meshes/bar.obj"), "--out", P("fence.obj")};
  auto with = [&](const std::string& collider) {
    auto a = base;
    a.insert(a.end(), {"--collider", collider});
    return a;
  };
  EXPECT_EQ(Run(with(P("missing/fence_collider.obj"))), 2);
  EXPECT_EQ(err, "splashbreak-tool extrude: cannot write " + P("missing/fence_collider.obj") + ": the folder " +
                     P("missing") + " does not exist; nothing was written\n");
  EXPECT_FALSE(fs::exists(dir / "fence.obj"));
  // The temporary name used while writing must be gone as well.
  EXPECT_FALSE(fs::exists(dir / "fence.obj.writing"));

  // The second run starts with a file already in place, which must keep its content when the
  // collider cannot be written.
  Write("fence.obj", "old");
  EXPECT_EQ(Run(with(P("missing/fence_collider.obj"))), 2);
  std::ifstream in(dir / "fence.obj");
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "old");
  // Counting the folder's entries also catches leftovers under names the test does not know.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "meshes, path.json, fence.obj and no more";
}

TEST_F(ExtrudeCommandTest, APathShorterThanOneCopyWritesNothingAndSaysWhatWasLeft) {
  Write("short.json", R"({"points": [[0,0,0],[0,0,0.1],[0,0,0.2],[0,0,0.3]]})");
  Write("fence.obj", "old");
  // A path of 0.3 is shorter than the bar, yet this is not a failure: the code is 0 and the old
  // file stays. The message names that file so that it is not taken for a new result.
  ASSERT_EQ(Run({"--path", P("short.json"), "--mesh", P("meshes/bar.obj"), "--out", P("fence.obj")}), 0) << err;
  EXPECT_NE(out.find("nothing to write\n" + P("fence.obj") + " is left as it was (from an earlier run)\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("fence_collider.obj"), std::string::npos) << "no such file, nothing to say: " << out;
}

TEST_F(ExtrudeCommandTest, WritesThePathIntoASceneObject) {
  Write("level.json", R"({"format": "splashbreak-scene", "objects": [
      {"name": "Fence", "transform": {"position": [0, 0, 0]}}]})");
  ASSERT_EQ(Run({"--path", P("path.json"), "--mesh", P("meshes/bar.obj"), "--out", P("f.obj"), "--scene",
                 P("level.json"), "--object", "Fence"}),
            0)
      << err;
  // For a scene the meshes are also saved as .glb files under the assets folder, named after the
  // object.
  EXPECT_TRUE(fs::exists(dir / "meshes/paths/Fence.glb"));
  EXPECT_TRUE(fs::exists(dir / "meshes/paths/Fence_collider.glb"));
  // Clearing the cache makes the load read the files just written. The path components must be
  // registered before loading, since the scene now contains one.
  AssetRegistry::Get().ClearCache();
  RegisterPathComponents();
  SceneLoadResult r = LoadSceneFile(dir / "level.json");
  ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].Text());
  Engine engine;
  engine.ReplaceSceneNow(std::move(r.scene));
  GameObject* o = engine.scene().FindByName("Fence");
  ASSERT_TRUE(o);
  auto* p = o->GetComponent<PathObject>();
  ASSERT_TRUE(p);
  // The counts match those of the direct output, 3 copies and 36 vertices, so the path survives
  // being saved and loaded.
  EXPECT_EQ(p->bezier.NumMeshes, 3);
  EXPECT_EQ(p->VertCount, 36);
  ASSERT_TRUE(o->GetComponent<MeshFilter>()->sharedMesh);
  EXPECT_EQ(o->GetComponent<MeshFilter>()->sharedMesh->VertexCount(), 36);
  ASSERT_TRUE(o->GetComponent<MeshCollider>()->sharedMesh);
  // The source mesh is stored relative to the assets folder although the command received its full
  // path.
  EXPECT_EQ(p->mesh->assetPath, "meshes/bar.obj");
}

}  // namespace
}  // namespace sb
