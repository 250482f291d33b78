/*
 * Runs the validate command in-process on scene and prefab files written to a temporary assets
 * folder, and checks its exit code: 0 when all is well, 2 otherwise. Each test registers the probe
 * components first, then writes its JSON, then calls the command through a helper that builds its
 * argument list. The second test also installs a process-wide include hook and reads the errors
 * from stderr.
 */
#include "platform/scene/validate_command.h"

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/scene/scene_manager.h"
#include "tests/platform/scene/scene_test_util.h"

namespace sb {
namespace {

// args is taken by value because the program name is put in front and argv points into its
// strings. The pointers are collected only after that insert, which may move the strings, and they
// stay valid until the command returns.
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
  // count is an int in Probe, so the text "two" is a type error inside otherwise well-formed JSON.
  auto badPrefab = assets.Write("prefabs/Bad.json", R"({"format": "splashbreak-prefab", "root": {"name": "R",
      "components": [{"type": "Probe", "fields": {"count": "two"}}]}})").string();
  auto badScene = assets.Write("scenes/Bad.json", R"({"format": "splashbreak-scene", "objects": [
      {"prefab": "prefabs/Bad.json"}]})").string();
  const std::string assetsDir = assets.dir().string();
  EXPECT_EQ(Validate({"--assets", assetsDir, scene, prefab}), 0);
  EXPECT_EQ(Validate({"--assets", assetsDir, badPrefab}), 2);
  // badScene has no wrong field of its own and fails only through the prefab it places. The good
  // scene listed before it must not turn the result back to 0.
  EXPECT_EQ(Validate({"--assets", assetsDir, scene, badScene}), 2);
  EXPECT_EQ(Validate({"--assets", assetsDir, (assets.dir() / "scenes/Missing.json").string()}), 2);
  EXPECT_EQ(Validate({}), 2);
}

TEST(ValidateCommand, AScenesListedIncludesAreCheckedAndTheBadOneIsNamed) {
  test::RegisterProbes();
  test::TempAssets assets;
  auto host = assets.Write("scenes/Host.json", R"({"format": "splashbreak-scene", "objects": [
      {"name": "List", "components": [{"type": "Probe", "fields": {"label": "courses/A.json courses/B.json"}}]}]})")
                  .string();
  assets.Write("courses/A.json", R"({"format": "splashbreak-scene", "objects": [{"name": "Fine"}]})");
  assets.Write("courses/B.json", R"({"format": "splashbreak-scene", "objects": [
      {"name": "Crate", "components": [{"type": "Probe", "fields": {"count": "two"}}]}]})");
  SceneIncludes inc;
  // Treats the probe's label as a space-separated list. With "courses/A.json courses/B.json" the
  // space is at index 14: the first 14 characters are pushed, 15 are erased, and the remaining
  // path is pushed after the loop. A label without a space comes back as one entry.
  inc.listed = [](GameObject& root) {
    std::vector<std::string> out;
    if (auto* p = root.GetComponent<test::Probe>()) {
      std::string l = p->label;
      for (size_t at; (at = l.find(' ')) != std::string::npos; l.erase(0, at + 1)) out.push_back(l.substr(0, at));
      out.push_back(l);
    }
    return out;
  };
  SceneManager::SetIncludes(inc);
  const std::string assetsDir = assets.dir().string();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Validate({"--assets", assetsDir, host}), 2);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The error names the included file by its assets path, then the object, then component and
  // field, so it leads to the bad value and not to the host scene.
  EXPECT_NE(err.find("courses/B.json: Crate: Probe.count: "), std::string::npos) << err;
  EXPECT_EQ(err.find("courses/A.json"), std::string::npos) << err;
  // With B emptied and the host untouched the run passes, which shows that B alone caused the
  // failure.
  assets.Write("courses/B.json", R"({"format": "splashbreak-scene", "objects": []})");
  EXPECT_EQ(Validate({"--assets", assetsDir, host}), 0);
  // The hook is static and would otherwise still be in force for later tests. The checks above are
  // all EXPECTs, which do not return early, so this line is reached even when one fails.
  SceneManager::SetIncludes({});
}

}  // namespace
}  // namespace sb
