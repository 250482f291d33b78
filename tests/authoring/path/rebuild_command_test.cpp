// rebuild-meshes over the shipped courses: every committed path mesh is what its saved path
// record builds, and every collision mesh the collider optimizer made is what its saved initial
// mesh and settings build; a record changed by hand is caught by --check and mended by a rebuild.
#include "authoring/path/rebuild_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/collider/collider_simplification.h"
#include "game/game_entry.h"
#include "platform/render/mesh.h"
#include "platform/render/render_assets.h"
#include "platform/scene/assets.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/text_file.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out, err;
};

// Runs the command in this process and collects its exit status and both output streams. args is a
// copy whose strings back argv, so the command name has to be inserted before the pointers are
// taken; a later insertion could leave them dangling.
Result Rebuild(std::vector<std::string> args) {
  args.insert(args.begin(), "rebuild-meshes");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Result r;
  r.status = RunRebuildMeshesCommand(static_cast<int>(argv.size()), argv.data());
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

using test::ReadText;

class RebuildMeshes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterGameComponents(); }
  // Tests may point the assets directory at a temporary copy. Resetting it and dropping cached
  // assets keeps one test's meshes out of the next, and lets RebuildColliders::SetUp copy from the
  // usual directory.
  void TearDown() override {
    SetAssetsDir({});
    AssetRegistry::Get().ClearCache();
  }
};

TEST_F(RebuildMeshes, EveryCommittedPathMeshOfEveryCourseIsWhatItsPathBuilds) {
  Result r = Rebuild({"--check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("differs"), std::string::npos) << r.out;
  // The leading space matters: without it, "10 differ" would match too.
  EXPECT_NE(r.out.find(" 0 differ"), std::string::npos) << r.out;
  // The boulders' simplified collision mesh is among what was checked.
  EXPECT_NE(r.out.find(", 1 optimized collider)"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

// Every occurrence of from in the file replaced by to; how many there were.
int ReplaceAll(const fs::path& file, const std::string& from, const std::string& to, int limit = 1 << 30) {
  std::string text = ReadText(file);
  int n = 0;
  // The search resumes after the inserted text, so a replacement that contains the searched string
  // is not replaced again. The count lets callers assert that an edit really happened, since a
  // pattern that no longer fits the file would otherwise leave it unchanged unnoticed.
  for (size_t at = text.find(from); at != std::string::npos && n < limit; at = text.find(from, at + to.size()), ++n)
    text.replace(at, from.size(), to);
  test::WriteText(file, text);
  return n;
}

class RebuildColliders : public RebuildMeshes {
 protected:
  // Each test gets its own full copy of the assets, so it can edit courses and meshes freely.
  // committed_ keeps the collider's original text as the yardstick; the assertion stops an empty
  // text from making later comparisons meaningless.
  void SetUp() override {
    assets_ = tmp_.path() / "assets";
    fs::copy(AssetsDir(), assets_, fs::copy_options::recursive);
    collider_ = assets_ / "meshes/level_boulder_collider.obj";
    committed_ = ReadText(collider_);
    ASSERT_FALSE(committed_.empty());
  }
  // Pads to two digits: 3 gives Course03.json and 10 gives Course10.json.
  fs::path Course(int n) const {
    return assets_ / "courses" / ((n < 10 ? "Course0" : "Course") + std::to_string(n) + ".json");
  }
  // The boulders' factor in every course.
  void SetFactorEverywhere(const std::string& factor) {
    // All ten courses use the same collision mesh file, so they have to change together; different
    // factors for one file are refused, as OneFileWithTwoDifferentSettingsIsRefusedNamingBoth
    // shows. The comma in the pattern pins the whole number, so 4.5 would not match.
    for (int n = 1; n <= 10; ++n)
      ASSERT_GT(ReplaceAll(Course(n), "\"mp.optimizationFactor\": 4,", "\"mp.optimizationFactor\": " + factor + ","), 0);
  }
  Result Check() { return Rebuild({"--assets", assets_.string(), "--check"}); }

  test::TempDir tmp_{"sb-rebuild-colliders"};
  fs::path assets_, collider_;
  std::string committed_;
};

// Takes each factor through a full round: the check reports the difference without writing, the
// rebuild replaces the file, the next check passes, and restoring the factor brings back the
// committed bytes.
TEST_F(RebuildColliders, ChangedSettingsAreCaughtByTheCheckAndMendedByARebuild) {
  struct Case {
    const char* factor;
    int triangles;  // of the rebuilt collision mesh, from the boulder's 320
  };
  // Factor 0.02 keeps all 320 triangles while 3 leaves 170, so both a mesh that is reduced and one
  // that keeps its full count are covered.
  for (const Case& c : {Case{"3", 170}, Case{"0.02", 320}}) {
    SCOPED_TRACE(c.factor);
    // Starts every case from the committed mesh, even if an expectation failed in the case before.
    // The factor must be back at 4 as well, because SetFactorEverywhere searches for exactly that
    // value.
    test::WriteText(collider_, committed_);
    SetFactorEverywhere(c.factor);
    Result check = Check();
    EXPECT_EQ(check.status, 2) << check.out << check.err;
    EXPECT_NE(check.out.find("courses/Course01.json: Boulder 1: meshes/level_boulder_collider.obj differs from its rebuild"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(ReadText(collider_), committed_) << "a check writes nothing";

    Result rebuild = Rebuild({"--assets", assets_.string()});
    EXPECT_EQ(rebuild.status, 0) << rebuild.out << rebuild.err;
    const std::string rebuilt = ReadText(collider_);
    EXPECT_NE(rebuilt, committed_);
    int faces = 0;
    // Each line starting with "f " in an OBJ file is one face. Searching with the newline in front
    // keeps other text containing "f " out of the count.
    for (size_t at = rebuilt.find("\nf "); at != std::string::npos; at = rebuilt.find("\nf ", at + 1)) ++faces;
    EXPECT_EQ(faces, c.triangles);
    EXPECT_EQ(Check().status, 0);
    // Back to the saved factor, the rebuild gives the committed file again, byte for byte.
    for (int n = 1; n <= 10; ++n)
      ReplaceAll(Course(n), std::string("\"mp.optimizationFactor\": ") + c.factor + ",", "\"mp.optimizationFactor\": 4,");
    EXPECT_EQ(Rebuild({"--assets", assets_.string()}).status, 0);
    EXPECT_EQ(ReadText(collider_), committed_);
  }
}

// The limit of 1 changes a single boulder in course 2, so one file is asked for with factor 3
// there and factor 4 in course 1. Neither mode can satisfy both, so both return 2, name the two
// users on the error stream and leave the file alone.
TEST_F(RebuildColliders, OneFileWithTwoDifferentSettingsIsRefusedNamingBoth) {
  ASSERT_EQ(ReplaceAll(Course(2), "\"mp.optimizationFactor\": 4,", "\"mp.optimizationFactor\": 3,", 1), 1);
  for (bool check : {true, false}) {
    Result r = check ? Check() : Rebuild({"--assets", assets_.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("courses/Course02.json: Boulder 1: meshes/level_boulder_collider.obj is also the collision "
                         "mesh of courses/Course01.json: Boulder 1"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadText(collider_), committed_);
  }
}

TEST_F(RebuildColliders, ACollisionMeshSavedByTheEditorIsCheckedButNeverRewritten) {
  // What the editor saves: the boulder as the game loads it, simplified with the component's
  // settings, stored as a generated mesh; the first boulder of course 3 uses it.
  SetAssetsDir(assets_);
  std::string why;
  auto boulder = std::static_pointer_cast<Mesh>(AssetRegistry::Get().Load("mesh", "meshes/level_boulder.obj", &why));
  ASSERT_TRUE(boulder) << why;
  MeshPtr simplified = SimplifyCollider(*boulder, {.optimizationFactor = 2}).mesh;
  ASSERT_TRUE(simplified);
  const std::string generated = StoreGeneratedMesh(*simplified, &why);
  ASSERT_FALSE(generated.empty()) << why;
  // The override was needed only so that loading and storing used the temporary copy. The command
  // gets that directory through --assets instead, and starts with an empty cache.
  SetAssetsDir({});
  AssetRegistry::Get().ClearCache();
  const std::string saved = ReadText(assets_ / generated);
  // The pattern spans the collider's mesh and the optimizer's factor so that both edits land on
  // the same boulder. It depends on the exact indentation and field order of the course file; the
  // expected count of 1 exposes any change in them.
  ASSERT_EQ(ReplaceAll(Course(3),
                       "\"sharedMesh\": \"meshes/level_boulder_collider.obj\"\n              }\n            },\n            {\n"
                       "              \"type\": \"MeshColliderOptimizer\",\n              \"fields\": {\n"
                       "                \"initMesh\": \"meshes/level_boulder.obj\",\n                \"mp.optimizationFactor\": 4,",
                       "\"sharedMesh\": \"" + generated + "\"\n              }\n            },\n            {\n"
                       "              \"type\": \"MeshColliderOptimizer\",\n              \"fields\": {\n"
                       "                \"initMesh\": \"meshes/level_boulder.obj\",\n                \"mp.optimizationFactor\": 2,",
                       1),
            1);
  // The stored mesh matches factor 2, so the check passes, and the count rises to two files: the
  // shared collider and this one.
  Result same = Check();
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_NE(same.out.find(", 2 optimized collider)"), std::string::npos) << same.out;

  ASSERT_EQ(ReplaceAll(Course(3), "\"mp.optimizationFactor\": 2,", "\"mp.optimizationFactor\": 1,", 1), 1);
  Result check = Check();
  EXPECT_EQ(check.status, 2);
  EXPECT_NE(check.out.find("courses/Course03.json: Boulder 1: " + generated + " differs from its rebuild"), std::string::npos)
      << check.out;
  // A plain rebuild would normally mend a difference, but here it must fail with 2 and keep the
  // saved bytes.
  Result rebuild = Rebuild({"--assets", assets_.string()});
  EXPECT_EQ(rebuild.status, 2);
  EXPECT_NE(rebuild.err.find("saved by the editor"), std::string::npos) << rebuild.err;
  EXPECT_EQ(ReadText(assets_ / generated), saved);
}

TEST_F(RebuildMeshes, AMovedPathPointIsCaughtByTheCheckAndMendedByARebuild) {
  test::TempDir tmp{"sb-rebuild"};
  const fs::path assets = tmp.path() / "assets";
  fs::copy(AssetsDir(), assets, fs::copy_options::recursive);
  // Move the last anchor of the first path of course 2 half a unit sideways.
  const fs::path course = assets / "courses/Course02.json";
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(ReadText(course));
  std::string moved;
  // Searches depth first for an object with a PathObject component and only records its name.
  // value() returns a copy of the components, so a change made through c would be lost; that is
  // why edit below finds the object again and writes through x["components"]. Both are
  // std::function because they call themselves.
  std::function<bool(nlohmann::ordered_json&)> move = [&](nlohmann::ordered_json& o) {
    for (auto& c : o.value("components", nlohmann::ordered_json::array()))
      if (c["type"] == "PathObject") {
        moved = o["name"];
        return true;
      }
    if (o.contains("children"))
      for (auto& ch : o["children"])
        if (move(ch)) return true;
    return false;
  };
  for (auto& o : doc["objects"])
    if (move(o)) {
      std::function<bool(nlohmann::ordered_json&)> edit = [&](nlohmann::ordered_json& x) {
        if (x.value("name", "") == moved) {
          for (auto& c : x["components"])
            if (c["type"] == "PathObject") c["fields"]["bezier.points"].back()[2] = c["fields"]["bezier.points"].back()[2].get<double>() + 0.5;
          return true;
        }
        if (x.contains("children"))
          for (auto& ch : x["children"])
            if (edit(ch)) return true;
        return false;
      };
      edit(o);
      break;
    }
  ASSERT_FALSE(moved.empty());
  // The temporary stream closes at the end of this statement, so the whole document is on disk
  // before the command reads it.
  std::ofstream(course, std::ios::binary | std::ios::trunc) << doc.dump(2);
  // A path's mesh file carries the name of its object, which is why the name was recorded.
  const fs::path mesh = assets / "meshes/paths" / (moved + ".glb");
  const std::string before = ReadText(mesh);

  Result check = Rebuild({"--assets", assets.string(), "--check"});
  EXPECT_EQ(check.status, 2);
  EXPECT_NE(check.out.find("courses/Course02.json: " + moved + ": meshes/paths/" + moved + ".glb differs"), std::string::npos)
      << check.out;
  EXPECT_EQ(ReadText(mesh), before) << "a check writes nothing";

  Result rebuild = Rebuild({"--assets", assets.string()});
  EXPECT_EQ(rebuild.status, 0) << rebuild.out << rebuild.err;
  EXPECT_NE(ReadText(mesh), before);
  // A second check proves that the rebuild wrote what the moved path builds, not merely something
  // different.
  EXPECT_EQ(Rebuild({"--assets", assets.string(), "--check"}).status, 0);
}

}  // namespace
}  // namespace sb
