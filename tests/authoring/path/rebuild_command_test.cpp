// rebuild-meshes over the shipped courses: every committed path mesh is what its saved path
// record builds; a path record changed by hand is caught by --check and mended by a rebuild.
#include "authoring/path/rebuild_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_entry.h"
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
  void TearDown() override {
    SetAssetsDir({});
    AssetRegistry::Get().ClearCache();
  }
};

TEST_F(RebuildMeshes, EveryCommittedPathMeshOfEveryCourseIsWhatItsPathBuilds) {
  Result r = Rebuild({"--check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("differs"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 0 differ"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(RebuildMeshes, AMovedPathPointIsCaughtByTheCheckAndMendedByARebuild) {
  test::TempDir tmp{"sb-rebuild"};
  const fs::path assets = tmp.path() / "assets";
  fs::copy(AssetsDir(), assets, fs::copy_options::recursive);
  // Move the last anchor of the first path of course 2 half a unit sideways.
  const fs::path course = assets / "courses/Course02.json";
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(ReadText(course));
  std::string moved;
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
  std::ofstream(course, std::ios::binary | std::ios::trunc) << doc.dump(2);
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
  EXPECT_EQ(Rebuild({"--assets", assets.string(), "--check"}).status, 0);
}

}  // namespace
}  // namespace sb
