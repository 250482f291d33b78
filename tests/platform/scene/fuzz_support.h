// The one check every fuzz input gets: the loader either refuses with errors and no scene, or
// gives a scene that saves and reloads to the same text. Used by the seeded loop test and the
// libFuzzer target.
#pragma once

#include <stb_image_write.h>

#include <string>
#include <string_view>

#include "platform/scene/scene_file.h"
#include "tests/platform/scene/scene_test_util.h"

namespace sb::test {

inline const char* kFuzzPrefab = R"({"format": "splashbreak-prefab", "root": {"id": "crate", "name": "Crate",
  "components": [{"type": "Probe", "fields": {"count": 7, "target": {"ref": "lid"}}}],
  "children": [{"id": "lid", "name": "Lid", "components": [{"type": "Other"}]}]}})";

inline void PrepareFuzzAssets(const TempAssets& assets) {
  RegisterProbes();
  assets.Write("prefabs/Crate.json", kFuzzPrefab);
  std::filesystem::create_directories(assets.dir() / "sprites");
  const unsigned char px[4] = {1, 2, 3, 4};
  stbi_write_png((assets.dir() / "sprites/Hand.png").c_str(), 1, 1, 4, px, 4);
}

// Returns an empty string when the property holds, else what broke.
inline std::string CheckOneInput(std::string_view text) {
  SceneLoadResult r = LoadSceneText(text, "fuzz.json");
  if (r.ok() != r.errors.empty()) return "ok() disagrees with the error list";
  if (!r.ok()) {
    for (auto& e : r.errors)
      if (e.file.empty() || e.message.empty()) return "an error without file or message: " + e.Text();
    return {};
  }
  std::string saved = SceneToText(*r.scene);
  SceneLoadResult back = LoadSceneText(saved, "saved.json");
  if (!back.ok()) return "a saved scene does not load: " + back.errors[0].Text() + "\n" + saved;
  if (SceneToText(*back.scene) != saved) return "a saved scene reloads differently:\n" + saved;
  return {};
}

}  // namespace sb::test
