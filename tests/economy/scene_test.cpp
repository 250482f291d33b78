// The economy's prefabs as the gameplay scene instances them (the small scene below): the scene loads,
// the buttons reach their operations, a gift box is picked up by walking into it, the tank runs
// dry into its panel, and skins are chosen from the panel. Drawn offscreen at each milestone when
// GL is available.
#include <gtest/gtest.h>

#include <filesystem>

#include "economy/economy_components.h"
#include "economy/skin_manager.h"
#include "economy/upgrade_manager.h"
#include "game/game_entry.h"
#include "flow/game_manager.h"
#include "flow/progress_keys.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/render_components.h"
#include "platform/rope/rope.h"
#include "platform/scene/scene_file.h"
#include "platform/sdk/publisher_sdk.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "platform/window/graphics_backend.h"
#include "player/joystick_yeni.h"
#include "tests/fixtures/scene_query.h"

namespace sb::test {
namespace {

namespace fs = std::filesystem;

// The player with its level controller, the hose gear wired to the HUD, one gift box ahead of the
// player, the money label, the upgrade HUD and the skins panels; a camera and a light for the
// pictures.
constexpr const char* kScene = R"(
{"format": "splashbreak-scene", "version": 1, "name": "EconomyFixture", "objects": [
 {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [-8, 10, 0], "euler": [35, 90, 0]},
  "components": [{"type": "Camera", "fields": {"fieldOfView": 60, "backgroundColor": [0.56, 0.83, 1.0, 1]}}]},
 {"name": "Directional Light", "transform": {"euler": [50, 30, 0]}, "components": [{"type": "Light"}]},
 {"name": "Ground", "transform": {"position": [10, -0.5, 0], "scale": [40, 1, 20]}, "components": [
   {"type": "MeshFilter", "fields": {"sharedMesh": "builtin:Cube"}},
   {"type": "MeshRenderer", "fields": {"sharedMaterial": "materials/ZonePad.json"}}, {"type": "BoxCollider"}]},
 {"prefab": "prefabs/Player.json", "id": "player", "transform": {"euler": [0, 90, 0]}, "overrides": [
   {"object":"GameManager","component":"GameManager","field":"SkinsPanel","value":{"ref":"skins/skinsPanel"}},
   {"object":"","component":"JoystickYeni","field":"m_Joystick","value":{"ref":"joystick"}}]},
 {"prefab": "prefabs/HoseGear.json", "id": "gear", "overrides": [
   {"object":"","component":"Mount","field":"target","value":{"ref":"player"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"Tank","value":{"ref":"hud/tankGauge"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"Warning","value":{"ref":"hud/warning"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"OutofTankPanel","value":{"ref":"hud/outOfTank"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"UpgradeButtons","value":{"ref":"hud/upgradeButtons"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"TimerText","value":{"ref":"hud/timerText"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"GiftText","value":{"ref":"hud/giftText"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"LengthButton","value":{"ref":"hud/lengthButton"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"AngleButton","value":{"ref":"hud/angleButton"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"SpeedButton","value":{"ref":"hud/speedButton"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"SizeButton","value":{"ref":"hud/sizeButton"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"TankButton","value":{"ref":"hud/tankButton"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"LengthText","value":{"ref":"hud/lengthText"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"AngleText","value":{"ref":"hud/angleText"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"SpeedText","value":{"ref":"hud/speedText"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"SizeText","value":{"ref":"hud/sizeText"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"TankText","value":{"ref":"hud/tankText"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"Character","value":{"ref":"player"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"CharacterAnim","value":{"ref":"player/anim"}},
   {"object":"Upgrades","component":"UpgradeManager","field":"dynamicJoystick","value":{"ref":"joystick"}}]},
 {"prefab": "prefabs/GiftBox.json", "transform": {"position": [4, 0.4, 0]}},
 {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "UIRect"}], "children": [
   {"id": "joystick", "name": "Joystick", "active": false, "components": [
     {"type": "UIRect", "fields": {"anchorMin": [0, 0, 0], "anchorMax": [1, 0.55, 0], "sizeDelta": [0, 0, 0]}},
     {"type": "Joystick"}]},
   {"name": "Money", "tag": "MoneyText", "components": [
     {"type": "UIRect", "fields": {"anchorMin": [1, 1, 0], "anchorMax": [1, 1, 0], "pivot": [1, 1, 0],
                                   "sizeDelta": [300, 110, 0], "anchoredPosition": [-60, -70, 0]}},
     {"type":"Text","fields":{"text":"0$","fontSize":64,"font":"DejaVuSans-Bold","alignment":"MiddleRight"}}]}
  ]},
 {"prefab": "prefabs/EconomyHud.json", "id": "hud", "overrides": [
   {"object":"UpgradeButtons/ChangeLength","component":"Button","field":"onClickTargets","value":[{"ref":"gear/upgrades"}]},
   {"object":"UpgradeButtons/ChangePower","component":"Button","field":"onClickTargets","value":[{"ref":"gear/upgrades"}]},
   {"object":"UpgradeButtons/ChangeSpeed","component":"Button","field":"onClickTargets","value":[{"ref":"gear/upgrades"}]},
   {"object":"UpgradeButtons/IncreaseTank","component":"Button","field":"onClickTargets","value":[{"ref":"gear/upgrades"}]},
   {"object":"UpgradeButtons/ChangeAngle","component":"Button","field":"onClickTargets","value":[{"ref":"gear/upgrades"}]},
   {"object":"OpenCloseSkinsPanel","component":"Button","field":"onClickTargets","value":[{"ref":"player/gm"}]}]},
 {"prefab": "prefabs/SkinsPanels.json", "id": "skins", "overrides": [
   {"object":"","component":"SkinManager","field":"Hose","value":{"ref":"gear/hose"}},
   {"object":"","component":"SkinManager","field":"HoseEnd","value":{"ref":"gear/hoseEnd"}}]}
]}
)";

// One engine with the systems the gameplay scene needs, set up and torn down per test. Members are
// destroyed in reverse order of declaration, so the engine must stay first to outlive the systems
// and the graphics backend that were given it, and input must stay ahead of ui, whose initializer
// uses it.
struct Fixture {
  Engine engine;
  InputSystem input;
  UiSystem ui{input};
  PhysicsWorld physics;
  PublisherSdk sdk{fs::path{}};
  std::unique_ptr<GraphicsBackend> gfx;
  fs::path dir = fs::path(SB_TEST_OUTPUT_DIR) / "economy";

  // Opens the in-memory store, so a test that seeds PlayerPrefs must do so after constructing the
  // Fixture and before Load(), whose frames let the components start from those values. The
  // component types are registered here because the scene text names them and Load() has to be
  // able to create them.
  Fixture() {
    RegisterGameComponents();
    RegisterRopeComponents();
    RegisterEconomyComponents();
    PlayerPrefs::UseInMemory();
    // A static flag outlives each test's engine: the value a previous test left behind would
    // otherwise decide whether this scene begins in play.
    GameManager::gameStatus = false;
    engine.AddSystem(&input);
    engine.AddSystem(&ui);
    engine.AddSystem(&physics);
    engine.AddSystem(&sdk);
    // A backend is created even where there is no GL context. Shot() then skips the pictures while
    // the rest of the test still runs.
    gfx = GraphicsBackend::CreateOffscreen(engine, 390, 844);
    fs::create_directories(dir);
  }
  // Undoes the constructor in reverse. The backend goes while the engine still exists, and each
  // system is taken out before the member holding it is destroyed, since the engine is destroyed
  // last and must not be left with pointers to dead systems.
  ~Fixture() {
    gfx.reset();
    engine.RemoveSystem(&sdk);
    engine.RemoveSystem(&physics);
    engine.RemoveSystem(&ui);
    engine.RemoveSystem(&input);
    PlayerPrefs::Close();
  }
  // Each parse error becomes a test failure of its own with its text, so a broken scene reports
  // everything at once. The return value follows only r.ok(), and callers assert on it before
  // looking anything up.
  bool Load() {
    SceneLoadResult r = LoadSceneText(kScene, "EconomyFixture");
    for (const SceneError& e : r.errors) ADD_FAILURE() << e.Text();
    if (!r.ok()) return false;
    engine.ReplaceSceneNow(std::move(r.scene));
    // The components start during these frames, so what a test reads after Load() is the state
    // after start-up, not the raw scene fields.
    engine.RunFrames(2);
    return true;
  }
  // A failed capture fails the test but doesn't stop it. The picture isn't compared with anything;
  // it is there for a person to look at.
  void Shot(const char* name) {
    if (gfx->hasGL()) {
      EXPECT_TRUE(gfx->TakeScreenshot((dir / name).string())) << name;
    }
  }
  // Returns the first live match in the scene's own component order, or null. The dynamic_cast
  // also accepts classes derived from T, so this suits types the scene holds once.
  template <class T>
  T* Find() {
    for (Component* c : engine.scene().AllComponents())
      if (auto* t = dynamic_cast<T*>(c); t && !t->IsDestroyed()) return t;
    return nullptr;
  }
  // Null means either that no object has this name or that the object has no Button.
  Button* ButtonNamed(const char* name) {
    GameObject* o = GameObject::Find(name);
    return o ? o->GetComponent<Button>() : nullptr;
  }
};

TEST(EconomyScene, BuyEveryUpgradeFromThePanelAndSeeItsEffect) {
  Fixture f;
  // 15 plus the 5 on the badge checked below makes 20, the same amount as the "20$" price texts in
  // the economy fixture.
  PlayerPrefs::SetInt(keys::TotalMoney, 15);
  ASSERT_TRUE(f.Load());
  auto* um = f.Find<UpgradeManager>();
  auto* player = f.Find<JoystickYeni>();
  ASSERT_TRUE(um && player);
  // The gear rides on the player's body.
  EXPECT_EQ(um->transform()->root(), player->transform());
  Button* length = f.ButtonNamed("ChangeLength");
  ASSERT_TRUE(length);
  GameObject* badge = Child(length->gameObject(), 0);
  EXPECT_TRUE(Active(badge));
  EXPECT_EQ(TextOf(Child(badge, 0)), "+ 5$");
  f.Shot("upgrade_panel.png");

  // Tops up the money so that all five purchases below can be paid for from the one balance.
  um->FullMoney();
  Rope* rope = um->rope.Get();
  ASSERT_TRUE(rope);
  // The starting values are read from the loaded prefabs, so the checks on hose, width and tank
  // test the step of one purchase and survive a change to the prefab's own numbers. Speed and Roll
  // are checked against fixed values instead.
  const float hose = rope->RestLength();
  const float width = um->Activator->transform()->localScale().x;
  const float tank = um->Tank->fillAmount();
  // The object names don't match the upgrade names: the economy fixture wires ChangePower as the
  // AngleButton and ChangeAngle as the SizeButton.
  for (const char* name : {"ChangeLength", "ChangePower", "ChangeSpeed", "IncreaseTank", "ChangeAngle"}) {
    Button* b = f.ButtonNamed(name);
    ASSERT_TRUE(b) << name;
    // Checked just before each click, so it also proves that the earlier purchases left enough
    // money for this one.
    EXPECT_TRUE(b->IsInteractable()) << name;
    b->Click();
  }
  // No frame has run since the clicks, so each effect must happen inside Click() itself. From a
  // rest length of 7.64, for example, one press gives 12.14.
  EXPECT_NEAR(rope->RestLength(), hose + 4.5f, 1e-4f);
  EXPECT_NEAR(um->Activator->transform()->localScale().x, width + 0.4f, 1e-5f);
  EXPECT_NEAR(player->Speed, 3.0f + 1.1f, 1e-5f);
  EXPECT_NEAR(um->Tank->fillAmount(), tank + 0.025f, 1e-5f);
  EXPECT_EQ(um->Roll->transform()->localScale().x, 2.0f);
  // Half a second at 60 frames per second, for the picture only; the checks are already done.
  f.engine.RunFrames(30);
  f.Shot("upgrades_bought.png");
}

TEST(EconomyScene, WalkIntoAGiftThenRunTheTankDry) {
  Fixture f;
  ASSERT_TRUE(f.Load());
  auto* um = f.Find<UpgradeManager>();
  auto* gm = f.Find<GameManager>();
  auto* player = f.Find<JoystickYeni>();
  ASSERT_TRUE(um && gm && player);
  // Carried by hand (before play, the controller leaves the body alone).
  Rigidbody* body = player->gameObject()->GetComponent<Rigidbody>();
  // Picking the box up destroys it, so it is watched through a handle that turns false, where a
  // raw pointer would dangle.
  Ref<GameObject> gift(GameObject::Find("GiftBox"));
  ASSERT_TRUE(gift);
  // The limit ends the test if the pickup never happens: 120 steps of 0.06 cover 7.2 units, well
  // past the box at x = 4. Each move gets its own frame so that physics can take the step and
  // report the contact.
  for (int i = 0; i < 120 && gift; ++i) {
    body->MovePosition(body->position() + Vector3(0.06f, 0, 0));
    f.engine.RunFrames(1);
  }
  EXPECT_FALSE(gift);
  // The stored speed of 3 plus the gift's 4. The loop stops on the pickup frame, so the caption,
  // which lasts one second, is still showing.
  EXPECT_FLOAT_EQ(player->Speed, 7.0f);
  EXPECT_TRUE(um->GiftText->activeSelf());
  EXPECT_EQ(um->GiftText->GetComponent<Text>()->text, "Speed +4");
  f.Shot("gift_caption.png");
  // 1.5 seconds: the caption's second is over and the seven-second boost is still running, so the
  // countdown is on screen.
  f.engine.RunFrames(90);
  EXPECT_TRUE(um->TimerText->activeSelf());
  f.Shot("gift_countdown.png");

  // The scene's drain step empties a nearly dry tank once play runs.
  um->Tank->SetFillAmount(0.004f);
  // A full second before play must leave the level untouched, which shows that the drain depends
  // on gameStatus and not just on frames passing.
  f.engine.RunFrames(60);
  EXPECT_FLOAT_EQ(um->Tank->fillAmount(), 0.004f);
  gm->PlayButton();
  // Running dry clears gameStatus, which ends the loop early; otherwise it gives up after two
  // seconds and the next check fails.
  for (int i = 0; i < 120 && GameManager::gameStatus; ++i) f.engine.RunFrames(1);
  EXPECT_FALSE(GameManager::gameStatus);
  EXPECT_TRUE(um->OutofTankPanel->activeSelf());
  EXPECT_FALSE(player->enabled());
  EXPECT_EQ(gm->status(), GameManager::Status::OutOfWater);
  f.Shot("out_of_water.png");
}

TEST(EconomyScene, PickASkinFromThePanel) {
  Fixture f;
  // The level decides both the unlock panel shown at start and which skin buttons can be pressed,
  // so it has to be stored before Load().
  PlayerPrefs::SetInt(keys::CurrentLevel, 3);
  ASSERT_TRUE(f.Load());
  auto* sm = f.Find<SkinManager>();
  auto* gm = f.Find<GameManager>();
  ASSERT_TRUE(sm && gm);
  EXPECT_TRUE(sm->UnlockedSkins->activeSelf());
  f.Shot("skin_unlocked.png");
  f.ButtonNamed("ChangeSkinsLevelFirst")->Click();
  EXPECT_FALSE(sm->UnlockedSkins->activeSelf());
  EXPECT_EQ(PlayerPrefs::GetInt(keys::SavedSkin), 4);

  f.ButtonNamed("OpenCloseSkinsPanel")->Click();
  // Looks at the whole parent chain, since a panel that is active itself stays hidden under an
  // inactive parent.
  ASSERT_TRUE(gm->SkinsPanel->activeInHierarchy());
  Button* third = f.ButtonNamed("ChangeSkins 3");
  Button* sixth = f.ButtonNamed("ChangeSkins 6");
  ASSERT_TRUE(third && sixth);
  // At level 3 the third skin is open and the sixth is still locked.
  EXPECT_TRUE(third->IsInteractable());
  EXPECT_FALSE(sixth->IsInteractable());
  third->Click();
  EXPECT_EQ(PlayerPrefs::GetInt(keys::SavedSkin), 3);
  MeshRenderer* hose = sm->Hose->GetComponent<MeshRenderer>();
  // Saved skin numbers count from one and the list from zero, so saved skin 3 is Skin[2].
  EXPECT_EQ(hose->sharedMaterial, sm->Skin[2]);
  // Shared pointers compare by identity, so an identical-looking copy would fail here. Both
  // managers must hold the same material object, or a Length purchase would retile one that the
  // hose isn't wearing.
  EXPECT_EQ(hose->sharedMaterial, f.Find<UpgradeManager>()->Skins[2]);  // tiled by Length presses
  f.engine.RunFrames(5);
  f.Shot("skins_panel.png");
}

}  // namespace
}  // namespace sb::test
