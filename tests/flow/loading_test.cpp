// Boot, reloads and the scene-changing buttons, against the real boot and gameplay scenes.
#include "tests/flow/flow_fixture.h"

#include "game/game_entry.h"

#include "platform/render/material.h"
#include "platform/render/render_components.h"
#include "platform/scene/resources.h"
#include "platform/scene/scene_manager.h"

namespace sb::test {
namespace {

// Records, as the old scene goes away, which scene it was and the overlay's alpha then.
class UnloadProbe final : public EngineSystem {
 public:
  // One record for each scene that went away while the probe was registered.
  struct Unload {
    int buildIndex;
    int64_t frame;
    float overlayAlpha;  // -1 when the scene had no such overlay
  };
  // Set by the test before the load it watches, because the boot and gameplay scenes name their
  // overlays differently.
  std::string overlayName;
  // Oldest first. Loads made during a test's setup are recorded too, so tests clear the list
  // before the step they measure.
  std::vector<Unload> unloads;
  // Reads the overlay while the old scene's objects can still be visited; after the change there
  // would be nothing left to measure. If several objects share the name, the last one visited that
  // has an Image decides the alpha.
  void SceneUnloading(Scene& old) override {
    float alpha = -1;
    old.ForEachObject([&](GameObject& o) {
      if (o.name == overlayName)
        if (Image* i = o.GetComponent<Image>()) alpha = i->alpha();
    });
    unloads.push_back({old.buildIndex, Engine::Get().frameCount(), alpha});
  }
};

// Runs real scenes with the probe listening, so a test can check both the scene that arrives and
// the state in which the previous one left.
class SceneFlowTest : public FlowTest {
 protected:
  SceneFlowTest() {
    // The gameplay scene holds the whole level: every module's components.
    RegisterGameComponents();
    engine.AddSystem(&probe);
  }
  // The probe is a member of this class and is destroyed before the base fixture's members, so the
  // engine must let go of it here.
  ~SceneFlowTest() override { engine.RemoveSystem(&probe); }

  // Looks the object up in the current scene at each call, so it stays valid across reloads where
  // a kept pointer would not. The qualified call is needed because this method hides the free
  // function of the same name.
  std::string TextOf(std::string_view objectName) { return test::TextOf(engine.scene().FindByName(objectName)); }

  UnloadProbe probe;
};

TEST_F(SceneFlowTest, BootInitialisesTheSdkThenLoadsTheGameplaySceneWhateverTheStoredLevel) {
  // Here -1 means that no level is stored at all, which must behave like a stored 0.
  for (int stored : {-1, 0, 4}) {
    SCOPED_TRACE(stored);
    PlayerPrefs::DeleteAll();
    if (stored >= 0) PlayerPrefs::SetInt(keys::CurrentLevel, stored);
    probe.unloads.clear();
    probe.overlayName = "Overlay";
    // The event list keeps growing over the rounds, so this round's first event is found by its
    // index from here.
    const size_t before = sdk.events().size();
    ASSERT_TRUE(SceneManager::LoadScene(0));
    engine.RunFrame();
    ASSERT_EQ(engine.scene().buildIndex, 0);
    ASSERT_TRUE(RunUntilScene(1));
    // Listener first, then initialise: the ready report reached Loading and the load followed.
    ASSERT_GE(sdk.events().size(), before + 1);
    EXPECT_NE(sdk.events()[before].find("sdk_initialised"), std::string::npos);
    ASSERT_FALSE(probe.unloads.empty());
    // From the second round on, loading the boot scene first unloads the previous round's gameplay
    // scene, so the boot scene's record is the last one, not the first.
    const UnloadProbe::Unload& boot = probe.unloads.back();
    EXPECT_EQ(boot.buildIndex, 0);
    // The fade began in the frame the load was asked for.
    EXPECT_GT(boot.overlayAlpha, 0.0f);
    EXPECT_LT(boot.overlayAlpha, 1.0f);
    // The stored level counts from zero and the label from one: nothing stored and 0 both show
    // LEVEL 1, and 4 shows LEVEL 5.
    EXPECT_EQ(TextOf("LevelText"), "LEVEL " + std::to_string(std::max(stored, 0) + 1));
  }
}

TEST_F(SceneFlowTest, BootStaysWhenTheSdkNeverReportsReady) {
  engine.RemoveSystem(&sdk);  // no frames reach it, so it never reports
  ASSERT_TRUE(SceneManager::LoadScene(0));
  engine.RunFrames(120);
  EXPECT_EQ(engine.scene().buildIndex, 0);
  // Undoes the removal above, so the fixture is torn down with the same systems it was set up
  // with.
  engine.AddSystem(&sdk);
}

TEST_F(SceneFlowTest, GameplaySceneHoldsOneWiredLevelControllerOnAnObjectOfItsOwn) {
  ASSERT_TRUE(SceneManager::LoadScene(1));
  ASSERT_TRUE(RunUntilScene(1));
  GameManager* gm = SceneGameManager();
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(gm->gameObject()->components().size(), 2u);  // its transform and itself
  EXPECT_TRUE(gm->JoystickObject && gm->BackButton && gm->UIPanel && gm->finishUIPanel && gm->VibrationPanel &&
              gm->LevelProgressText && gm->LoadingPanel && gm->CheatLevel && gm->LevelBar);
  EXPECT_TRUE(gm->TotalMoneyText);
  EXPECT_EQ(gm->TotalMoneyText->gameObject()->name, "Money");
  EXPECT_TRUE(gm->FinishObject);
  EXPECT_EQ(TextOf("Money"), "0$");
  EXPECT_EQ(gm->VibrationPanel->transform()->childCount(), 2);
  EXPECT_EQ(engine.scene().FindByName("DevMenu"), nullptr);  // hidden without --dev
}

TEST_F(SceneFlowTest, LoadWithAnyIndexReloadsTheGameplaySceneBehindTheOverlayAndKeepsTheStore) {
  // None of these is the gameplay scene's own index, 1, yet each call must end there: the argument
  // does not choose the scene.
  for (int index : {0, 7, -3}) {
    SCOPED_TRACE(index);
    PlayerPrefs::SetInt(keys::TotalMoney, 135);
    PlayerPrefs::SetInt(keys::FirstValueOnceControl, 2);  // a store the level's first start has written
    PlayerPrefs::SetString(keys::LengthText, "60$");
    PlayerPrefs::SetInt(keys::Vibration, 1);
    ASSERT_TRUE(SceneManager::LoadScene(1));
    ASSERT_TRUE(RunUntilScene(1));
    // From the second round on, the scene being replaced has index 1 as well, so the index alone
    // cannot tell old from new. These frames let the load finish before the controller is fetched
    // and the probe cleared.
    engine.RunFrames(2);
    GameManager* gm = SceneGameManager();
    ASSERT_NE(gm, nullptr);
    probe.unloads.clear();
    probe.overlayName = "LoadingImage";
    gm->Load(index);
    // Checked before a frame runs: the panel must be up as soon as Load returns, since it covers
    // the change of scene.
    EXPECT_TRUE(gm->LoadingPanel->activeSelf());
    engine.RunFrames(5);
    // Exactly one unload means that the five frames held a single reload, not a repeated one.
    ASSERT_EQ(probe.unloads.size(), 1u);
    EXPECT_EQ(probe.unloads[0].buildIndex, 1);
    EXPECT_GT(probe.unloads[0].overlayAlpha, 0.0f);
    EXPECT_EQ(engine.scene().buildIndex, 1);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 135);
    EXPECT_EQ(PlayerPrefs::GetString(keys::LengthText), "60$");
    EXPECT_EQ(TextOf("Money"), "135$");
  }
}

TEST_F(SceneFlowTest, RestartSendsLevelFailedThenReloadsWithTheStoreUntouched) {
  PlayerPrefs::SetInt(keys::CurrentLevel, 3);
  PlayerPrefs::SetInt(keys::TotalMoney, 50);
  ASSERT_TRUE(SceneManager::LoadScene(1));
  ASSERT_TRUE(RunUntilScene(1));
  GameManager* gm = SceneGameManager();
  gm->PlayButton();
  gm->RestartButton();
  // The stored level 3 is reported as level 4. The count is taken before a frame runs, so the
  // event must be sent by the button call itself and not by the reload.
  EXPECT_EQ(CountEvents(sdk, "level_failed", 4), 1);
  probe.unloads.clear();
  engine.RunFrames(5);
  EXPECT_EQ(probe.unloads.size(), 1u);
  EXPECT_EQ(engine.scene().buildIndex, 1);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 50);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::CurrentLevel), 3);
  EXPECT_FALSE(GameManager::gameStatus);  // the new scene waits for the play button
}

TEST_F(SceneFlowTest, NextLevelFromTheFirstLevelKeepsOnlyThreeKeysAndShowsLevelTwo) {
  PlayerPrefs::SetInt(keys::TotalMoney, 900);
  PlayerPrefs::SetInt(keys::Vibration, 1);
  PlayerPrefs::SetInt(keys::SavedSkin, 2);
  PlayerPrefs::SetInt(keys::LengthLevel, 3);
  PlayerPrefs::SetFloat(keys::SpeedValue, 4.5f);
  PlayerPrefs::SetInt(keys::UnlockedLevelControl, 1);
  ASSERT_TRUE(SceneManager::LoadScene(1));
  ASSERT_TRUE(RunUntilScene(1));
  GameManager* gm = SceneGameManager();
  auto hose = std::make_shared<Material>();
  // Both parts differ from 1, so the check below can tell that only y is reset: (3, 7.5) becomes
  // (3, 1).
  hose->mainTextureScale = Vector2(3.0f, 7.5f);
  // The empty second slot makes sure that going through the skins copes with a null material.
  gm->Skins = {hose, nullptr};
  gm->NextLevel();
  EXPECT_EQ(hose->mainTextureScale, Vector2(3.0f, 1.0f));  // runs after the load request
  // The store as the next scene finds it (its economy then writes its own first-run defaults).
  EXPECT_EQ(PlayerPrefs::GetInt(keys::CurrentLevel), 1);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 0);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::UnlockedLevelControl), 0);
  for (std::string_view k : {keys::Vibration, keys::SavedSkin, keys::LengthLevel}) EXPECT_EQ(PlayerPrefs::GetInt(k), 0) << k;
  EXPECT_EQ(PlayerPrefs::GetFloat(keys::SpeedValue), 0.0f);
  // The checks so far read the store straight after the call; those below repeat the main ones
  // once the new scene has started and could have written to it.
  engine.RunFrames(2);
  EXPECT_EQ(engine.scene().buildIndex, 1);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::CurrentLevel), 1);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 0);
  EXPECT_EQ(TextOf("LevelText"), "LEVEL 2");
  EXPECT_EQ(TextOf("Money"), "0$");
}

// A stored 9 is the tenth level, the last one, so the game goes back to scene 0 instead of storing
// 10.
TEST_F(SceneFlowTest, NextLevelAfterTheTenthLevelEmptiesTheStoreAndBootsAgainAtLevelOne) {
  PlayerPrefs::SetInt(keys::CurrentLevel, 9);
  PlayerPrefs::SetInt(keys::TotalMoney, 4000);
  PlayerPrefs::SetString(keys::TankText, "500$");
  ASSERT_TRUE(SceneManager::LoadScene(1));
  ASSERT_TRUE(RunUntilScene(1));
  EXPECT_EQ(TextOf("LevelText"), "LEVEL 10");
  SceneGameManager()->NextLevel();
  // Just one frame, to catch the boot scene while it is current; it moves on to the gameplay scene
  // once the SDK reports ready.
  engine.RunFrames(1);
  EXPECT_EQ(engine.scene().buildIndex, 0);
  // Each key is read as an int, a float and a string, so a leftover value is found whatever type
  // it was stored with.
  for (const keys::KeyInfo& k : keys::kAll) {
    EXPECT_EQ(PlayerPrefs::GetInt(k.name), 0) << k.name;
    EXPECT_EQ(PlayerPrefs::GetFloat(k.name), 0.0f) << k.name;
    EXPECT_EQ(PlayerPrefs::GetString(k.name), "") << k.name;
  }
  ASSERT_TRUE(RunUntilScene(1));
  EXPECT_EQ(TextOf("LevelText"), "LEVEL 1");
  EXPECT_EQ(TextOf("Money"), "0$");
}

// The typed number is used as the scene index as it stands, while the stored level is one less:
// "3" loads scene 3 and stores 2, which the label shows as LEVEL 3.
TEST_F(SceneFlowTest, SelectLevelThreeStoresTwoAndLoadsSceneThree) {
  ASSERT_TRUE(SceneManager::LoadScene(1));
  ASSERT_TRUE(RunUntilScene(1));
  GameManager* gm = SceneGameManager();
  gm->CheatLevel->SetText("3");
  gm->SelectLevel();
  engine.RunFrames(2);
  EXPECT_EQ(engine.scene().buildIndex, 3);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::CurrentLevel), 2);
  EXPECT_EQ(TextOf("LevelText"), "LEVEL 3");
}

TEST_F(SceneFlowTest, SelectLevelWithTextThatIsNoSceneNumberChangesNothing) {
  // Covers plain words, empty and blank text, trailing letters, a lone sign, and numbers out of
  // range. Zero is refused too, although scene 0 exists: it is the boot scene, not a level.
  for (const char* typed : {"abc", "", "3x", " ", "99", "-1", "+", "0", "-0"}) {
    SCOPED_TRACE(typed);
    PlayerPrefs::SetInt(keys::CurrentLevel, 4);
    ASSERT_TRUE(SceneManager::LoadScene(1));
    ASSERT_TRUE(RunUntilScene(1));
    GameManager* gm = SceneGameManager();
    probe.unloads.clear();
    // Created after the scene has loaded, so lines logged by the load cannot pass for the reason
    // of the refusal.
    LogCapture log;
    gm->CheatLevel->SetText(typed);
    gm->SelectLevel();
    engine.RunFrames(2);
    EXPECT_TRUE(probe.unloads.empty());
    // The same controller object is still there, so the level was neither left nor reloaded.
    EXPECT_EQ(SceneGameManager(), gm);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::CurrentLevel), 4);
    EXPECT_FALSE(log.Lines().empty());  // the reason is in the log
  }
}

TEST_F(SceneFlowTest, ResetAllEmptiesTheStoreAndLoadsTheBootScene) {
  PlayerPrefs::SetInt(keys::CurrentLevel, 5);
  PlayerPrefs::SetInt(keys::TotalMoney, 77);
  ASSERT_TRUE(SceneManager::LoadScene(1));
  ASSERT_TRUE(RunUntilScene(1));
  SceneGameManager()->ResetAll();
  // One frame carries out the requested load, and the store is then read with the boot scene in
  // place, so that scene must not have written these two keys again.
  engine.RunFrames(1);
  EXPECT_EQ(engine.scene().buildIndex, 0);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::CurrentLevel), 0);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 0);
}

}  // namespace
}  // namespace sb::test
