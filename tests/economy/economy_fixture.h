// An economy shell built in code: the upgrade panel with its four badge-carrying buttons and the
// Size pair, the money label, the tank gauge and its panels, the hose (Rope and RopeCursor), the
// player with JoystickYeni, the Roll and Activator objects, the gift caption and countdown, and
// two hose skin materials; an in-memory store and recorded haptics.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "economy/economy_components.h"
#include "economy/upgrade_manager.h"
#include "flow/game_manager.h"
#include "flow/progress_keys.h"
#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/haptics/haptics.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/material.h"
#include "platform/rope/rope.h"
#include "platform/ui/ui.h"
#include "player/joystick_yeni.h"
#include "player/player_components.h"
#include "tests/fixtures/scene_query.h"

namespace sb::test {

class EconomyTest : public ::testing::Test {
 protected:
  Engine engine;
  RecordingHaptics haptics;

  EconomyTest() {
    RegisterEconomyComponents();
    RegisterPlayerComponents();
    RegisterUiComponents();
    RegisterRopeComponents();
    PlayerPrefs::UseInMemory();
    GameManager::gameStatus = false;
    UpgradeManager::TankAmount = 0;
  }
  ~EconomyTest() override { PlayerPrefs::Close(); }

  GameObject* Make(const std::string& name, GameObject* parent = nullptr, bool active = true) {
    return test::Make(engine.scene(), name, parent, active);
  }

  // One upgrade button under UpgradeButtons: child 0 the badge (hidden) with its text, child 1
  // the price label.
  struct PanelButton {
    GameObject* object;
    Button* button;
    GameObject* badge;
    Text* badgeText;
    Text* label;
  };
  PanelButton MakeButton(const std::string& name, GameObject* parent) {
    PanelButton b;
    b.object = Make(name, parent);
    b.button = b.object->AddComponent<Button>();
    b.button->interactable = false;
    b.badge = Make("Badge", b.object, false);
    b.badgeText = Make("BadgeText", b.badge)->AddComponent<Text>();
    b.label = Make("Price", b.object)->AddComponent<Text>();
    return b;
  }

  // Builds the shell; the UpgradeManager starts with the first frame. hoseLength is the rope's
  // scene value, tankFill the gauge's.
  void Build(float hoseLength = 7.64f, float tankFill = 1.0f) {
    GameObject* money = Make("Money");
    money->tag = "MoneyText";
    moneyText = money->AddComponent<Text>();

    panel = Make("UpgradeButtons");
    length = MakeButton("ChangeLength", panel);
    angle = MakeButton("ChangePower", panel);
    speed = MakeButton("ChangeSpeed", panel);
    tank = MakeButton("IncreaseTank", panel);
    size = MakeButton("ChangeAngle", Make("SizeGroup"));

    GameObject* gaugeObject = Make("TankGauge");
    gauge = gaugeObject->AddComponent<Image>();
    gauge->SetFillAmount(tankFill);
    warning = Make("Warning", nullptr, false);
    outOfTank = Make("OutOfTankPanel", nullptr, false);
    joystick = Make("Joystick");

    character = Make("CharacterRG");
    character->tag = "CharacterRG";
    player = character->AddComponent<JoystickYeni>();
    player->Speed = 5.0f;
    anim = Make("Model", character)->AddComponent<Animator>();
    anim->boolParameters = {"Idle", "Run", "Climb"};
    anim->states = {"Idle", "Run", "Climb"};
    anim->clips = {"Idle", "Run", "Climb"};

    GameObject* hose = Make("Hose");
    hose->transform()->SetPosition({0, 1, 0});
    rope = hose->AddComponent<Rope>();
    rope->restLength = hoseLength;
    cursor = hose->AddComponent<RopeCursor>();

    roll = Make("Roll");
    roll->transform()->SetLocalScale({1, 2, 3});
    activator = Make("Activator");
    activator->transform()->SetLocalScale({1, 0.2f, 4});

    timerDisplay = Make("TimerText", nullptr, false);
    timerText = timerDisplay->AddComponent<Text>();
    timerText->text = "5";
    caption = Make("GiftText", nullptr, false);
    captionText = caption->AddComponent<Text>();
    normalSize = Make("NormalSize");
    giftSize = Make("GiftSizeObject", nullptr, false);

    skinA = std::make_shared<Material>(Color::White(), "SkinA");
    skinA->mainTextureScale = {3, 5};
    skinB = std::make_shared<Material>(Color::White(), "SkinB");
    skinB->mainTextureScale = {0.5f, 0.7f};

    GameObject* host = Make("Upgrades", character);
    um = host->AddComponent<UpgradeManager>();
    um->cursor = cursor;
    um->rope = rope;
    um->Tank = gauge;
    um->dynamicJoystick = joystick;
    um->OutofTankPanel = outOfTank;
    um->Warning = warning;
    um->UpgradeButtons = panel;
    um->Roll = roll;
    um->Character = character;
    um->TimerText = timerDisplay;
    um->GiftSizeObject = giftSize;
    um->NormalSize = normalSize;
    um->GiftText = caption;
    um->Activator = activator;
    um->LengthButton = length.button;
    um->AngleButton = angle.button;
    um->SpeedButton = speed.button;
    um->SizeButton = size.button;
    um->TankButton = tank.button;
    um->LengthText = length.label;
    um->AngleText = angle.label;
    um->SpeedText = speed.label;
    um->SizeText = size.label;
    um->TankText = tank.label;
    um->CharacterAnim = anim;
    um->Skins = {skinA, skinB};
  }

  // Destroys every object and builds the shell again with the store as it is (a reload).
  void Reload(float hoseLength = 7.64f, float tankFill = 1.0f) {
    engine.scene().DestroyAll();
    Build(hoseLength, tankFill);
  }

  // A store past its first run: the defaults' marker and the five price texts at "20$" (they are
  // always written together).
  void StoreAfterFirstRun() {
    PlayerPrefs::SetInt(keys::FirstValueOnceControl, 2);
    for (auto key : {keys::LengthText, keys::ActivatorText, keys::SpeedText, keys::SizeText, keys::TankText})
      PlayerPrefs::SetString(key, "20$");
  }
  void SetMoney(int m) { PlayerPrefs::SetInt(keys::TotalMoney, m); }
  int Money() const { return PlayerPrefs::GetInt(keys::TotalMoney); }
  // Runs frames until `seconds` of game time have passed.
  void RunSeconds(double seconds) { engine.RunFrames(static_cast<int>(seconds * 60.0 + 0.5)); }

  PanelButton length, angle, speed, tank, size;
  Text* moneyText = nullptr;
  GameObject* panel = nullptr;
  Image* gauge = nullptr;
  GameObject* warning = nullptr;
  GameObject* outOfTank = nullptr;
  GameObject* joystick = nullptr;
  GameObject* character = nullptr;
  JoystickYeni* player = nullptr;
  Animator* anim = nullptr;
  Rope* rope = nullptr;
  RopeCursor* cursor = nullptr;
  GameObject* roll = nullptr;
  GameObject* activator = nullptr;
  GameObject* timerDisplay = nullptr;
  Text* timerText = nullptr;
  GameObject* caption = nullptr;
  Text* captionText = nullptr;
  GameObject* normalSize = nullptr;
  GameObject* giftSize = nullptr;
  std::shared_ptr<Material> skinA, skinB;
  UpgradeManager* um = nullptr;
};

}  // namespace sb::test
