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

std::unique_ptr<Scene> Build(int index) {
  const auto& list = List();
  if (index < 0 || index >= static_cast<int>(list.size()) || list[index].empty()) {
    Log::Error("scene load: there is no scene at build index " + std::to_string(index) + " (the build list has " +
               (list.empty() ? "none" : "0.." + std::to_string(list.size() - 1)) + "); nothing changes");
    return nullptr;
  }
  if (!Engine::Exists()) {
    Log::Error("scene load: no engine is running");
    return nullptr;
  }
  std::filesystem::path file;
  std::string why;
  if (!ResolveAssetPath(list[index], &file, &why)) {
    Log::Error("scene load: build index " + std::to_string(index) + ": " + why + "; nothing changes");
    return nullptr;
  }
  SceneLoadResult r = LoadSceneFile(file);
  if (!r.ok()) {
    for (const SceneError& e : r.errors) Log::Error(e.Text());
    Log::Error("scene load: " + list[index] + " was refused; nothing changes");
    return nullptr;
  }
  r.scene->buildIndex = index;
  return std::move(r.scene);
}
}  // namespace

void SceneManager::SetBuildList(std::vector<std::string> scenes) { List() = std::move(scenes); }
const std::vector<std::string>& SceneManager::BuildList() { return List(); }

std::vector<std::string> SceneManager::DefaultBuildList() {
  std::vector<std::string> l = {"scenes/Boot.json"};
  for (int i = 1; i <= 10; ++i) l.push_back("scenes/Gameplay.json");
  return l;
}

bool SceneManager::LoadScene(int buildIndex) {
  auto scene = Build(buildIndex);
  if (!scene) return false;
  Engine::Get().ReplaceScene(std::move(scene));
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
  auto op = std::make_shared<AsyncOperation>();
  auto scene = Build(buildIndex);
  if (!scene) return op;
  op->progress = 0.9f;
  Engine::Get().ReplaceScene(std::move(scene), op);
  return op;
}

int SceneManager::ActiveBuildIndex() { return Engine::Exists() ? Engine::Get().scene().buildIndex : -1; }

}  // namespace sb
