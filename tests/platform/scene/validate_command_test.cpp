#include "platform/scene/validate_command.h"

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "tests/platform/scene/scene_test_util.h"

namespace sb {
namespace {

int Validate(std::vector<std::string> args) {
  args.insert(args.begin(), "validate");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return RunValidateCommand(static_cast<int>(argv.size()), argv.data());
}

TEST(ValidateCommand, ExitsTwoWhenAnyFileIsWrongAndChecksPrefabsToo) {
  test::RegisterProbes();
  test::TempAssets assets;
  auto scene = assets.Write("scenes/Good.json", R"({"format": "splashbreak-scene", "objects": [
      {"prefab": "prefabs/P.json", "name": "I"}]})").string();
  auto prefab = assets.Write("prefabs/P.json", R"({"format": "splashbreak-prefab", "root": {"name": "R",
      "components": [{"type": "Probe", "fields": {"count": 2}}]}})").string();
  auto badPrefab = assets.Write("prefabs/Bad.json", R"({"format": "splashbreak-prefab", "root": {"name": "R",
      "components": [{"type": "Probe", "fields": {"count": "two"}}]}})").string();
  auto badScene = assets.Write("scenes/Bad.json", R"({"format": "splashbreak-scene", "objects": [
      {"prefab": "prefabs/Bad.json"}]})").string();
  const std::string assetsDir = assets.dir().string();
  EXPECT_EQ(Validate({"--assets", assetsDir, scene, prefab}), 0);
  EXPECT_EQ(Validate({"--assets", assetsDir, badPrefab}), 2);
  EXPECT_EQ(Validate({"--assets", assetsDir, scene, badScene}), 2);
  EXPECT_EQ(Validate({"--assets", assetsDir, (assets.dir() / "scenes/Missing.json").string()}), 2);
  EXPECT_EQ(Validate({}), 2);
}

}  // namespace
}  // namespace sb
