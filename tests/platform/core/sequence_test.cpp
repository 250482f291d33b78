/*
 * Drives coroutines on a component through a real engine, frame by frame, and checks when they
 * resume and what ends them. Runner's sequences write the frame number into marks at their steps,
 * so the length of marks tells how far a sequence got and its values tell when. The tests step the
 * engine by hand at 60 frames a second, with frame 1 at time 0, so frame n is at (n - 1) / 60
 * seconds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/core/scheduler.h"
#include "platform/core/sequence.h"

using namespace sb;

namespace {
class Runner : public Component {
  SB_COMPONENT(Runner)
 public:
  std::vector<int64_t> marks;  // frame numbers at each step
  // Stays -1 until Fixed resumes, so a sequence that never woke cannot be taken for one that saw 0
  // steps.
  int64_t fixedAtResume = -1;

  Sequence WaitSeconds(float s) {
    marks.push_back(Time());
    co_await Seconds(s);
    marks.push_back(Time());
  }
  Sequence Frames() {
    marks.push_back(Time());
    co_await NextFrame();
    marks.push_back(Time());
    co_await NextFrame();
    marks.push_back(Time());
  }
  Sequence Fixed() {
    // Taken before the wait, so the difference counts the steps run while the sequence was
    // suspended.
    int64_t before = Engine::Get().fixedStepCount();
    co_await NextFixedStep();
    fixedAtResume = Engine::Get().fixedStepCount() - before;
    marks.push_back(Time());
  }
  Sequence Op(std::shared_ptr<AsyncOperation> op) {
    co_await op;
    marks.push_back(Time());
  }
  // A frame number, not seconds.
  static int64_t Time() { return Engine::Get().frameCount(); }
};
}  // namespace

class SequenceTest : public ::testing::Test {
 protected:
  Runner* MakeRunner() { return engine.scene().CreateObject("r")->AddComponent<Runner>(); }
  Engine engine;
};

TEST_F(SequenceTest, RunsAtOnceToTheFirstWaitAndResumesWhenTheSecondsHavePassed) {
  engine.RunFrame();  // frame 1, t = 0
  auto* r = MakeRunner();
  r->StartCoroutine(r->WaitSeconds(1.0f));
  ASSERT_EQ(r->marks.size(), 1u);
  EXPECT_EQ(r->marks[0], 1);
  engine.RunFrames(59);  // frame 60, t = 0.983
  EXPECT_EQ(r->marks.size(), 1u);
  engine.RunFrame();  // frame 61, t = 1.0
  ASSERT_EQ(r->marks.size(), 2u);
  EXPECT_EQ(r->marks[1], 61);
}

TEST_F(SequenceTest, ZeroSecondsStillWaitsForTheNextFrame) {
  engine.RunFrame();
  auto* r = MakeRunner();
  r->StartCoroutine(r->WaitSeconds(0));
  EXPECT_EQ(r->marks.size(), 1u);
  engine.RunFrame();
  EXPECT_EQ(r->marks.size(), 2u);
}

TEST_F(SequenceTest, NextFrameResumesOncePerFrame) {
  engine.RunFrame();
  auto* r = MakeRunner();
  r->StartCoroutine(r->Frames());
  // The third of these frames, frame 4, finds the sequence finished and adds no mark.
  engine.RunFrames(3);
  EXPECT_EQ(r->marks, (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(SequenceTest, NextFixedStepResumesAfterAStepHasRun) {
  engine.RunFrame();  // frame 1 has no step
  auto* r = MakeRunner();
  r->StartCoroutine(r->Fixed());
  engine.RunFrame();  // frame 2 has one
  ASSERT_EQ(r->marks.size(), 1u);
  // Exactly 1 means it resumed after frame 2's step and within that same frame.
  EXPECT_EQ(r->fixedAtResume, 1);
}

TEST_F(SequenceTest, WaitsForAnAsynchronousOperation) {
  auto op = std::make_shared<AsyncOperation>();
  auto* r = MakeRunner();
  r->StartCoroutine(r->Op(op));
  engine.RunFrames(5);
  EXPECT_TRUE(r->marks.empty());
  op->isDone = true;
  engine.RunFrame();
  EXPECT_EQ(r->marks.size(), 1u);
}

TEST_F(SequenceTest, DestroyingTheOwnerMidWaitEndsTheSequenceWithoutResuming) {
  auto* r = MakeRunner();
  r->StartCoroutine(r->WaitSeconds(0.5f));
  // The count is already 1 with no frame run, as starting registers the sequence at once.
  EXPECT_EQ(engine.scheduler().RunningCount(), 1);
  Destroy(r->gameObject());
  engine.RunFrames(60);  // resuming would write into freed memory; the sanitizer build catches it
  EXPECT_EQ(engine.scheduler().RunningCount(), 0);
}

TEST_F(SequenceTest, SwitchingTheObjectOffEndsTheSequenceEvenIfItComesBack) {
  auto* r = MakeRunner();
  r->StartCoroutine(r->WaitSeconds(0.5f));
  engine.RunFrame();
  r->gameObject()->SetActive(false);
  // Off and on again with no frame in between: the switch itself must end the sequence, since a
  // check made on the next frame would find the object active.
  r->gameObject()->SetActive(true);
  engine.RunFrames(60);
  EXPECT_EQ(r->marks.size(), 1u);
  EXPECT_EQ(engine.scheduler().RunningCount(), 0);
}

TEST_F(SequenceTest, DisablingOnlyTheComponentLetsTheSequenceFinish) {
  auto* r = MakeRunner();
  r->StartCoroutine(r->WaitSeconds(0.1f));
  r->SetEnabled(false);
  engine.RunFrames(10);
  // The second mark shows the wait of 0.1 s, about 6 frames, ran out although the component was
  // disabled.
  EXPECT_EQ(r->marks.size(), 2u);
}

TEST_F(SequenceTest, ASequenceCannotStartOnAnInactiveObject) {
  auto* r = MakeRunner();
  r->gameObject()->SetActive(false);
  EXPECT_EQ(r->StartCoroutine(r->WaitSeconds(0.1f)), 0u);
  // Calling WaitSeconds only creates the sequence. Its first mark would come from StartCoroutine,
  // which refuses with 0 here, so not even the part before the wait runs.
  EXPECT_TRUE(r->marks.empty());
}
