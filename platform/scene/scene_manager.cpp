#include "platform/scene/scene_manager.h"

#include "platform/core/log.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_file.h"

namespace sb {

namespace {
std::vector<std::string>& List() {
  static std::vector<std::string> list = SceneManager::DefaultBuildList();
  return list;
}

SceneIncludes& IncludesSlot() {
  static SceneIncludes includes;
  return includes;
}

// Reads and checks the scene at a build index. Null when it is refused, with *error the reason
// in one line, logged once; a refused file (not a bad index) also becomes the run's data fault.
std::unique_ptr<Scene> Build(int index, std::string* error) {
  auto refuse = [&](std::string why, bool fileFault) -> std::unique_ptr<Scene> {
    Log::Error("scene load: " + why + "; nothing changes");
    if (fileFault && Engine::Exists() && Engine::Get().dataFault.empty())
      Engine::Get().dataFault = "scene file refused: " + why;
    *error = std::move(why);
    return nullptr;
  };
  const auto& list = List();
  if (index < 0 || index >= static_cast<int>(list.size()) || list[index].empty())
    return refuse("there is no scene at build index " + std::to_string(index) + " (the build list has " +
                      (list.empty() ? "none" : "0.." + std::to_string(list.size() - 1)) + ")",
                  false);
  if (!Engine::Exists()) return refuse("no engine is running", false);
  std::filesystem::path file;
  std::string why;
  if (!ResolveAssetPath(list[index], &file, &why)) return refuse("build index " + std::to_string(index) + ": " + why, true);
  // Meshes only the scenes before the current one used (another level's course) are read again
  // when needed; holding them all would grow the game with every level played.
  AssetRegistry::Get().ReleaseUnused("mesh");
  SceneLoadResult r = LoadSceneFile(file, &IncludesSlot());
  if (!r.ok()) {
    // The first error tells the place; the rest are counted (the validate command lists them all).
    SceneError first = r.errors.empty() ? SceneError{file.string(), "", "", "refused"} : r.errors.front();
    if (first.file == file.string()) first.file = list[index];
    std::string text = first.Text();
    if (const size_t more = r.errors.empty() ? 0 : r.errors.size() - 1; more > 0)
      text += " (and " + std::to_string(more) + (more == 1 ? " more error)" : " more errors)");
    return refuse(std::move(text), true);
  }
  r.scene->buildIndex = index;
  return std::move(r.scene);
}
}  // namespace

void SceneManager::SetIncludes(SceneIncludes includes) { IncludesSlot() = std::move(includes); }
const SceneIncludes& SceneManager::Includes() { return IncludesSlot(); }

void SceneManager::SetBuildList(std::vector<std::string> scenes) { List() = std::move(scenes); }
const std::vector<std::string>& SceneManager::BuildList() { return List(); }

std::vector<std::string> SceneManager::DefaultBuildList() {
  std::vector<std::string> l = {"scenes/Boot.json"};
  for (int i = 1; i <= 10; ++i) l.push_back("scenes/Gameplay.json");
  return l;
}

bool SceneManager::LoadScene(int buildIndex, std::string* error) {
  std::string why;
  auto scene = Build(buildIndex, &why);
  if (!scene) {
    if (error) *error = std::move(why);
    return false;
  }
  Engine::Get().ReplaceScene(std::move(scene));
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
  auto op = std::make_shared<AsyncOperation>();
  auto scene = Build(buildIndex, &op->error);
  if (!scene) {
    op->failed = true;
    return op;
  }
  op->progress = 0.9f;
  Engine::Get().ReplaceScene(std::move(scene), op);
  return op;
}

int SceneManager::ActiveBuildIndex() { return Engine::Exists() ? Engine::Get().scene().buildIndex : -1; }

}  // namespace sb
