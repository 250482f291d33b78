/*
 * Runs tweens on real transforms through the engine and checks values, loop counts, callbacks and
 * what happens when a target is paused, switched off or destroyed. A test starts a tween, advances
 * a chosen number of frames at 60 a second, then reads the transform, so durations turn into frame
 * counts: 0.1 s is 6 frames and 0.5 s is 30. Some tests run a frame or two more than that, to
 * leave room for rounding.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/tween.h"

using namespace sb;

class TweenTest : public ::testing::Test {
 protected:
  // The scene owns the object; the pointer is good until the object is destroyed or the fixture
  // goes.
  Transform* Make() { return engine.scene().CreateObject("t")->transform(); }
  Engine engine;
};

TEST(Ease, EveryEaseStartsAtZeroAndEndsAtOne) {
  // Walks the enum by number, so OutBounce has to stay the last ease; one added after it would go
  // unchecked.
  for (int e = 0; e <= static_cast<int>(Ease::OutBounce); ++e) {
    EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 0), 0, 1e-5f) << e;
    EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 1), 1, 1e-5f) << e;
  }
  // Out-quad is 1 - (1 - t)^2, which at 0.5 gives 0.75.
  EXPECT_NEAR(Evaluate(Ease::OutQuad, 0.5f), 0.75f, 1e-6f);
  Ease e;
  EXPECT_TRUE(EaseFromName("Linear", &e));
  EXPECT_EQ(e, Ease::Linear);
  EXPECT_FALSE(EaseFromName("Wobbly", &e));
}

TEST_F(TweenTest, LinearMoveReachesTheEndExactlyAtTheDurationAndCallsBackOnce) {
  Transform* t = Make();
  int done = 0;
  tween::LocalMoveY(t, 6.0f, 0.5f).SetEase(Ease::Linear).OnComplete(t, [&] { ++done; });
  engine.RunFrames(15);  // 0.25 s of tween time
  EXPECT_NEAR(t->localPosition().y, 3.0f, 1e-4f);
  EXPECT_EQ(done, 0);
  engine.RunFrames(15);
  EXPECT_FLOAT_EQ(t->localPosition().y, 6.0f);
  EXPECT_EQ(done, 1);
  // Runs on past the end to catch a second callback or a tween left active.
  engine.RunFrames(10);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(tween::ActiveCount(), 0);
}

TEST_F(TweenTest, YoyoEndsWhereItStartedAfterAnEvenCountAndAtTheEndAfterAnOddOne) {
  struct Case { int loops; float expected; };
  // Scale goes from 1 to 2 and back. Two loops end at 1 again, while one or three end at 2.
  for (Case c : {Case{2, 1.0f}, Case{3, 2.0f}, Case{1, 2.0f}}) {
    Transform* t = Make();
    t->SetLocalScale({1, 1, 1});
    tween::Scale(t, {2, 2, 2}, 0.1f).SetLoops(c.loops, LoopType::Yoyo);
    engine.RunFrames(6 * c.loops + 2);
    EXPECT_FLOAT_EQ(t->localScale().x, c.expected) << c.loops;
  }
}

TEST_F(TweenTest, RestartLoopsJumpBackAndEndlessLoopsNeverComplete) {
  Transform* t = Make();
  int done = 0;
  tween::LocalMoveZ(t, 1.0f, 0.1f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Restart).OnComplete(t, [&] { ++done; });
  // Ten seconds, about 100 loops of 0.1 s.
  engine.RunFrames(600);
  EXPECT_EQ(done, 0);
  EXPECT_GE(t->localPosition().z, 0.0f);
  // Strictly below 1: no frame may end with the value resting on the end point, as the loop jumps
  // back to 0.
  EXPECT_LT(t->localPosition().z, 1.0f);
  EXPECT_EQ(tween::ActiveCount(), 1);
}

TEST_F(TweenTest, LeftoverTimeCarriesIntoTheNextLoop) {
  // Three loops of 0.1 s end after 0.3 s in total, not after three frames' rounding each.
  Transform* t = Make();
  int done = 0;
  tween::LocalMoveY(t, 1.0f, 0.1f).SetLoops(3, LoopType::Restart).OnComplete(t, [&] { ++done; });
  engine.RunFrames(18);  // 0.3 s
  EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, PauseHoldsTheValueAndResumeContinues) {
  Transform* t = Make();
  tween::LocalMoveY(t, 1.0f, 1.0f).SetEase(Ease::Linear);
  engine.RunFrames(30);
  tween::Pause(t);
  float held = t->localPosition().y;
  engine.RunFrames(30);
  EXPECT_FLOAT_EQ(t->localPosition().y, held);
  tween::Resume(t);
  // 30 frames ran before the pause, so 30 remain of the 60, plus one spare; time spent paused must
  // not count.
  engine.RunFrames(31);
  EXPECT_FLOAT_EQ(t->localPosition().y, 1.0f);
}

TEST_F(TweenTest, ADestroyedTargetDropsItsTweenSilently) {
  Transform* t = Make();
  Transform* other = Make();
  int done = 0;
  // The callback belongs to another object that stays alive, so a count of 0 comes from the lost
  // target and not from a lost owner.
  tween::Scale(t, {3, 3, 3}, 0.2f).OnComplete(other, [&] { ++done; });
  engine.RunFrames(3);
  Destroy(t->gameObject());
  engine.RunFrames(30);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(tween::ActiveCount(), 0);
}

TEST_F(TweenTest, TheCallbackIsSkippedWhenItsOwnerIsGone) {
  Transform* t = Make();
  Transform* owner = Make();
  int done = 0;
  tween::Scale(t, {3, 3, 3}, 0.2f).OnComplete(owner, [&] { ++done; });
  Destroy(owner->gameObject());
  engine.RunFrames(30);
  EXPECT_EQ(done, 0);
  // Losing the owner drops just the callback; the tween still reaches its end value.
  EXPECT_FLOAT_EQ(t->localScale().x, 3.0f);
}

TEST_F(TweenTest, RotationTakesTheShortWay) {
  Transform* t = Make();
  t->SetRotation(Quaternion::Euler(0, 350, 0));
  tween::Rotate(t, {0, 10, 0}, 0.2f).SetEase(Ease::Linear);
  engine.RunFrames(7);  // halfway-ish: the angle passes through 0, never 180
  float y = t->eulerAngles().y;
  // From 350 to 10 is 20 degrees the short way, so 7 of 12 frames lead to about 1.7. The long way
  // round would be near 152 by then.
  EXPECT_TRUE(y > 340 || y < 20) << y;
  engine.RunFrames(10);
  EXPECT_NEAR(Quaternion::Angle(t->rotation(), Quaternion::Euler(0, 10, 0)), 0, 0.01f);
}

TEST_F(TweenTest, AnInactiveTargetHoldsStillUntilItIsBack) {
  Transform* t = Make();
  tween::LocalMoveY(t, 1.0f, 0.5f).SetEase(Ease::Linear);
  t->gameObject()->SetActive(false);
  // Twice the tween's duration, so one that kept counting while switched off would already have
  // finished.
  engine.RunFrames(60);
  EXPECT_FLOAT_EQ(t->localPosition().y, 0.0f);
  t->gameObject()->SetActive(true);
  engine.RunFrames(31);
  EXPECT_FLOAT_EQ(t->localPosition().y, 1.0f);
}
