// The animation controller: which state a sequence of parameter changes leads to, triggers,
// playback speed, and the clips moving the character rig's parts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/character_rig.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/render_components.h"

namespace sb {
namespace {

// Builds a small scene with one animated character and checks the controller by its results: the
// current state, the time within it and the rotations of the body parts. Tests change parameters
// between frames, and the next RunFrame is where the animator picks a state and poses the model. A
// table covers the choice of state; the remaining tests cover playback speed, blending and the
// model itself.
struct Rig {
  Engine engine;
  // These three are borrowed from the engine's scene and are valid while it keeps the character.
  GameObject* character = nullptr;
  Animator* anim = nullptr;
  CharacterRig* rig = nullptr;
  Rig() {
    RegisterRenderComponents();
    RegisterAnimComponents();
    character = engine.scene().CreateObject("Character");
    rig = character->AddComponent<CharacterRig>();
    anim = character->AddComponent<Animator>();
    anim->boolParameters = {"Idle", "Run", "Climb"};
    anim->triggerParameters = {"Wave"};
    anim->states = {"Idle", "Run", "Climb", "Wave"};
    // Matched to states by position, so Wave, the fourth state, plays the "idle" clip.
    anim->clips = {"idle", "run", "climb", "idle"};
    anim->entryState = "Idle";
  }
  // Searches depth first below the character, which is not itself a candidate, and returns null
  // when no part has the name. The std::function is there so the lambda can call itself.
  Transform* Part(const char* name) {
    std::function<Transform*(Transform*)> find = [&](Transform* t) -> Transform* {
      for (Transform* c : t->children()) {
        if (c->gameObject()->name == name) return c;
        if (Transform* d = find(c)) return d;
      }
      return nullptr;
    };
    return find(character->transform());
  }
};

// The op must be spelled exactly as one of the three words; other text matches no branch and the
// step does nothing.
struct Step {
  const char* op;  // "set", "clear", "trigger"
  const char* param;
};

struct StateCase {
  const char* name;
  std::vector<Step> steps;
  const char* expect;
};

// Test listings and failure messages name the case.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class StateChoice : public ::testing::TestWithParam<StateCase> {};

// The first frame enters the entry state. All steps then fall between two frames, so the animator
// chooses once, from the finished sequence: after setting Run and then Idle both are true, and
// Idle wins as the later rise.
TEST_P(StateChoice, LastRaisedWantedStateWins) {
  Rig r;
  r.engine.RunFrame();
  for (const Step& s : GetParam().steps) {
    if (std::string(s.op) == "set") r.anim->SetBool(s.param, true);
    if (std::string(s.op) == "clear") r.anim->SetBool(s.param, false);
    if (std::string(s.op) == "trigger") r.anim->SetTrigger(s.param);
  }
  r.engine.RunFrame();
  EXPECT_EQ(r.anim->currentState(), GetParam().expect);
}

// Order matters as well as the final values. Setting Idle, Run, Idle ends in Run, because the
// second Idle was already true and does not count as a rise. Setting and clearing Run before a
// frame leaves Idle, since Run was never entered.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateChoice,
    ::testing::Values(
        StateCase{"EntryBeforeAnything", {}, "Idle"},
        StateCase{"OneBool", {{"set", "Run"}}, "Run"},
        StateCase{"ClearAllThenOne", {{"set", "Run"}, {"clear", "Idle"}, {"clear", "Run"}, {"clear", "Climb"}, {"set", "Climb"}}, "Climb"},
        StateCase{"IdleRaisedWhileRunStillTrue", {{"set", "Run"}, {"set", "Idle"}}, "Idle"},
        StateCase{"SettingAnAlreadyTrueBoolIsNoRise", {{"set", "Idle"}, {"set", "Run"}, {"set", "Idle"}}, "Run"},
        StateCase{"NothingWantedHoldsTheState", {{"set", "Run"}, {"clear", "Run"}}, "Idle"},
        StateCase{"TriggerOnABoolRaisesIt", {{"set", "Run"}, {"trigger", "Idle"}}, "Idle"},
        StateCase{"Trigger", {{"set", "Run"}, {"trigger", "Wave"}}, "Wave"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Animator, ANewStateHoldsWhenItsBoolDropsAndATriggerIsConsumedByEnteringItsState) {
  Rig r;
  r.anim->SetBool("Run", true);
  r.engine.RunFrame();
  ASSERT_EQ(r.anim->currentState(), "Run");
  r.anim->SetBool("Run", false);
  // Run was entered on an earlier frame, so with no parameter true it stays; dropping a bool does
  // not send the character back to the entry state.
  r.engine.RunFrames(3);
  EXPECT_EQ(r.anim->currentState(), "Run");

  r.anim->SetTrigger("Wave");
  EXPECT_TRUE(r.anim->IsTriggerSet("Wave"));
  r.engine.RunFrame();
  EXPECT_EQ(r.anim->currentState(), "Wave");
  EXPECT_FALSE(r.anim->IsTriggerSet("Wave"));
  r.anim->SetBool("Climb", true);
  r.engine.RunFrame();
  EXPECT_EQ(r.anim->currentState(), "Climb");
  // A trigger reset before the frame asks for nothing.
  r.anim->SetTrigger("Wave");
  // Climb is still true and still current, so a leftover trigger would show as a move to Wave.
  r.anim->ResetTrigger("Wave");
  r.engine.RunFrame();
  EXPECT_EQ(r.anim->currentState(), "Climb");
}

TEST(Animator, UnknownParametersWarnOncePerNameAndChangeNothing) {
  LogCapture log;
  Rig r;
  r.anim->SetBool("Run", true);
  r.engine.RunFrame();
  for (int i = 0; i < 3; ++i) {
    r.anim->SetBool("Jump", true);
    r.anim->SetTrigger("Jump");
    r.anim->SetBool("Wave", true);  // a trigger, not a bool
  }
  r.engine.RunFrame();
  EXPECT_EQ(r.anim->currentState(), "Run");
  EXPECT_FALSE(r.anim->GetBool("Jump"));
  // Nine calls give two warnings, one for "Jump" and one for "Wave". SetBool and SetTrigger share
  // the count for "Jump", and the GetBool above adds none.
  EXPECT_EQ(log.CountLevel(LogLevel::Warning), 2);
}

TEST(Animator, PlaybackSpeedScalesClipTimeAndZeroFreezesThePose) {
  Rig r;
  // With no cross fade the pose comes from one clip, so blending cannot disturb the measurements.
  r.anim->crossFade = 0;
  r.anim->SetBool("Run", true);
  r.engine.RunFrames(10);
  const float t0 = r.anim->stateTime();
  r.anim->speed = 2;
  r.engine.RunFrames(6);
  // Six frames of 1/60 s at double speed advance the clip by 0.2 s.
  EXPECT_NEAR(r.anim->stateTime() - t0, 2 * 6 / 60.0f, 1e-4f);

  r.anim->speed = 0;
  // The pose is sampled after a frame at speed 0, so the comparison covers frozen frames only.
  r.engine.RunFrame();
  Transform* leg = r.Part("LegL");
  ASSERT_NE(leg, nullptr);
  const Quaternion frozen = leg->localRotation();
  r.engine.RunFrames(20);
  EXPECT_EQ(leg->localRotation(), frozen);
}

TEST(Animator, RunSwingsTheLegsAgainstEachOtherAndIdleKeepsThemStill) {
  Rig r;
  r.anim->crossFade = 0;
  r.anim->SetBool("Run", true);
  Transform* legL = r.Part("LegL");
  Transform* legR = r.Part("LegR");
  ASSERT_TRUE(legL && legR);
  // Taken before the first frame, while the animator has not yet posed the leg. The parts can be
  // found this early because the model exists as soon as the rig is added.
  const Quaternion restL = legL->localRotation();
  float widest = 0;
  for (int i = 0; i < 40; ++i) {
    r.engine.RunFrame();
    const float a = Quaternion::Angle(legL->localRotation(), legR->localRotation());
    // The legs pass each other during a stride, where the angle is small, so the widest of 40
    // frames is what shows the swing.
    widest = std::max(widest, a);
    // Mirror images: each leg as far from rest as the other.
    EXPECT_NEAR(Quaternion::Angle(legL->localRotation(), restL), Quaternion::Angle(legR->localRotation(), restL), 0.05f);
  }
  EXPECT_GT(widest, 60.0f);

  r.anim->SetBool("Run", false);
  // Clearing Run alone would leave the run playing; raising Idle is what changes the state.
  r.anim->SetBool("Idle", true);
  r.engine.RunFrames(30);
  EXPECT_LT(Quaternion::Angle(legL->localRotation(), restL), 0.01f);
}

TEST(Animator, ChangingStateBlendsOverTheCrossFade) {
  Rig r;
  r.anim->crossFade = 0.25f;
  r.anim->SetBool("Climb", true);
  Transform* arm = r.Part("ArmL");
  ASSERT_NE(arm, nullptr);
  const Quaternion rest = arm->localRotation();
  r.engine.RunFrame();
  EXPECT_TRUE(r.anim->inTransition());
  const float early = Quaternion::Angle(arm->localRotation(), rest);
  // A fade of 0.25 s lasts about 15 frames, so 30 more are well past its end, while the sample
  // above was taken one frame in.
  r.engine.RunFrames(30);
  EXPECT_FALSE(r.anim->inTransition());
  EXPECT_LT(early, 60.0f);
  EXPECT_GT(Quaternion::Angle(arm->localRotation(), rest), 100.0f);  // arms up on the rungs
}

TEST(CharacterRig, BuildsOneModelChildWithEveryPartAndLeavesAnExistingModelAlone) {
  Rig r;
  r.engine.RunFrame();
  ASSERT_EQ(r.character->transform()->childCount(), 1);
  EXPECT_EQ(r.character->transform()->GetChild(0)->gameObject()->name, "Model");
  // The std::string supplies the terminated text Part expects and lives until the end of the
  // statement, long enough for the search.
  for (int b = 0; b < kBoneCount; ++b) EXPECT_NE(r.Part(std::string(BoneName(static_cast<Bone>(b))).c_str()), nullptr);
  EXPECT_GT(r.character->GetComponentsInChildren<MeshRenderer>().size(), 8u);
  // A second Build hands back the model already there; another copy would show as a second child.
  GameObject* again = r.rig->Build();
  EXPECT_EQ(again, r.character->transform()->GetChild(0)->gameObject());
  EXPECT_EQ(r.character->transform()->childCount(), 1);
}

TEST(Animator, APartDestroyedMidPlayIsSkipped) {
  Rig r;
  r.anim->SetBool("Run", true);
  r.engine.RunFrames(5);
  Transform* legR = r.Part("LegR");
  Transform* legL = r.Part("LegL");
  Destroy(legL->gameObject());
  // Gives the destruction time to take effect, so the frames compared next run with the left leg
  // gone.
  r.engine.RunFrames(2);
  const Quaternion before = legR->localRotation();
  r.engine.RunFrames(5);
  // The remaining leg must keep moving, which shows that a missing part does not stop the rest of
  // the clip.
  EXPECT_NE(legR->localRotation(), before);
}

}  // namespace
}  // namespace sb
