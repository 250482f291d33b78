// Scene and prefab files. A scene is refused with errors and no scene, or saves and reloads to the
// same text; the same input read as a prefab file (directly, and instanced from a scene) is
// refused or accepted without crashing, hanging or multiplying without end.
#include <cstdint>

#include "platform/core/log.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/platform/scene/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static, so that its folder is removed when the run ends.
  static sb::test::TempAssets folder;
  static sb::test::TempAssets* assets = [] {
    sb::Log::SetEchoToStderr(false);
    sb::test::PrepareFuzzAssets(folder);
    return &folder;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string broke = sb::test::CheckOneInput(text);
  if (!broke.empty()) sb::fuzz::Broken(broke);

  const auto file = assets->Write("prefabs/Fuzz.json", std::string(text));
  for (const sb::SceneError& e : sb::ValidateSceneOrPrefabFile(file))
    if (e.file.empty() || e.message.empty()) sb::fuzz::Broken("an error without file or message: " + e.Text());
  sb::SceneLoadResult r = sb::LoadSceneText(
      R"({"format": "splashbreak-scene", "objects": [{"prefab": "prefabs/Fuzz.json"}, {"prefab": "prefabs/Fuzz.json", "id": "b"}]})",
      "instances.json");
  if (r.ok() != r.errors.empty()) sb::fuzz::Broken("ok() disagrees with the error list");
  return 0;
}
