// A gameplay shell built in code: the objects the level controller is wired to, with the engine,
// an in-memory store, input and an SDK that keeps its notices in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/flow_components.h"
#include "flow/game_manager.h"
#include "flow/hud.h"
#include "flow/loading.h"
#include "flow/progress_keys.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/prefs/prefs_store.h"
#include "platform/sdk/publisher_sdk.h"
#include "platform/ui/ui.h"
#include "tests/fixtures/scene_query.h"

namespace sb::test {

// Counts the SDK notices of one event kind ("level_started" ...), optionally for one level.
inline int CountEvents(const PublisherSdk& sdk, const std::string& event, int level = -1) {
  int n = 0;
  for (const std::string& line : sdk.events()) {
    if (line.find("\"event\":\"" + event + "\"") == std::string::npos) continue;
    if (level >= 0 && line.find("\"level\":" + std::to_string(level) + ",") == std::string::npos &&
        line.find("\"level\":" + std::to_string(level) + "}") == std::string::npos)
      continue;
    ++n;
  }
  return n;
}

class FlowTest : public ::testing::Test {
 protected:
  Engine engine;
  InputSystem input;
  PublisherSdk sdk{std::filesystem::path{}};

  FlowTest() {
    RegisterFlowComponents();
    RegisterUiComponents();
    PlayerPrefs::UseInMemory();
    engine.AddSystem(&input);
    engine.AddSystem(&sdk);
    GameManager::gameStatus = false;
    GameManager::VibrationCounter = 0;
  }
  ~FlowTest() override {
    engine.RemoveSystem(&sdk);
    engine.RemoveSystem(&input);
    PlayerPrefs::Close();
  }

  GameObject* Make(const std::string& name, GameObject* parent = nullptr, bool active = true) {
    return test::Make(engine.scene(), name, parent, active);
  }

  // Runs frames until the current scene has that build index (at most `limit` frames), then one
  // more so that its components have started.
  bool RunUntilScene(int buildIndex, int limit = 30) {
    for (int i = 0; i < limit && engine.scene().buildIndex != buildIndex; ++i) engine.RunFrame();
    if (engine.scene().buildIndex != buildIndex) return false;
    engine.RunFrame();
    return engine.scene().buildIndex == buildIndex;
  }
  // The current scene's live level controller, or null; a second one is a test failure.
  GameManager* SceneGameManager() {
    GameManager* found = nullptr;
    int count = 0;
    for (Component* c : engine.scene().AllComponents())
      if (auto* gm = dynamic_cast<GameManager*>(c); gm && !gm->IsDestroyed()) {
        if (!found) found = gm;
        ++count;
      }
    EXPECT_LE(count, 1);
    return found;
  }

  // Builds the shell with a finish container of `pieces` children (-1: no finish object,
  // -2: a finish object without a child 1). Call before the first frame.
  void BuildShell(int pieces = 10) {
    GameObject* money = Make("Money");
    money->tag = "MoneyText";
    moneyText = money->AddComponent<Text>();
    GameObject* caption = Make("LevelText");
    captionText = caption->AddComponent<Text>();
    vibration = Make("VibrationPanel");
    Make("VibrationOn", vibration);
    Make("VibrationOff", vibration);
    uiPanel = Make("UIPanel");
    Make("StartMenu", uiPanel);
    joystick = Make("Joystick", nullptr, false);
    back = Make("BackButton", nullptr, false);
    finishPanel = Make("FinishPanel", nullptr, false);
    loadingPanel = Make("LoadingPanel", nullptr, false);
    GameObject* overlay = Make("Overlay", loadingPanel);
    overlayImage = overlay->AddComponent<Image>();
    overlayImage->SetAlpha(0);
    GameObject* bar = Make("LevelBar");
    levelBar = bar->AddComponent<Image>();
    GameObject* field = Make("CheatLevel");
    cheat = field->AddComponent<InputField>();
    if (pieces != -1) {
      finish = Make("FinishObject");
      finish->tag = "FinishObject";
      Make("Ground", finish);
      if (pieces >= 0) {
        container = Make("Pieces", finish);
        for (int i = 0; i < pieces; ++i) Make("Piece " + std::to_string(i), container);
      }
    }
    GameObject* gmObject = Make("GameManager");
    gm = gmObject->AddComponent<GameManager>();
    gm->JoystickObject = joystick;
    gm->BackButton = back;
    gm->UIPanel = uiPanel;
    gm->finishUIPanel = finishPanel;
    gm->VibrationPanel = vibration;
    gm->LevelProgressText = caption;
    gm->LoadingPanel = loadingPanel;
    gm->CheatLevel = cheat;
    gm->LevelBar = levelBar;
  }

  // Removes pieces from the finish container until `left` remain.
  void DemolishUntil(int left) {
    while (container->transform()->childCount() > left) {
      Transform* t = container->transform()->GetChild(container->transform()->childCount() - 1);
      t->SetParent(nullptr);
      Destroy(t->gameObject());
    }
  }

  Text* moneyText = nullptr;
  Text* captionText = nullptr;
  GameObject* vibration = nullptr;
  GameObject* uiPanel = nullptr;
  GameObject* joystick = nullptr;
  GameObject* back = nullptr;
  GameObject* finishPanel = nullptr;
  GameObject* loadingPanel = nullptr;
  Image* overlayImage = nullptr;
  Image* levelBar = nullptr;
  InputField* cheat = nullptr;
  GameObject* finish = nullptr;
  GameObject* container = nullptr;
  GameManager* gm = nullptr;
};

}  // namespace sb::test
