// The water tank's drain step and the gift countdown.
#include "economy/repeating_call.h"
#include "platform/core/tween.h"
#include "tests/economy/economy_fixture.h"

namespace sb::test {
namespace {

// These tests drive the tank through TankDecrease(), called directly for exact step counts or by a
// RepeatingCall, and the gift countdown by running frames. The water level lives in two places,
// the gauge and UpgradeManager::TankAmount, and draining also depends on GameManager::gameStatus.
// The scene must be built and run for one frame before a test sets these, since start-up applies
// the stored level.
class TankTest : public EconomyTest {
 protected:
  // Builds, starts, and sets the tank to `fill` with play running.
  void StartPlaying(float fill) {
    Build();
    engine.RunFrames(1);
    gauge->SetFillAmount(fill);
    UpgradeManager::TankAmount = fill;
    GameManager::gameStatus = true;
  }
  // All four signs must hold together: panel shown, play stopped, joystick hidden and player
  // disabled. A half-finished ending does not count as dry.
  bool Dry() const {
    return outOfTank->activeSelf() && !GameManager::gameStatus && !joystick->activeSelf() && !player->enabled();
  }
};

// A starting level with the steps on which the warning and the end are due. From 0.25, 50 steps of
// 0.003 bring the level to about 0.1, so step 51 warns; 84 steps take it past zero, and step 85
// finds the gauge empty.
struct DrainCase {
  float start;
  int warningStep;
  int dryStep;
};

TEST_F(TankTest, DrainWarnsAndRunsDryOnTheStepsSinglePrecisionGives) {
  for (const DrainCase& c : {DrainCase{0.25f, 51, 85}, DrainCase{1.0f, 301, 335}}) {
    SCOPED_TRACE(c.start);
    engine.scene().DestroyAll();
    PlayerPrefs::DeleteAll();
    StartPlaying(c.start);
    int warnedAt = 0, dryAt = 0;
    // The five spare steps let a late ending be reported with its real step number, and the loop
    // still stops if the tank never runs dry.
    for (int step = 1; step <= c.dryStep + 5 && !dryAt; ++step) {
      um->TankDecrease();
      if (!warnedAt && warning->activeSelf()) warnedAt = step;
      if (Dry()) dryAt = step;
    }
    EXPECT_EQ(warnedAt, c.warningStep);
    EXPECT_EQ(dryAt, c.dryStep);
    EXPECT_FALSE(warning->activeSelf());
    EXPECT_EQ(gauge->fillAmount(), 0.0f);
    // The gauge stops at 0 but TankAmount may end up to one step below it, as the last subtraction
    // is not cut off.
    EXPECT_GE(UpgradeManager::TankAmount, -0.003f);
    EXPECT_LE(UpgradeManager::TankAmount, 0.0f);
  }
}

TEST_F(TankTest, GaugeAtExactlyOneTenthShowsNoWarningUntilTheNextStep) {
  StartPlaying(0.1f);
  um->TankDecrease();
  EXPECT_FALSE(warning->activeSelf());
  // The level is tested before it is lowered: this step saw 0.1 and left 0.097, which the next
  // step sees and warns about.
  EXPECT_NEAR(gauge->fillAmount(), 0.097f, 1e-6f);
  um->TankDecrease();
  EXPECT_TRUE(warning->activeSelf());
}

TEST_F(TankTest, GaugeAtZeroRunsDryInThatSameStepWithTheWarningHiddenAgain) {
  StartPlaying(0.0f);
  um->TankDecrease();
  EXPECT_EQ(UpgradeManager::TankAmount, 0.0f);
  EXPECT_FALSE(warning->activeSelf());
  EXPECT_TRUE(Dry());
  // Later steps only idle the character; nothing comes back.
  um->TankDecrease();
  // Either a trigger or a bool named "Idle" is accepted, so the test does not depend on the
  // parameter's kind.
  EXPECT_TRUE(anim->IsTriggerSet("Idle") || anim->GetBool("Idle"));
  EXPECT_TRUE(Dry());
}

TEST_F(TankTest, NoDrainWhileNotPlaying) {
  Build();
  engine.RunFrames(1);
  const float fill = gauge->fillAmount();
  um->TankDecrease();
  EXPECT_EQ(gauge->fillAmount(), fill);
  EXPECT_EQ(UpgradeManager::TankAmount, fill);
  EXPECT_TRUE(anim->IsTriggerSet("Idle") || anim->GetBool("Idle"));
  EXPECT_FALSE(outOfTank->activeSelf());
}

TEST_F(TankTest, WarningStaysWhenABucketRaisesTheLevelAgain) {
  StartPlaying(0.05f);
  um->TankDecrease();
  ASSERT_TRUE(warning->activeSelf());
  um->StartCoroutine(um->GiftBucket());
  // No frame runs in between, so the coroutine must add its 0.1 as soon as it starts: 0.05 - 0.003
  // + 0.1 = 0.147. Rising above 0.1 does not clear the warning.
  EXPECT_NEAR(gauge->fillAmount(), 0.147f, 1e-6f);
  um->TankDecrease();
  EXPECT_NEAR(UpgradeManager::TankAmount, 0.144f, 1e-6f);
  EXPECT_TRUE(warning->activeSelf());
}

TEST_F(TankTest, SceneInvokerDrainsAtItsPeriodOnlyWhilePlaying) {
  Build();
  GameObject* drain = Make("TankDrain");
  auto* call = drain->AddComponent<RepeatingCall>();
  call->target = um->gameObject();
  call->operation = "TankDecrease";
  call->delay = 0.5f;
  call->period = 0.5f;
  // The invoker fires during this second too, but with play off its calls must leave the level at
  // 0.25.
  engine.RunFrames(60);
  EXPECT_FLOAT_EQ(gauge->fillAmount(), 0.25f);
  GameManager::gameStatus = true;
  engine.RunFrames(60);  // two calls
  EXPECT_NEAR(gauge->fillAmount(), 0.25f - 2 * 0.003f, 1e-6f);
}

// ---- countdown ----

TEST_F(TankTest, CountdownShowsFiveDownToZeroThenHidesAndResets) {
  Build();
  engine.RunFrames(1);
  um->Timer = 7.0f;
  timerDisplay->SetActive(true);
  std::vector<std::string> seen;
  // An endless pulse never finishes by itself, so a scale that stops changing later proves it was
  // paused.
  tween::Scale(timerDisplay->transform(), {0.5f, 0.5f, 0.5f}, 1.0f).SetLoops(-1);
  // Eight seconds of frames cap the seven-second timer, so a stuck countdown fails instead of
  // hanging.
  for (int frame = 0; frame < 8 * 60 && um->Timer > 0; ++frame) {
    engine.RunFrames(1);
    if (seen.empty() || seen.back() != timerText->text) seen.push_back(timerText->text);
  }
  // The display's pulse is paused on the frame the time runs out; the display still shows.
  EXPECT_LE(um->Timer, 0.0f);
  EXPECT_TRUE(timerDisplay->activeSelf());
  const Vector3 scale = timerDisplay->transform()->localScale();
  engine.RunFrames(1);
  EXPECT_FALSE(timerDisplay->activeSelf());
  EXPECT_EQ(timerText->text, "5");
  EXPECT_EQ(um->Timer, 0.0f);
  // Showing the display again must not restart the pulse: ten more frames leave the scale as it
  // was.
  timerDisplay->SetActive(true);
  engine.RunFrames(10);
  EXPECT_EQ(timerDisplay->transform()->localScale(), scale);
  // "5" was kept from the start through the first second (the text is untouched above 6).
  const std::vector<std::string> expected = {"5", "4", "3", "2", "1", "0"};
  EXPECT_EQ(seen, expected);
}

TEST_F(TankTest, WithTheTimerAtZeroEveryFrameHidesTheDisplayAndWritesFive) {
  Build();
  engine.RunFrames(1);
  for (int i = 0; i < 3; ++i) {
    // Both values are spoiled before every frame, so the reset has to happen each time and not
    // just once when the timer runs out.
    timerDisplay->SetActive(true);
    timerText->text = "2";
    engine.RunFrames(1);
    EXPECT_FALSE(timerDisplay->activeSelf());
    EXPECT_EQ(timerText->text, "5");
  }
}

TEST_F(TankTest, EveryFrameLogsTheGiftNumber) {
  Build();
  engine.RunFrames(1);
  LogCapture log;
  um->RandomGift = 3;
  engine.RunFrames(4);
  // Capturing began after the start-up frame, so four frames give exactly four lines.
  EXPECT_EQ(log.Count("3"), 4);
}

}  // namespace
}  // namespace sb::test
