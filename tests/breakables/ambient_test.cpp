// Ambient motions on the default 60 frames-per-second clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "breakables/ambient.h"
#include "breakables/breakables_components.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/tween.h"

namespace sb::test {
namespace {

class AmbientTest : public ::testing::Test {
 protected:
  AmbientTest() { RegisterBreakablesComponents(); }
  GameObject* Prop(Vector3 euler = {}) {
    GameObject* o = engine.scene().CreateObject("Prop");
    o->transform()->SetPosition({1, 2, 3});
    o->transform()->SetEulerAngles(euler);
    return o;
  }
  Engine engine;
};

TEST_F(AmbientTest, NothingMovesWhileTheMasterSwitchIsOff) {
  GameObject* o = Prop({0, 30, 0});
  auto* a = o->AddComponent<AnimationScriptM>();
  a->isRotating = a->isFloating = a->isScaling = true;
  a->rotationAngle = {10, 20, 30};
  a->rotationSpeed = 2;
  a->floatSpeed = 0.05f;
  a->floatRate = 0.5f;
  a->endScale = {3, 3, 3};
  a->scaleSpeed = 5;
  a->scaleRate = 0.5f;
  const Vector3 p = o->transform()->position();
  const Quaternion r = o->transform()->rotation();
  engine.RunFrames(120);
  EXPECT_EQ(o->transform()->position(), p);
  EXPECT_EQ(o->transform()->rotation(), r);
  EXPECT_EQ(o->transform()->localScale(), Vector3::One());
}

// floatRate 1 and floatSpeed 0.01 from a fresh component: +0.01 a frame for the first second,
// then -0.01 for two seconds, +0.01 for two seconds, and so on; along the object's own z.
TEST_F(AmbientTest, BobbingGoesUpOnceThenAlternatesInTwoSecondStretches) {
  GameObject* o = Prop({0, 90, 0});  // own z is world +x
  auto* a = o->AddComponent<AnimationScriptM>();
  a->isAnimated = a->isFloating = true;
  a->floatSpeed = 0.01f;
  a->floatRate = 1;
  std::vector<float> steps;
  float last = o->transform()->position().x;
  for (int f = 0; f < 60 * 9; ++f) {
    engine.RunFrames(1);  // the first frame starts the component and makes the first move
    const Vector3 p = o->transform()->position();
    steps.push_back(p.x - last);
    last = p.x;
    ASSERT_NEAR(p.y, 2, 1e-4);
    ASSERT_NEAR(p.z, 3, 1e-4);
  }
  // Runs of equal direction: one second up, then two seconds down, two up, two down. The timer
  // restarts from 0 at each switch, so a run may come out a frame longer than its seconds.
  std::vector<std::pair<float, int>> runs;  // (step, frames)
  for (float s : steps) {
    ASSERT_NEAR(std::fabs(s), 0.01f, 1e-5);
    const float dir = s > 0 ? 0.01f : -0.01f;
    if (runs.empty() || runs.back().first != dir)
      runs.push_back({dir, 1});
    else
      ++runs.back().second;
  }
  ASSERT_GE(runs.size(), 4u);
  const std::pair<float, int> expected[] = {{0.01f, 60}, {-0.01f, 120}, {0.01f, 120}, {-0.01f, 120}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].first, expected[i].first);
    EXPECT_GE(runs[i].second, expected[i].second);
    EXPECT_LE(runs[i].second, expected[i].second + 2);
  }
}

TEST_F(AmbientTest, PulsingWithAFastApproachSnapsToEachTarget) {
  GameObject* o = Prop();
  auto* a = o->AddComponent<AnimationScriptM>();
  a->isAnimated = a->isScaling = true;
  a->startScale = {1, 1, 1};
  a->endScale = {2, 3, 4};
  a->scaleSpeed = 100;  // 100 * dt > 1
  a->scaleRate = 0.5f;
  engine.RunFrames(1);
  EXPECT_EQ(o->transform()->localScale(), (Vector3{2, 3, 4}));
  engine.RunFrames(30);  // past the switch
  EXPECT_EQ(o->transform()->localScale(), Vector3::One());
  engine.RunFrames(30);
  EXPECT_EQ(o->transform()->localScale(), (Vector3{2, 3, 4}));
}

TEST_F(AmbientTest, PulsingWithASlowApproachEasesTowardTheTarget) {
  GameObject* o = Prop();
  auto* a = o->AddComponent<AnimationScriptM>();
  a->isAnimated = a->isScaling = true;
  a->endScale = {2, 2, 2};
  a->scaleSpeed = 6;  // a tenth of the way per frame
  a->scaleRate = 100;
  engine.RunFrames(1);
  EXPECT_NEAR(o->transform()->localScale().x, 1.1f, 1e-5);
  engine.RunFrames(1);
  EXPECT_NEAR(o->transform()->localScale().x, 1.19f, 1e-5);
}

TEST_F(AmbientTest, RotationsTurnAboutTheObjectsOwnAxes) {
  // Both start yawed 90 degrees, so their own z is world +x; one second of 90 degrees about own z.
  GameObject* m = Prop({0, 90, 0});
  auto* a = m->AddComponent<AnimationScriptM>();
  a->isAnimated = a->isRotating = true;
  a->rotationAngle = {0, 0, 45};
  a->rotationSpeed = 2;
  GameObject* r = Prop({0, 90, 0});
  auto* rot = r->AddComponent<Rotate>();
  rot->eulerAngles = {0, 0, 30};
  rot->speed = 3;
  engine.RunFrames(60);  // one second; the first frame both starts and turns
  for (GameObject* o : {m, r}) {
    const Vector3 f = o->transform()->forward();
    const Vector3 up = o->transform()->up();
    EXPECT_NEAR(f.x, 1, 1e-3);  // the axis it turned about stays put
    EXPECT_NEAR(std::fabs(up.z), 1, 1e-3);  // up has turned a quarter into the z axis
    EXPECT_NEAR(up.y, 0, 1e-3);
  }
}

TEST_F(AmbientTest, BreakerPushesBackAndForthForever) {
  GameObject* o = Prop();
  o->transform()->SetLocalPosition({1, 2, 0});
  o->AddComponent<BreakerAnim>();
  float lo = 10, hi = -10;
  int turns = 0;
  float prev = 0, prevDelta = 0;
  for (int f = 0; f < 120; ++f) {
    engine.RunFrames(1);
    const Vector3 p = o->transform()->localPosition();
    ASSERT_FLOAT_EQ(p.x, 1);
    ASSERT_FLOAT_EQ(p.y, 2);
    lo = std::min(lo, p.z);
    hi = std::max(hi, p.z);
    const float d = p.z - prev;
    if (d * prevDelta < 0) ++turns;
    if (d != 0) prevDelta = d;
    prev = p.z;
  }
  EXPECT_NEAR(hi, 0.55f, 0.02f);
  EXPECT_NEAR(lo, 0.0f, 0.02f);
  // 2 s of 0.16 s halves: about a dozen reversals, still going at the end.
  EXPECT_GE(turns, 10);
  EXPECT_EQ(tween::CountOf(o->transform()), 1);
  Destroy(o);  // the owner goes mid-tween: the tween is dropped without touching it
  engine.RunFrames(3);
  EXPECT_EQ(tween::ActiveCount(), 0);
}

TEST_F(AmbientTest, ColliderControlRemovesOnlyObjectsAtTheRoot) {
  GameObject* root = Prop();
  root->AddComponent<ColliderControl>();
  GameObject* parent = engine.scene().CreateObject("Wall");
  GameObject* child = engine.scene().CreateObject("Collider", parent->transform());
  child->AddComponent<ColliderControl>();
  Ref<GameObject> rootRef(root), childRef(child);
  engine.RunFrames(2);
  EXPECT_FALSE(rootRef.Get());
  ASSERT_TRUE(childRef.Get());
  EXPECT_FALSE(child->IsDestroyed());
}

}  // namespace
}  // namespace sb::test
