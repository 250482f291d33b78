// Zone reactions of the player's body against the zone prefabs: buy-zones, boat, volumes that
// make the body dynamic, the finish trigger and the restart floor.
#include <filesystem>
#include <fstream>

#include "platform/render/material.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_manager.h"
#include "tests/player/player_fixture.h"
#include "tests/fixtures/temp_dir.h"

namespace sb::test {
namespace {

// Reads the stored total itself, from the in-memory prefs PlayerWorld opens, so the tests check
// what a purchase saved and not just what the label shows.
int Money() { return PlayerPrefs::GetInt(keys::TotalMoney); }

// A body standing in the ladder zone's trigger with the given money (the zone costs 50).
struct LadderZoneWorld : PlayerWorld {
  ZoneParts zone;
  // The order matters: the base constructor switches PlayerPrefs to memory before the money is
  // set, and Hud makes the joystick that Player then wires to the body. The body comes last, so
  // its first contact with the trigger already finds the money in place.
  explicit LadderZoneWorld(int money, double frameTime = 0.02) : PlayerWorld(frameTime) {
    PlayerPrefs::SetInt(keys::TotalMoney, money);
    Ground();
    Hud();
    zone = ZoneParts::Of(Prefab("prefabs/LadderZone.json", {0, 0, 0}));
    Player({0, 0.02f, 0});
  }
  // A purchase destroys the holder, so a dead reference is the sign of it. zone.holder itself
  // dangles from then on, as do the pointers to parts that went with it.
  bool Bought() const { return !zone.holderRef.IsAlive(); }
};

// The price must be strictly below the money: 50 against 50 does nothing, 51 buys and leaves 1.
// The first 40 frames are 0.8 s, longer than the 0.6 s a fill takes, so a fill started by mistake
// would have completed by then.
TEST(BuyZone, EqualMoneyNeitherHighlightsNorFillsOneMoreUnitBuys) {
  LogCapture log;
  LadderZoneWorld w(50);
  ASSERT_EQ(w.zone.price->GetText(), "50");
  w.Frames(40);
  EXPECT_FALSE(log.Contains("TRRRRRRRR"));
  EXPECT_EQ(w.zone.sign->transform()->localScale(), Vector3::One());
  EXPECT_EQ(w.zone.fill->fillAmount(), 0.0f);
  EXPECT_FALSE(w.Bought());
  EXPECT_EQ(Money(), 50);

  // The money changes while the body is already inside the trigger. The fill starts without a new
  // entry, so affordability is checked again during the stay, whereas the sign's highlight belongs
  // to the entry and stays off.
  PlayerPrefs::SetInt(keys::TotalMoney, 51);
  w.Frames(10);
  EXPECT_GT(w.zone.fill->fillAmount(), 0.0f);
  EXPECT_EQ(w.zone.sign->transform()->localScale(), Vector3::One());  // grows only on a later entry
  w.Frames(30);
  ASSERT_TRUE(w.Bought());
  EXPECT_EQ(Money(), 1);
  EXPECT_EQ(w.money->GetText(), "1$");
  EXPECT_EQ(log.Count("animm"), 1);
  EXPECT_EQ(w.zone.target->GetComponent<MeshRenderer>()->sharedMaterial, w.yeni->LadderMaterial);
  EXPECT_TRUE(w.zone.target->GetComponent<BoxCollider>()->enabled());
}

// Looks a zone up backwards, from the thing being sold. The target and its group outlive the
// purchase, so the lookup still yields the group, but the holder and trigger come back null and
// callers have to check for that.
TEST(BuyZone, FoundFromItsTargetUntilThePurchaseDestroysTheTrigger) {
  LadderZoneWorld w(100);
  const BuyZone open = BuyZone::OfTarget(w.zone.target);
  EXPECT_EQ(open.group, w.zone.group->transform());
  EXPECT_EQ(open.holder, w.zone.holder->transform());
  EXPECT_EQ(open.trigger, w.zone.trigger->transform());
  EXPECT_EQ(open.priceLabel(), w.zone.price);

  w.Frames(40);
  ASSERT_TRUE(w.Bought());
  const BuyZone bought = BuyZone::OfTarget(w.zone.target);
  EXPECT_EQ(bought.group, w.zone.group->transform());
  EXPECT_EQ(bought.holder, nullptr);
  EXPECT_EQ(bought.trigger, nullptr);

  // Neither null nor the root of the zone's hierarchy is a target; both give a BuyZone with empty
  // parts rather than a crash.
  for (GameObject* outside : {static_cast<GameObject*>(nullptr), w.zone.group->transform()->root()->gameObject()}) {
    const BuyZone none = BuyZone::OfTarget(outside);
    EXPECT_EQ(none.group, nullptr);
    EXPECT_EQ(none.trigger, nullptr);
  }
}

// The highlight and the fill are separate reactions: the touch holds back the fill only, so the
// sign can be seen growing to 1.15 and shrinking back to 1 with no money spent.
TEST(BuyZone, AffordableEntryHighlightsTheSignAndLeavingShrinksIt) {
  LogCapture log;
  LadderZoneWorld w(100);
  w.Touch();  // hold a touch so that no fill starts
  w.Frames(15);
  EXPECT_EQ(log.Count("TRRRRRRRR"), 1);
  EXPECT_NEAR(w.zone.sign->transform()->localScale().x, 1.15f, 1e-4f);
  w.Teleport({15, 0.02f, 0});
  w.Frames(15);
  EXPECT_NEAR(w.zone.sign->transform()->localScale().x, 1.0f, 1e-4f);
  EXPECT_EQ(w.zone.fill->fillAmount(), 0.0f);
  EXPECT_EQ(Money(), 100);
}

// Once started, a fill runs to its end whatever the body or finger does. The starting frame and
// the 25 after it make 26 x 0.02 = 0.52 s, short of 0.6; eight more make 0.68 s, past it. The new
// touch and the teleport come right after the start to show that neither cancels it.
TEST(BuyZone, HeldTouchStartsNoFillReleaseBuysSixTenthsLaterEvenAfterLeavingAndTouching) {
  LadderZoneWorld w(100);
  w.Touch();
  w.Frames(30);
  EXPECT_EQ(w.zone.fill->fillAmount(), 0.0f);
  EXPECT_FALSE(w.Bought());

  w.Untouch();
  w.Frames(1);  // this step starts the fill
  w.Touch();
  w.Teleport({15, 0.02f, 0});
  w.Frames(25);  // 0.52 s
  EXPECT_FALSE(w.Bought());
  EXPECT_GT(w.zone.fill->fillAmount(), 0.8f);
  w.Frames(8);  // 0.68 s
  EXPECT_TRUE(w.Bought());
  EXPECT_EQ(Money(), 50);
}

TEST(BuyZone, FillsCompletingInOneFrameChargeOnce) {
  LogCapture log;
  // With a 0.02 s physics step, a 0.05 s frame holds 2.5 steps on average, so several fills are
  // under way and can end in the same frame. Only the first may charge: 100 - 50 = 50, where a
  // second charge would leave 0.
  LadderZoneWorld w(100, 0.05);  // two or three physics steps each frame, each starting a fill
  w.Frames(30);
  EXPECT_TRUE(w.Bought());
  EXPECT_EQ(Money(), 50);
  EXPECT_EQ(log.Count("animm"), 1);
}

// The fill outlives the holder it was started for, so its completion has to notice that the holder
// is gone before it charges or changes the target. The 60 frames are 1.2 s, twice the fill time.
TEST(BuyZone, FillCompletingAfterTheHolderWasDestroyedDoesNothing) {
  LogCapture log;
  LadderZoneWorld w(100);
  w.Frames(5);
  ASSERT_GT(w.zone.fill->fillAmount(), 0.0f);
  // A Ref rather than the bare pointer, so that the test can tell whether the target went down
  // with the holder before reading its material.
  Ref<GameObject> target = w.zone.target;
  auto ghost = w.zone.target->GetComponent<MeshRenderer>()->sharedMaterial;
  Destroy(w.zone.holder);
  w.Frames(60);
  EXPECT_EQ(Money(), 100);
  EXPECT_FALSE(log.Contains("animm"));
  ASSERT_TRUE(target.IsAlive());
  EXPECT_EQ(target->GetComponent<MeshRenderer>()->sharedMaterial, ghost);
}

// Money is compared when a fill starts and taken when it ends, with no second comparison. Both
// zones see 100, enough for 50 and for 80, and both then charge, which leaves -30.
TEST(BuyZone, TwoZonesStartedOnTheSameMoneyTakeItBelowZero) {
  PlayerWorld w;
  PlayerPrefs::SetInt(keys::TotalMoney, 100);
  w.Ground();
  w.Hud();
  ZoneParts ladder = ZoneParts::Of(w.Prefab("prefabs/LadderZone.json", {0, 0, 0}));
  ZoneParts bridge = ZoneParts::Of(w.Prefab("prefabs/BridgeZone.json", {0, 0, 0.5f}));
  w.Player({0, 0.02f, 0});
  w.Frames(40);
  EXPECT_FALSE(ladder.holderRef.IsAlive());
  EXPECT_FALSE(bridge.holderRef.IsAlive());
  EXPECT_EQ(Money(), 100 - 50 - 80);
}

TEST(BuyZone, PriceThatIsNoNumberDoesNothingAndIsLogged) {
  LogCapture log;
  PlayerWorld w;
  PlayerPrefs::SetInt(keys::TotalMoney, 1000);
  w.Ground();
  w.Hud();
  ZoneParts z = ZoneParts::Of(w.Prefab("prefabs/LadderZone.json", {0, 0, 0}));
  // Changed before the player exists, so the very first entry already reads the bad text. With
  // 1000 in hand, only the unreadable price can be what stops the highlight and the fill.
  z.price->SetText("50$");
  w.Player({0, 0.02f, 0});
  w.Frames(60);
  EXPECT_TRUE(z.holderRef.IsAlive());
  EXPECT_EQ(z.fill->fillAmount(), 0.0f);
  EXPECT_EQ(z.sign->transform()->localScale(), Vector3::One());
  EXPECT_EQ(Money(), 1000);
  EXPECT_TRUE(log.Contains("buy-zone price \"50$\" is not a whole number"));
}

TEST(BuyZone, BridgeGetsTheBoatMaterialAndItsGapOpens) {
  PlayerWorld w;
  PlayerPrefs::SetInt(keys::TotalMoney, 100);
  w.Ground();
  w.Hud();
  GameObject* group = w.Prefab("prefabs/BridgeZone.json", {0, 0, 0});
  ZoneParts z = ZoneParts::Of(group);
  // The gap is the group's third child, a solid collider until the purchase turns it into a
  // trigger the body can pass through. The assertion on the solid state keeps the later check from
  // passing on a gap that was open from the start.
  BoxCollider* gap = group->transform()->GetChild(2)->gameObject()->GetComponent<BoxCollider>();
  ASSERT_FALSE(gap->isTrigger);
  w.Player({0, 0.02f, 0});
  w.Frames(40);
  EXPECT_EQ(z.target->GetComponent<MeshRenderer>()->sharedMaterial, w.yeni->BoatMaterial);
  EXPECT_TRUE(gap->isTrigger);
  EXPECT_EQ(Money(), 20);
}

// Buying records the boat in TemporaryBoat, entering the water boards that boat, and the landing
// takes it over. The body is teleported between volumes set 10 apart, so each contact is met alone
// and in a chosen order.
TEST(Boat, BoardsLeavesAtTheFarShoreAndBoardsTheSameBoatAgain) {
  LogCapture log;
  PlayerWorld w;
  PlayerPrefs::SetInt(keys::TotalMoney, 100);
  w.Ground();
  w.Hud();
  GameObject* crossing = w.Prefab("prefabs/BoatZone.json", {0, 0, 0});
  GameObject* boat = crossing->transform()->GetChild(2)->gameObject();
  GameObject* water = w.Prefab("prefabs/WaterVolume.json", {10, 1, 0});
  GameObject* shore = w.Prefab("prefabs/BoatLanding.json", {20, 0, 0});
  ASSERT_TRUE(water && shore);
  w.Player({-10, 0.02f, 0});
  Transform* model = w.body->transform()->GetChild(0);

  // No boat bought yet: the water does nothing.
  w.Teleport({10, 0.02f, 0});
  // BoatStatus stays false without a recorded boat, so the water volume alone is not enough to
  // board.
  w.Frames(3);
  EXPECT_FALSE(log.Contains("bindi"));
  EXPECT_FALSE(w.yeni->BoatStatus);

  w.Teleport({0, 0.02f, 0});
  w.Frames(40);
  // This link is what the water volume relies on later. The price shows in the money: 100 - 60 =
  // 40.
  ASSERT_EQ(w.yeni->TemporaryBoat.Get(), boat);
  EXPECT_EQ(Money(), 40);
  for (int i : {0, 1}) EXPECT_TRUE(crossing->transform()->GetChild(i)->gameObject()->GetComponent<BoxCollider>()->isTrigger);
  w.Frames(30);  // the hop is over

  // The second round starts with the boat parented to the shore instead of its zone, which shows
  // that boarding works from wherever the boat was left.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    w.Teleport({10, 0.02f, 0});
    w.Frames(3);
    EXPECT_EQ(log.Count("bindi"), round);
    EXPECT_TRUE(w.yeni->BoatStatus);
    EXPECT_EQ(boat->transform()->parent(), model);
    EXPECT_EQ(model->childCount(), 2);
    // Afloat, the height is frozen as well, so gravity cannot pull the body down. Landing must
    // restore the rotation freeze alone, or the body could no longer fall or step down.
    EXPECT_EQ(w.rb->constraints, kFreezePositionY | kFreezeRotation);
    // Half a second for the boat to reach its place under the model; the parent changes at once,
    // the local pose only over time.
    w.Frames(25);
    Vector3 lp = boat->transform()->localPosition();
    EXPECT_NEAR(lp.x, -0.1f, 1e-3f);
    EXPECT_NEAR(lp.y, -0.7f, 1e-3f);
    EXPECT_NEAR(lp.z, -1.0f, 1e-3f);
    // Compared as an angle between rotations, because different Euler triples can describe the
    // same one.
    EXPECT_LT(Quaternion::Angle(boat->transform()->localRotation(), Quaternion::Euler(0, 180, 0)), 0.5f);

    w.Teleport({20, 0.02f, 0});
    w.Frames(3);
    EXPECT_EQ(log.Count("indi"), round);
    EXPECT_FALSE(w.yeni->BoatStatus);
    EXPECT_EQ(boat->transform()->parent(), shore->transform());
    EXPECT_EQ(model->childCount(), 1);
    EXPECT_EQ(w.rb->constraints, kFreezeRotation);
  }
}

// onExit names the edge on which the volume acts, and the test also uses it directly as the
// expected kinematic state after entering.
struct FreeCase {
  const char* prefab;
  bool onExit;
};

// Test listings and failure messages describe the case.
void PrintTo(const FreeCase& c, std::ostream* os) { *os << c.prefab << (c.onExit ? " on exit" : " on entry"); }

class DynamicAgain : public ::testing::TestWithParam<FreeCase> {};

// Tests both edges, forcing the body kinematic before each. UpFloors (onExit true) must leave it
// kinematic on entry and free it on leaving; Layer8Volume (false) must free it on entry and leave
// it kinematic on the way out.
TEST_P(DynamicAgain, VolumeMakesTheKinematicBodyDynamic) {
  PlayerWorld w;
  w.Ground();
  w.Hud();
  w.Prefab(GetParam().prefab, {0, 1, 0});
  w.Player({10, 0.02f, 0});
  w.Frames(2);
  w.rb->isKinematic = true;
  w.Teleport({0, 0.02f, 0});
  w.Frames(3);
  EXPECT_EQ(w.rb->isKinematic, GetParam().onExit);
  w.rb->isKinematic = true;
  w.Teleport({10, 0.02f, 0});
  w.Frames(3);
  EXPECT_EQ(w.rb->isKinematic, !GetParam().onExit);
}

INSTANTIATE_TEST_SUITE_P(Volumes, DynamicAgain,
                         ::testing::Values(FreeCase{"prefabs/TriggerBoatControl.json", false},
                                           FreeCase{"prefabs/Layer8Volume.json", false},
                                           FreeCase{"prefabs/UpFloors.json", true},
                                           FreeCase{"prefabs/WaterControlVolume.json", false}),
                         [](const auto& info) {
                           // Cuts the 8 characters of "prefabs/" and the 5 of ".json", 13 in all:
                           // "prefabs/UpFloors.json" has 21, so 8 remain, "UpFloors". The slash
                           // and dot have to go because gtest accepts only letters, digits and
                           // underscores in these names.
                           std::string n = info.param.prefab;
                           return n.substr(8, n.size() - 13);  // the file's stem
                         });

// The counterpart of the WaterControlVolume case above: the same entry by a kinematic body without
// the player's parts must change nothing. Being kinematic, the crate needs no ground to stay in
// place.
TEST(WaterControlVolume, LeavesObjectsThatAreNotThePlayerAsTheyAre) {
  PlayerWorld w;
  w.Prefab("prefabs/WaterControlVolume.json", {0, 1, 0});
  GameObject* crate = w.Make("Crate");
  crate->transform()->SetPosition({10, 1, 0});
  crate->AddComponent<BoxCollider>();
  auto* body = crate->AddComponent<Rigidbody>();
  body->isKinematic = true;
  w.Frames(2);
  crate->transform()->SetPosition({0, 1, 0});
  w.Frames(3);
  EXPECT_TRUE(body->isKinematic);
}

TEST(Finish, TriggerClearsTheAnimationStartsTheFinishSequenceAndPlaysTheEffect) {
  PlayerWorld w;
  w.Ground();
  w.Hud();
  GameObject* finish = w.Prefab("prefabs/FinishTrigger.json", {0, 1.5f, 0});
  ParticleSystem* fx = finish->transform()->GetChild(0)->gameObject()->GetComponent<ParticleSystem>();
  w.Player({10, 0.02f, 0});
  w.Frames(3);
  // Play has to be on before the joystick is held, since the controller leaves the animation alone
  // otherwise. Run must be seen true first, or its clearing by the finish would show nothing.
  w.gm->PlayButton();
  w.Hold(0, 1);
  w.Frames(5);
  ASSERT_TRUE(w.anim->GetBool("Run"));
  w.Teleport({0, 0.02f, 0});
  w.Frames(2);
  EXPECT_TRUE(w.gm->finishStarted());
  EXPECT_FALSE(GameManager::gameStatus);
  EXPECT_FALSE(w.anim->GetBool("Run"));
  EXPECT_FALSE(w.anim->GetBool("Climb"));
  EXPECT_TRUE(w.anim->GetBool("Idle"));  // the finish sequence idles the character
  w.Frames(1);
  EXPECT_EQ(w.anim->currentState(), "Idle");
  // Either sign will do: a short burst may have stopped playing while its particles are still
  // alive.
  EXPECT_TRUE(fx->isPlaying() || fx->particleCount() > 0);
  // 160 frames, enough for the finish sequence to report the level; the count also catches a
  // second report.
  w.Seconds(3.2f);
  EXPECT_EQ(CountSdkEvents(w.sdk, "level_completed"), 1);
}

// The body starts 3 above the floor volume and falls onto it once play begins. The restart must
// not count as a failure, nor send a second level_started.
TEST(RestartFloor, ReloadsTheLevelWithoutALevelFailedNotice) {
  namespace fs = std::filesystem;
  PlayerWorld w;
  w.Hud();
  w.Prefab("prefabs/RestartFloor.json", {0, -20, 0});
  w.Player({0, -17, 0});
  // The reload goes to a one-object scene in a folder of its own.
  const fs::path before = AssetsDir();
  const TempDir tmp("sb_player_reload");
  const fs::path dir = tmp.path();
  fs::create_directories(dir / "scenes");
  std::ofstream(dir / "scenes" / "Tiny.json")
      << R"({"format":"splashbreak-scene","version":1,"name":"Tiny","objects":[{"name":"Only"}]})";
  // Swapped only after the prefabs are instantiated, as the temporary folder holds nothing but the
  // tiny scene. That scene is listed twice so that build index 1 exists.
  SetAssetsDir(dir);
  SceneManager::SetBuildList({"scenes/Tiny.json", "scenes/Tiny.json"});
  w.Frames(3);
  w.gm->PlayButton();
  // The reload takes some frames, so this waits up to 200 of them (4 s). It asks the engine for
  // its current scene each time, since the player's pointers belong to the scene being replaced.
  for (int i = 0; i < 200 && w.engine.scene().buildIndex != 1; ++i) w.Frames(1);
  EXPECT_EQ(w.engine.scene().buildIndex, 1);
  EXPECT_NE(w.engine.scene().FindByName("Only"), nullptr);
  EXPECT_EQ(CountSdkEvents(w.sdk, "level_failed"), 0);
  EXPECT_EQ(CountSdkEvents(w.sdk, "level_started"), 1);
  // The assets folder and the build list are shared by the whole process, so later tests would
  // load from the wrong place without this. The checks above are EXPECTs, which let a failing test
  // still get here.
  SetAssetsDir(before);
  SceneManager::SetBuildList(SceneManager::DefaultBuildList());
}

}  // namespace
}  // namespace sb::test

namespace sb::test {
namespace {

// The way a level places the body: the prefab instance, with the scene's joystick and panels
// wired in through overrides.
TEST(PlayerPrefab, InstanceInASceneTakesTheScenesJoystickAndPanels) {
  // Not stepped at all, but its constructor registers the component types, without which the scene
  // text could not be loaded.
  PlayerWorld w;
  // An override without "object" applies to the prefab's root; one with it names a child inside
  // the instance. The refs point at ids of the scene's own objects, here declared ahead of the
  // prefab.
  const char* text = R"({
    "format": "splashbreak-scene", "version": 1, "name": "Wiring",
    "objects": [
      {"id": "joystick", "name": "Joystick", "components": [{"type": "UIRect"}, {"type": "Joystick"}]},
      {"id": "finishPanel", "name": "FinishPanel", "active": false},
      {"prefab": "prefabs/Player.json", "name": "CharacterRG", "transform": {"position": [0, 0, 0], "euler": [0, 90, 0]},
       "overrides": [
         {"component": "JoystickYeni", "field": "m_Joystick", "value": {"ref": "joystick"}},
         {"object": "Character", "component": "JoystickRotation", "field": "joystick", "value": {"ref": "joystick"}},
         {"object": "GameManager", "component": "GameManager", "field": "JoystickObject", "value": {"ref": "joystick"}},
         {"object": "GameManager", "component": "GameManager", "field": "finishUIPanel", "value": {"ref": "finishPanel"}}
       ]}
    ]})";
  SceneLoadResult r = LoadSceneText(text, "wiring.json");
  ASSERT_TRUE(r.ok()) << r.errors[0].Text();
  Scene& s = *r.scene;
  GameObject* body = s.FindByName("CharacterRG");
  ASSERT_NE(body, nullptr);
  // The scene text sets only the name, so the tag has to come from the prefab.
  EXPECT_EQ(body->tag, "CharacterRG");
  auto* yeni = body->GetComponent<JoystickYeni>();
  ASSERT_TRUE(yeni && yeni->m_Joystick);
  EXPECT_EQ(yeni->m_Joystick->gameObject()->name, "Joystick");
  Transform* character = body->transform()->GetChild(0);
  EXPECT_EQ(character->gameObject()->GetComponent<JoystickRotation>()->joystick.Get(), yeni->m_Joystick.Get());
  // No override touches this field: it checks that references inside the prefab lead to this
  // instance's own parts.
  EXPECT_EQ(yeni->CharacterAnim.Get(), character->gameObject()->GetComponent<Animator>());
  auto* gm = body->transform()->GetChild(1)->gameObject()->GetComponent<GameManager>();
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(yeni->GameManagerObject.Get(), gm->gameObject());
  EXPECT_EQ(gm->CharacterAnim.Get(), yeni->CharacterAnim.Get());
  EXPECT_EQ(gm->finishUIPanel->name, "FinishPanel");
  ASSERT_NE(body->GetComponent<Rigidbody>(), nullptr);
  EXPECT_NE(body->GetComponent<CapsuleCollider>(), nullptr);
}

}  // namespace
}  // namespace sb::test
