#include "game/game_entry.h"

#include <fstream>
#include <memory>
#include <string>

#include "authoring/collider/mesh_collider_optimizer.h"
#include "autopilot/autopilot.h"
#include "autopilot/waypoint.h"
#include "authoring/path/path_object.h"
#include "economy/economy_components.h"
#include "breakables/breakables_components.h"
#include "flow/flow_components.h"
#include "flow/game_manager.h"
#include "flow/money.h"
#include "flow/progress_keys.h"
#include "game/course.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs/prefs_frame_batch.h"
#include "platform/prefs/prefs_store.h"
#include "platform/prefs/settings_file.h"
#include "platform/audio/sound.h"
#include "platform/render/render_assets.h"
#include "platform/render/render_components.h"
#include "platform/rope/rope.h"
#include "platform/scene/resources.h"
#include "platform/scene/scene_manager.h"
#include "platform/sdk/publisher_sdk.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "player/player_components.h"

namespace sb {
namespace {

// The developer menu's object in the gameplay scene; inactive in the file.
constexpr std::string_view kDevMenu = "DevMenu";

// Shows the developer menu in every scene that has one (runs with --dev only).
class DevMenuSwitch final : public EngineSystem {
 public:
  void SceneLoaded(Scene& now) override {
    now.ForEachObject([](GameObject& o) {
      if (o.name == kDevMenu) o.SetActive(true);
    });
  }
};

struct RunState {
  std::filesystem::path dataDir;
};

int CountLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  int n = 0;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) ++n;
  return n;
}

// The level controller of the current scene, or null (the boot scene has none).
GameManager* FindGameManager() {
  if (!Engine::Exists()) return nullptr;
  for (Component* c : Engine::Get().scene().AllComponents())
    if (auto* gm = dynamic_cast<GameManager*>(c); gm && !gm->IsDestroyed()) return gm;
  return nullptr;
}
}  // namespace

void RegisterGameComponents() {
  RegisterRenderComponents();
  RegisterRenderAssetKinds();  // meshes, materials and textures by asset path
  RegisterPhysicsComponents();
  RegisterUiComponents();
  RegisterSceneAssetKinds();
  RegisterAnimComponents();
  RegisterFlowComponents();
  RegisterPlayerComponents();
  RegisterBreakablesComponents();
  RegisterRopeComponents();
  RegisterEconomyComponents();
  RegisterPathComponents();
  RegisterColliderComponents();
  RegisterAutopilotComponents();
  RegisterCourseComponents();
  SceneManager::SetIncludes(CourseIncludes());
}

namespace {
// The store and the settings of this data folder, and the per-frame store batch. Stored numbers
// the game cannot play (a level past the tenth, money near the int limits, where the next payout
// would overflow) read as missing, with one log line each.
void OpenStore(Engine& engine, const std::filesystem::path& dataDir, PlatformServices& services) {
  PrefsStore::LimitInt(keys::CurrentLevel, 0, keys::kLevelCount - 1);
  PrefsStore::LimitInt(keys::TotalMoney, -keys::kMoneyLimit, keys::kMoneyLimit);
  PlayerPrefs::Open(dataDir);
  Settings::Open(dataDir);
  Sound::SetEnabled(Settings::GetBool(Settings::kSound, true));
  services.Add(engine, std::make_unique<PrefsFrameBatch>());
}

// The bot of --autopilot, playing through the UI service's input.
bool AddAutopilot(Engine& engine, const AppOptions& options, PlatformServices& services, std::string* error) {
  UiSystem* ui = engine.FindSystem<UiSystem>();
  if (!ui) {
    *error = "the autopilot needs the UI service, which this run has not";
    return false;
  }
  AutopilotOptions ap;
  ap.levels = options.autopilotLevels;
  ap.manner = options.autopilotManner == "person" ? AutopilotManner::Person : AutopilotManner::Route;
  ap.seed = options.seed;
  services.owned.push_back(std::make_shared<Autopilot>(*ui, ap));
  return true;
}

bool LoadBootScene(std::string* error) {
  if (SceneManager::LoadScene(0)) return true;
  const auto& list = SceneManager::BuildList();
  *error = "cannot load the boot scene " + (list.empty() ? std::string("(empty build list)") : list[0]) +
           " (see the log for the reason)";
  return false;
}
}  // namespace

GameHooks MakeGameHooks() {
  auto state = std::make_shared<RunState>();
  GameHooks h;
  h.registerComponents = RegisterGameComponents;
  h.start = [state](Engine& engine, const RunContext& run, PlatformServices& services, std::string* error) {
    state->dataDir = run.dataDir;
    OpenStore(engine, run.dataDir, services);
    GameManager::gameStatus = false;
    // The SDK's event log lives in the data folder; a platform set-up that already made one wins.
    if (!PublisherSdk::Current()) services.Add(engine, std::make_unique<PublisherSdk>(run.dataDir / "events.jsonl"));
    if (run.options.dev) services.Add(engine, std::make_unique<DevMenuSwitch>());
    if (run.options.autopilot && !AddAutopilot(engine, run.options, services, error)) return false;
    return LoadBootScene(error);
  };
  h.summary = [state] {
    const int level = mathf::AddSaturated(PlayerPrefs::GetInt(keys::CurrentLevel), 1);
    const int money = Money::Amount();
    GameManager* gm = FindGameManager();
    const char* status = gm ? StatusName(gm->status()) : "waiting";
    const PublisherSdk* sdk = PublisherSdk::Current();
    const int events = sdk ? static_cast<int>(sdk->events().size()) : CountLines(state->dataDir / "events.jsonl");
    return "level=" + std::to_string(level) + " money=" + std::to_string(money) + " status=" + status +
           " events=" + std::to_string(events);
  };
  h.stop = [] {
    PlayerPrefs::Close();
    Settings::Close();
  };
  return h;
}

}  // namespace sb
