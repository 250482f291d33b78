// The level controller against a shell built in code: set-up, play, bar ticks, the finish check
// and sequence, and the buttons that do not change the scene.
#include "tests/flow/flow_fixture.h"

#include <climits>

#include "platform/anim/animator.h"
#include "platform/core/tween.h"

namespace sb::test {
namespace {

// With nothing in the in-memory store, set-up falls back to zeros. The stored level counts from
// zero, so 0 is captioned LEVEL 1, and a stored vibration of 0 means on, which shows child 0 and
// hides child 1.
TEST_F(FlowTest, FreshInstallShowsLevelOneNoMoneyHapticsOnAndWaits) {
  BuildShell();
  engine.RunFrames(5);
  EXPECT_EQ(captionText->text, "LEVEL 1");
  EXPECT_EQ(moneyText->text, "0$");
  EXPECT_TRUE(ChildActive(vibration, 0));
  EXPECT_FALSE(ChildActive(vibration, 1));
  EXPECT_FALSE(GameManager::gameStatus);
  EXPECT_EQ(gm->status(), GameManager::Status::Waiting);
  EXPECT_EQ(CountEvents(sdk, "level_started"), 0);
}

// One row of stored values and what the shell must show for them. The level is the zero-based
// stored one, so 4 goes with the caption LEVEL 5, and the two flags are the expected active states
// of the panel's children 0 and 1.
struct StoredCase {
  int level, money, vibration;
  const char* caption;
  const char* label;
  bool onIcon, offIcon;
};

TEST_F(FlowTest, SetUpReadsTheStoreIntoCaptionMoneyAndIcons) {
  const StoredCase cases[] = {
      {4, 135, 1, "LEVEL 5", "135$", false, true},
      {0, -20, 0, "LEVEL 1", "-20$", true, false},
      // A value other than 0 or 1 leaves the icons as the scene has them (both on here).
      {9, 7, 5, "LEVEL 10", "7$", true, true},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.caption);
    // Scene and store are both emptied so that no controller, label or value of the previous row
    // is read by the next. The fixture's pointers refer to destroyed objects until BuildShell
    // assigns them again.
    engine.scene().DestroyAll();
    PlayerPrefs::DeleteAll();
    // The values have to be stored before the first frame, because that is when the controller
    // reads them.
    PlayerPrefs::SetInt(keys::CurrentLevel, c.level);
    PlayerPrefs::SetInt(keys::TotalMoney, c.money);
    PlayerPrefs::SetInt(keys::Vibration, c.vibration);
    BuildShell();
    engine.RunFrames(1);
    EXPECT_EQ(captionText->text, c.caption);
    EXPECT_EQ(moneyText->text, c.label);
    EXPECT_EQ(ChildActive(vibration, 0), c.onIcon);
    EXPECT_EQ(ChildActive(vibration, 1), c.offIcon);
    EXPECT_EQ(gm->CurrentLevel, c.level + 1);
  }
}

// Stored extremes stay extremes: the next level after the largest and the pay on top of the most
// money saturate instead of wrapping round to the smallest int (undefined behaviour besides).
TEST_F(FlowTest, StoredExtremesSaturateInsteadOfWrapping) {
  PlayerPrefs::SetInt(keys::CurrentLevel, INT_MAX);
  // Starting 20 below the limit makes the second payment cross it: the first leaves 5 to go and
  // the next 15 would overshoot by 10. The remaining frames show that money stays at the limit.
  PlayerPrefs::SetInt(keys::TotalMoney, keys::kMoneyLimit - 20);
  BuildShell();
  levelBar->SetFillAmount(0.98f);
  engine.RunFrames(1);
  EXPECT_EQ(gm->CurrentLevel, INT_MAX);
  EXPECT_EQ(captionText->text, "LEVEL 2147483647");
  gm->PlayButton();
  engine.RunFrames(5);  // pays 15 a frame
  // Money stops at the top of the range the store reads back for it.
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), keys::kMoneyLimit);
  EXPECT_EQ(moneyText->text, "1000000000$");
  gm->NextLevel();
  EXPECT_EQ(PlayerPrefs::GetInt(keys::CurrentLevel), INT_MAX);
}

// One breakable is a root and the other a child, so the search by tag has to reach nested objects.
// The child's own flag is checked, which hiding its parent would not change.
TEST_F(FlowTest, SetUpDeactivatesEveryBreakable) {
  GameObject* a = Make("Crate");
  a->tag = "Breakable";
  GameObject* parent = Make("Yard");
  GameObject* b = Make("Fence", parent);
  b->tag = "Breakable";
  GameObject* other = Make("Tree");
  BuildShell();
  engine.RunFrames(1);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  EXPECT_TRUE(other->activeSelf());
}

// The effects are checked straight after the call, with no frame in between, so they must happen
// inside PlayButton itself. Stored level 2 is reported as level 3.
TEST_F(FlowTest, PlayButtonStartsPlayAndSendsLevelStartedWithTheOneBasedLevel) {
  PlayerPrefs::SetInt(keys::CurrentLevel, 2);
  BuildShell();
  engine.RunFrames(2);
  gm->PlayButton();
  EXPECT_TRUE(GameManager::gameStatus);
  EXPECT_TRUE(joystick->activeSelf());
  EXPECT_TRUE(back->activeSelf());
  EXPECT_FALSE(ChildActive(uiPanel, 0));
  EXPECT_EQ(CountEvents(sdk, "level_started", 3), 1);
  EXPECT_EQ(gm->status(), GameManager::Status::Playing);
}

// The mark starts at 1.0 and drops with each payment until it is below the bar's 0.98. Fourteen
// payments of 15 make the 210 checked at the end. A drop of 0.0015 a tick fits this: 13 ticks
// leave 0.9805, still above the bar, and 14 leave 0.979.
TEST_F(FlowTest, BarStandingAtPointNineEightPaysFourteenTicksThenStops) {
  BuildShell();
  levelBar->SetFillAmount(0.98f);
  engine.RunFrames(1);
  gm->PlayButton();
  std::vector<int> paid;
  // Money is compared frame by frame, so a double payment in one frame cannot hide behind a
  // correct total.
  int before = PlayerPrefs::GetInt(keys::TotalMoney);
  for (int frame = 0; frame < 20; ++frame) {
    engine.RunFrame();
    int now = PlayerPrefs::GetInt(keys::TotalMoney);
    paid.push_back(now - before);
    before = now;
  }
  for (int i = 0; i < 14; ++i) EXPECT_EQ(paid[i], 15) << "frame " << i;
  for (int i = 14; i < 20; ++i) EXPECT_EQ(paid[i], 0) << "frame " << i;
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 210);
  EXPECT_EQ(moneyText->text, "210$");
  EXPECT_LT(gm->controlNumber, 0.98f);
}

// Each half blocks payment for one reason alone: first the bar is near the mark but play has not
// begun, then play runs but the bar is 0.5 below. The mark staying at 1.0 shows that neither half
// used up a tick.
TEST_F(FlowTest, NoTicksBeforePlayOrWhenTheBarIsFarBelowTheMark) {
  BuildShell();
  levelBar->SetFillAmount(0.99f);
  engine.RunFrames(10);  // not playing yet
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 0);
  gm->PlayButton();
  levelBar->SetFillAmount(0.5f);  // more than 0.03 below the mark
  engine.RunFrames(10);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 0);
  EXPECT_FLOAT_EQ(gm->controlNumber, 1.0f);
}

TEST_F(FlowTest, TickWhileTheLabelIsEnlargedPaysButStartsNoSecondPulse) {
  BuildShell();
  engine.RunFrames(1);
  gm->PlayButton();
  Transform* label = moneyText->transform();
  int pulses = 0;
  float fill = 1.0f;
  float biggest = 1.0f;
  for (int frame = 0; frame < 40; ++frame) {
    // The bar sinks a little every frame so that it keeps just ahead of the falling mark and each
    // frame pays.
    fill -= 0.0015f;
    levelBar->SetFillAmount(fill);
    // Sampled before the frame runs, because the frame itself may start the pulse. A pulse is
    // counted only when a resting label gains a tween, so one already under way is not counted
    // again.
    const bool restingBefore = label->localScale().x == 1.0f;
    const int money = PlayerPrefs::GetInt(keys::TotalMoney);
    engine.RunFrame();
    EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), money + 15) << "frame " << frame;
    EXPECT_LE(tween::CountOf(label), 1) << "frame " << frame;
    if (restingBefore && tween::CountOf(label) == 1) ++pulses;
    biggest = std::max(biggest, label->localScale().x);
  }
  // Each pulse grows and shrinks back within 0.1 s (6 frames), so 40 paying frames hold several
  // pulses but far fewer than 40.
  EXPECT_GE(pulses, 4);
  // Forty frames at about six a pulse give six or seven; the bounds leave room for frames between
  // pulses.
  EXPECT_LE(pulses, 10);
  EXPECT_NEAR(biggest, 1.2f, 0.02f);
}

// At 60 frames a second the wait is 180 frames. The finish is noticed somewhere within the 7
// frames, so after 170 more at most 177 have passed, and after another 15 at least 185 have.
TEST_F(FlowTest, FinishConditionStopsPlayThenCompletesOnceAfterThreeSeconds) {
  BuildShell(6);
  engine.RunFrames(1);
  gm->PlayButton();
  engine.RunFrames(30);
  EXPECT_TRUE(GameManager::gameStatus);  // 6 pieces left: not finished
  DemolishUntil(2);
  engine.RunFrames(7);  // the next 0.1 s check sees it
  EXPECT_FALSE(GameManager::gameStatus);
  EXPECT_FALSE(joystick->activeSelf());
  EXPECT_EQ(gm->status(), GameManager::Status::Finished);
  EXPECT_FALSE(finishPanel->activeSelf());
  engine.RunFrames(170);  // under 3 s since the start of the sequence
  EXPECT_FALSE(finishPanel->activeSelf());
  EXPECT_EQ(CountEvents(sdk, "level_completed"), 0);
  engine.RunFrames(15);
  EXPECT_TRUE(finishPanel->activeSelf());
  EXPECT_EQ(CountEvents(sdk, "level_completed", 1), 1);
  // The condition keeps holding and the check keeps running: still one notice per level.
  gm->LevelFinish();
  // Long enough for a second three-second sequence to end, so a repeated notice would show up in
  // the count.
  engine.RunFrames(400);
  EXPECT_EQ(CountEvents(sdk, "level_completed"), 1);
}

// The counter goes up once per finish check, which makes it a measure of how often the check runs.
// Layout -1 has no finish object and -2 has one without a piece container; neither may count as
// zero pieces left.
TEST_F(FlowTest, FinishCheckCountsEveryTenthOfASecondAndNeverFiresWithoutAContainer) {
  for (int layout : {-1, -2}) {
    SCOPED_TRACE(layout);
    engine.scene().DestroyAll();
    BuildShell(layout);
    // The counter is static and outlives the destroyed scene, so each layout has to start it from
    // zero.
    GameManager::VibrationCounter = 0;
    engine.RunFrames(1);
    gm->PlayButton();
    engine.RunFrames(60);  // one more second: checks at 0, 0.1, ... 1.0
    // A range, because rounding in the summed frame times can put the check due at 1.0 s on either
    // side of the last frame.
    EXPECT_GE(GameManager::VibrationCounter, 10);
    EXPECT_LE(GameManager::VibrationCounter, 11);
    EXPECT_TRUE(GameManager::gameStatus);
    EXPECT_FALSE(gm->finishStarted());
  }
}

TEST_F(FlowTest, LevelFinishWorksWithoutAFinishObjectAndIdlesTheCharacter) {
  BuildShell(-1);
  GameObject* character = Make("Character", nullptr, /*active=*/false);
  Animator* anim = character->AddComponent<Animator>();
  anim->boolParameters = {"Idle", "Run"};  // read when it wakes
  character->SetActive(true);
  gm->CharacterAnim = anim;
  engine.RunFrames(1);
  gm->PlayButton();
  anim->SetBool("Run", true);
  // Called directly, since without a finish object the periodic check never starts the sequence.
  gm->LevelFinish();
  EXPECT_FALSE(GameManager::gameStatus);
  EXPECT_TRUE(anim->GetBool("Idle"));
  engine.RunFrames(200);
  EXPECT_TRUE(finishPanel->activeSelf());
  EXPECT_EQ(CountEvents(sdk, "level_completed"), 1);
}

// The panel is a separate object that outlives the controller, so it can still be inspected after
// 200 frames, past the three-second wait. The controller pointer must not be used once it is
// destroyed.
TEST_F(FlowTest, FinishSequenceDiesWithItsObject) {
  BuildShell(-1);
  engine.RunFrames(1);
  gm->PlayButton();
  gm->LevelFinish();
  Destroy(gm->gameObject());
  engine.RunFrames(200);
  EXPECT_FALSE(finishPanel->activeSelf());
  EXPECT_EQ(CountEvents(sdk, "level_completed"), 0);
}

// The stored value is inverted from what one might expect: 1 is off and 0 is on. Each call must
// change the store and both icons together.
TEST_F(FlowTest, VibrationToggledTwiceReturnsToOnWithTheIconsFollowing) {
  BuildShell();
  engine.RunFrames(1);
  gm->VibrationControl();
  EXPECT_EQ(PlayerPrefs::GetInt(keys::Vibration), 1);
  EXPECT_FALSE(ChildActive(vibration, 0));
  EXPECT_TRUE(ChildActive(vibration, 1));
  gm->VibrationControl();
  EXPECT_EQ(PlayerPrefs::GetInt(keys::Vibration), 0);
  EXPECT_TRUE(ChildActive(vibration, 0));
  EXPECT_FALSE(ChildActive(vibration, 1));
}

TEST_F(FlowTest, SkinsPanelTogglesAndSettingsChangesNothing) {
  BuildShell();
  GameObject* skins = Make("SkinsPanel", nullptr, false);
  gm->SkinsPanel = skins;
  PlayerPrefs::SetInt(keys::TotalMoney, 40);
  engine.RunFrames(1);
  gm->OpenCloseSkinsPanel();
  EXPECT_TRUE(skins->activeSelf());
  gm->OpenCloseSkinsPanel();
  EXPECT_FALSE(skins->activeSelf());

  // The active flags are recorded in the scene's visiting order, so the two lists match only if no
  // object was added, removed or switched.
  int objects = engine.scene().ObjectCount();
  std::vector<bool> active;
  engine.scene().ForEachObject([&](GameObject& o) { active.push_back(o.activeSelf()); });
  gm->SettingsButton();
  engine.RunFrames(2);
  std::vector<bool> after;
  engine.scene().ForEachObject([&](GameObject& o) { after.push_back(o.activeSelf()); });
  EXPECT_EQ(engine.scene().ObjectCount(), objects);
  EXPECT_EQ(after, active);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 40);
  EXPECT_FALSE(GameManager::gameStatus);
}

// Operations are found by their text name, so renaming a method without its registration breaks
// the callers that use the string.
TEST_F(FlowTest, ButtonOperationsAreCallableByTheirNames) {
  BuildShell();
  engine.RunFrames(1);
  EXPECT_TRUE(gm->Call("PlayButton"));
  EXPECT_TRUE(GameManager::gameStatus);
  EXPECT_TRUE(gm->Call("VibrationControl"));
  EXPECT_EQ(PlayerPrefs::GetInt(keys::Vibration), 1);
  EXPECT_TRUE(gm->Call("LevelFinish"));
  EXPECT_FALSE(GameManager::gameStatus);
  const ComponentType* type = ComponentRegistry::Get().Find("GameManager");
  ASSERT_NE(type, nullptr);
  // These are only looked up, not run.
  for (const char* op : {"RestartButton", "NextLevel", "SelectLevel", "ResetAll", "OpenCloseSkinsPanel",
                         "SettingsButton", "Load"})
    EXPECT_NE(type->FindOperation(op), nullptr) << op;
}

}  // namespace
}  // namespace sb::test
