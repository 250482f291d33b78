// Facing and aim controllers: the touch gate, the turn rule, the anchor followers and the tilt.
#include "tests/player/player_fixture.h"

namespace sb::test {
namespace {

struct FacingWorld : PlayerWorld {
  GameObject* object = nullptr;
  JoystickRotation* rotation = nullptr;
  FacingWorld() {
    Hud();
    object = Make("Facing");
    rotation = object->AddComponent<JoystickRotation>();
    rotation->joystick = stick;
  }
};

struct TurnCase {
  float turnSpeed;
  float startYaw;   // degrees
  Vector2 stick;    // joystick deflection
  float expectYaw;  // after one physics step
};

// Test listings and failure messages describe the case.
void PrintTo(const TurnCase& c, std::ostream* os) {
  *os << c.turnSpeed << " deg/s from yaw " << c.startYaw << ", stick (" << c.stick.x << ", " << c.stick.y << ")";
}

class TurnRule : public ::testing::TestWithParam<TurnCase> {};

TEST_P(TurnRule, TurnsAtMostTurnSpeedTimesTheStepAndReachesANearTargetExactly) {
  const TurnCase c = GetParam();
  FacingWorld w;
  w.rotation->turnSpeed = c.turnSpeed;
  w.object->transform()->SetRotation(Quaternion::Euler(0, c.startYaw, 0));
  w.Frames(1);
  w.Hold(c.stick.x, c.stick.y);
  w.Frames(1);
  EXPECT_LT(Quaternion::Angle(w.object->transform()->rotation(), Quaternion::Euler(0, c.expectYaw, 0)), 0.01f)
      << "yaw now " << w.object->transform()->eulerAngles().y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurnRule,
    ::testing::Values(TurnCase{90, 0, {1, 0}, 1.8f},          // 90 deg/s for one 0.02 s step
                      TurnCase{90, 0, {-1, 0}, -1.8f},        // the shorter way round
                      TurnCase{90, 89, {1, 0}, 90},           // less than a step away: reached
                      TurnCase{1e9f, 0, {0.3f, -0.3f}, 135},  // a huge turn speed snaps
                      TurnCase{1e9f, 10, {0, 0.5f}, 0},       // joystick up faces world +z
                      TurnCase{90, 40, {0, 0}, 40}),          // at rest: no direction, no turn
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(TouchGate, WithoutATouchTheFacingAndTheDirectionStay) {
  FacingWorld w;
  w.rotation->turnSpeed = 1e9f;
  w.Hold(1, 0);
  w.Frames(2);
  ASSERT_NEAR(w.object->transform()->eulerAngles().y, 90, 0.01f);
  w.Release();
  w.Frames(5);
  EXPECT_NEAR(w.object->transform()->eulerAngles().y, 90, 0.01f);
  EXPECT_NEAR(w.rotation->movementDirection.x, 1, 1e-4f);
  EXPECT_EQ(w.rotation->movementDirection.z, 0);
  // Switched off (climbing), it does no work even with the joystick held.
  w.rotation->SetEnabled(false);
  w.Hold(0, 1);
  w.Frames(3);
  EXPECT_NEAR(w.object->transform()->eulerAngles().y, 90, 0.01f);
}

TEST(AnchorFollowers, Example2SitsOnItsAnchorAndIsPushedOneStepAheadWhileTheJoystickIsUsed) {
  PlayerWorld w;
  w.Hud();
  GameObject* anchor = w.Make("Anchor");
  anchor->transform()->SetPosition({3, 1, -2});
  GameObject* o = w.Make("Follower");
  auto* f = o->AddComponent<JoystickPlayerExample2>();
  f->joystick = w.stick;
  f->speed = 5;
  f->ddddd = anchor;
  w.Frames(1);
  EXPECT_EQ(o->transform()->position(), anchor->transform()->position());
  anchor->transform()->SetPosition({4, 1, -2});
  w.Frames(1);
  EXPECT_EQ(o->transform()->position(), (Vector3{4, 1, -2}));
  w.Hold(1, 0);  // right: (Vertical, 0, -Horizontal) = world -z
  w.Frames(3);
  Vector3 p = o->transform()->position();
  EXPECT_NEAR(p.x, 4, 1e-4f);
  EXPECT_NEAR(p.z, -2 - 5 * 0.02f, 1e-4f);
}

TEST(AnchorFollowers, Example3GlidesToItsAnchorAndFacesAlongTheQuarterTurnedFrame) {
  PlayerWorld w;
  w.Hud();
  GameObject* anchor = w.Make("Anchor");
  anchor->transform()->SetPosition({2, 0, 0});
  GameObject* o = w.Make("Follower");
  auto* f = o->AddComponent<JoystickPlayerExample3>();
  f->joystick = w.stick;
  f->turnSpeed = 1e9f;
  f->ddddd = anchor;
  w.Frames(1);
  EXPECT_EQ(o->transform()->position(), (Vector3{2, 0, 0}));
  anchor->transform()->SetPosition({6, 0, 0});
  w.Frames(3);
  float x = o->transform()->position().x;
  EXPECT_GT(x, 2.0f);
  EXPECT_LT(x, 6.0f);
  w.Frames(60);
  EXPECT_NEAR(o->transform()->position().x, 6.0f, 1e-3f);
  w.Hold(0, 1);  // up: world +x
  w.Frames(2);
  EXPECT_NEAR(o->transform()->eulerAngles().y, 90, 0.01f);
}

TEST(Rotate2Tilt, FollowsTheDragWithinItsLimitsAndOnlyWhileTouched) {
  PlayerWorld w;
  GameObject* o = w.Make("Tilt");
  o->transform()->SetLocalEulerAngles({5, 45, 10});
  auto* r = o->AddComponent<Rotate2>();
  r->sensitivityY = 2;
  r->minimumY = -30;
  r->maximumY = 30;
  Vector2 p{100, 600};
  auto xAngle = [&] { return mathf::DeltaAngle(0, o->transform()->localEulerAngles().x); };
  w.input.Queue(InputEvent::Move(0, p));
  w.Frames(1);
  EXPECT_NEAR(xAngle(), 5, 1e-3f);  // no touch: untouched
  w.input.Queue(InputEvent::Down(0, p));
  w.Frames(1);
  EXPECT_NEAR(xAngle(), 0, 1e-3f);  // the first touched frame sets the tilt from 0
  EXPECT_NEAR(o->transform()->localEulerAngles().z, 0, 1e-3f);

  struct Drag {
    float dx;
    float expect;
  };
  // "Mouse X" is 0.1 per pixel: 100 px is 10 units, 20 degrees at sensitivity 2.
  for (Drag d : {Drag{100, 20}, Drag{100, 30}, Drag{300, 30}, Drag{-50, 20}, Drag{-400, -30}, Drag{25, -25}}) {
    p.x += d.dx;
    w.input.Queue(InputEvent::Move(0, p));
    w.Frames(1);
    EXPECT_NEAR(xAngle(), d.expect, 1e-2f) << "after a drag of " << d.dx;
    EXPECT_NEAR(o->transform()->localEulerAngles().y, 45, 1e-2f);
  }
  w.input.Queue(InputEvent::Up(0, p));
  w.Frames(1);
  p.x += 200;
  w.input.Queue(InputEvent::Move(0, p));
  w.Frames(1);
  EXPECT_NEAR(xAngle(), -25, 1e-2f);
}

// Limits set the wrong way round: the lower limit is applied first, then the upper one, so the
// tilt always ends on the upper limit.
TEST(Rotate2Tilt, CrossedLimitsApplyTheMinimumFirstThenTheMaximum) {
  PlayerWorld w;
  GameObject* o = w.Make("Tilt");
  auto* r = o->AddComponent<Rotate2>();
  r->sensitivityY = 2;
  r->minimumY = 10;
  r->maximumY = -10;
  Vector2 p{100, 600};
  auto xAngle = [&] { return mathf::DeltaAngle(0, o->transform()->localEulerAngles().x); };
  w.input.Queue(InputEvent::Down(0, p));
  w.Frames(1);
  EXPECT_NEAR(xAngle(), -10, 1e-3f);
  EXPECT_EQ(r->rotationY, -10.0f);
  for (float dx : {100.0f, -300.0f, 5.0f}) {
    p.x += dx;
    w.input.Queue(InputEvent::Move(0, p));
    w.Frames(1);
    EXPECT_EQ(r->rotationY, -10.0f) << "after a drag of " << dx;
  }
}

}  // namespace
}  // namespace sb::test
