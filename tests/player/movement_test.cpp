// The movement controller: joystick to body movement along the body's own axes, the measured
// speed, and the animation state chosen from it.
#include "tests/player/player_fixture.h"

namespace sb::test {
namespace {

// The player on open ground with the HUD, settled for ten frames, before play.
void StandOnOpenGround(PlayerWorld& w, float yaw = 90) {
  w.Ground();
  w.Hud();
  w.Player({0, 0.02f, 0}, yaw);
  w.Frames(10);
}

struct MoveCase {
  float yaw;
  float h, v;
};

// Test listings and failure messages describe the case.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << "yaw " << c.yaw << ", stick (" << c.h << ", " << c.v << ")"; }

class Movement : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Movement, FollowsTheBodysForwardAndRightAtTheSetSpeed) {
  const MoveCase c = GetParam();
  PlayerWorld w;
  StandOnOpenGround(w, c.yaw);
  GameManager::gameStatus = true;
  w.yeni->Speed = 4;
  w.Hold(c.h, c.v);
  w.Frames(1);
  const Vector3 start = w.BodyPosition();
  const int steps = 25;
  w.Frames(steps);
  const Quaternion r = Quaternion::Euler(0, c.yaw, 0);
  const Vector3 expected = (r * Vector3::Forward() * c.v + r * Vector3::Right() * c.h) * (4.0f * 0.02f * steps);
  const Vector3 moved = w.BodyPosition() - start;
  EXPECT_NEAR(moved.x, expected.x, 0.02f);
  EXPECT_NEAR(moved.z, expected.z, 0.02f);
  EXPECT_NEAR(moved.y, 0.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Movement,
                         ::testing::Values(MoveCase{90, 0, 1}, MoveCase{90, 1, 0}, MoveCase{0, 0.3f, -0.4f},
                                           MoveCase{-45, -0.6f, 0.8f}, MoveCase{180, 0.5f, 0.5f}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(MovementGate, NothingMovesAndTheAnimationStaysWhileNoLevelIsPlayed) {
  PlayerWorld w;
  StandOnOpenGround(w);
  ASSERT_FALSE(GameManager::gameStatus);
  w.anim->SetBool("Climb", true);
  w.Hold(0, 1);
  w.Frames(1);
  const Vector3 start = w.BodyPosition();
  w.Frames(30);
  EXPECT_LT((w.BodyPosition() - start).Magnitude(), 1e-3f);
  EXPECT_TRUE(w.anim->GetBool("Climb"));
  EXPECT_FALSE(w.anim->GetBool("Run"));
  // The joystick is still read every frame.
  EXPECT_NEAR(w.yeni->m_VerticalValue, 1.0f, 1e-4f);

  GameManager::gameStatus = true;
  w.Frames(10);
  EXPECT_GT((w.BodyPosition() - start).Magnitude(), 0.5f);
  EXPECT_TRUE(w.anim->GetBool("Run"));
}

struct AnimRow {
  bool stairs, boat;
  float measured;
  const char* state;
  float playback;
};

// Test listings and failure messages describe the case.
void PrintTo(const AnimRow& r, std::ostream* os) {
  *os << (r.stairs ? "on stairs, " : "") << (r.boat ? "in the boat, " : "") << "measured " << r.measured << ": "
      << r.state;
}

class AnimationTable : public ::testing::TestWithParam<AnimRow> {};

TEST_P(AnimationTable, PicksTheFirstMatchingRow) {
  const AnimRow row = GetParam();
  PlayerWorld w;
  StandOnOpenGround(w);
  GameManager::gameStatus = true;
  w.yeni->Speed = 0;
  w.yeni->StairsAnim = row.stairs;
  w.yeni->BoatStatus = row.boat;
  w.yeni->characterSpeed = row.measured;  // what the step's choice reads
  w.Frames(1);
  for (const char* p : {"Idle", "Run", "Climb"}) EXPECT_EQ(w.anim->GetBool(p), std::string(p) == row.state) << p;
  EXPECT_FLOAT_EQ(w.anim->speed, row.playback);
  EXPECT_EQ(w.anim->currentState(), row.state);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AnimationTable,
    ::testing::Values(AnimRow{false, false, 0.099f, "Idle", 1}, AnimRow{false, false, 0.1f, "Run", 0.1f / 2.2f},
                      AnimRow{false, false, 3.0f, "Run", 3.0f / 2.2f}, AnimRow{false, false, 3.01f, "Run", 1.5f},
                      AnimRow{false, false, 0, "Idle", 1}, AnimRow{true, false, 0.05f, "Climb", 0},
                      AnimRow{true, false, 0.1f, "Climb", 1}, AnimRow{true, true, 4, "Climb", 1},
                      AnimRow{false, true, 4, "Idle", 1}, AnimRow{false, true, 0, "Idle", 1}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST(MeasuredSpeed, IsWhatTheBodyReallyMadeOverTheLastStep) {
  PlayerWorld w;
  StandOnOpenGround(w);
  GameManager::gameStatus = true;
  w.yeni->Speed = 2;
  w.Hold(0, 0.5f);
  w.Frames(10);
  EXPECT_NEAR(w.yeni->characterSpeed, 1.0f, 0.02f);
  EXPECT_EQ(w.anim->currentState(), "Run");
  EXPECT_NEAR(w.anim->speed, 1.0f / 2.2f, 0.01f);

  // A wall in the way: the joystick asks for speed, the body makes none.
  GameObject* wall = w.Make("Wall");
  wall->transform()->SetPosition(w.BodyPosition() + Vector3{0.6f, 1, 0});
  wall->AddComponent<BoxCollider>()->size = {0.2f, 2, 4};
  w.yeni->Speed = 5;
  w.Hold(0, 1);
  w.Frames(30);
  EXPECT_LT(w.yeni->characterSpeed, 0.1f);
  EXPECT_EQ(w.anim->currentState(), "Idle");

  // Pushed with the joystick at rest, the body still runs.
  w.Release();
  w.Frames(2);
  Destroy(wall);
  w.Frames(1);
  w.rb->SetVelocity({0, 0, 2});
  w.Frames(3);  // the choice reads the speed measured over the step before
  EXPECT_GT(w.yeni->characterSpeed, 0.1f);
  EXPECT_EQ(w.anim->currentState(), "Run");
}

// Whatever speed the body picked up (a wall pushing back, a knock), with the joystick released
// it comes to rest within a few frames and shows Idle; walking speeds are what Speed asks.
TEST(Body, WithTheJoystickReleasedItComesToRestWithinAFewFrames) {
  PlayerWorld w;
  StandOnOpenGround(w);
  GameManager::gameStatus = true;
  GameObject* wall = w.Make("Wall");
  wall->transform()->SetPosition(w.BodyPosition() + Vector3{1.5f, 1, 0});
  wall->AddComponent<BoxCollider>()->size = {0.2f, 2, 4};
  w.yeni->Speed = 5;
  w.Hold(0, 1);  // forward is +x: into the wall
  w.Frames(40);
  for (Vector3 knock : {Vector3{0, 0, 0.9f}, Vector3{-2, 0, 1.5f}, Vector3{4, 0, 0}}) {
    SCOPED_TRACE(knock.x + knock.z);
    w.Release();
    w.Frames(1);
    w.rb->SetVelocity(knock);
    w.Frames(8);
    const Vector3 v = w.rb->velocity();
    EXPECT_LT(std::sqrt(v.x * v.x + v.z * v.z), 0.1f);
    EXPECT_LT(w.yeni->characterSpeed, 0.1f);
    EXPECT_EQ(w.anim->currentState(), "Idle");
    const Vector3 rest = w.BodyPosition();
    w.Frames(60);
    EXPECT_LT((w.BodyPosition() - rest).Magnitude(), 0.01f);
  }
  // Away from the wall, the walking speed is the one asked for.
  Destroy(wall);
  w.Hold(0, -1);
  w.Frames(10);
  EXPECT_NEAR(w.yeni->characterSpeed, 5.0f, 0.05f);
}

// Falling is not slowed by what stops the body sideways.
TEST(Body, FallsFreely) {
  PlayerWorld w;
  w.Hud();
  w.Player({0, 20, 0});
  w.Frames(1);
  const float start = w.BodyPosition().y;
  w.Frames(50);  // 1 s
  EXPECT_NEAR(start - w.BodyPosition().y, 0.5f * 9.81f, 0.3f);
}

TEST(Ladder, ClimbsByVerticalOnlyKinematicWithTheFacingOffThenLeavesDynamic) {
  PlayerWorld w;
  LogCapture log;
  w.Ground();
  w.Hud();
  w.Volume("LadderVolume", "Ladder", {0, 1.5f, 0}, {2, 3, 2});
  w.Player({0, 0.02f, 0});
  w.Frames(3);
  EXPECT_TRUE(log.Contains("Ladder Giris"));
  EXPECT_TRUE(w.yeni->StairsAnim);
  EXPECT_TRUE(w.rb->isKinematic);
  EXPECT_FALSE(w.facing->enabled());

  GameManager::gameStatus = true;
  w.Hold(1, 0);
  w.Frames(1);
  Vector3 start = w.BodyPosition();
  w.Frames(20);
  EXPECT_LT((w.BodyPosition() - start).Magnitude(), 1e-4f);
  EXPECT_EQ(w.anim->currentState(), "Climb");
  EXPECT_EQ(w.anim->speed, 0.0f);  // still: the climb pose freezes

  w.Hold(0, 0.5f);
  w.Frames(1);
  start = w.BodyPosition();
  w.Frames(20);
  Vector3 moved = w.BodyPosition() - start;
  EXPECT_NEAR(moved.y, 0.5f * 5 * 0.02f * 20, 0.02f);
  EXPECT_NEAR(moved.x, 0, 1e-4f);
  EXPECT_NEAR(moved.z, 0, 1e-4f);
  EXPECT_EQ(w.anim->speed, 1.0f);
  EXPECT_FALSE(log.Contains("Ladder Cıkıs"));

  // Out over the top of the volume.
  for (int i = 0; i < 100 && !log.Contains("Ladder Cıkıs"); ++i) w.Frames(1);
  ASSERT_TRUE(log.Contains("Ladder Cıkıs"));
  EXPECT_GT(w.BodyPosition().y, 2.9f);
  EXPECT_FALSE(w.yeni->StairsAnim);
  EXPECT_FALSE(w.rb->isKinematic);
  EXPECT_TRUE(w.facing->enabled());
  EXPECT_EQ(log.Count("Ladder Giris"), 1);
}

// Leaving the ladder at its top the body becomes dynamic at rest: the climbing speed does not
// throw it up into the air.
TEST(Ladder, AtTheTopTheClimbingSpeedIsNotKeptWhenTheBodyTurnsDynamic) {
  PlayerWorld w;
  LogCapture log;
  w.Ground();
  w.Hud();
  w.Volume("LadderVolume", "Ladder", {0, 1.5f, 0}, {2, 3, 2});
  w.Player({0, 0.02f, 0});
  w.Frames(3);
  ASSERT_TRUE(w.yeni->StairsAnim);
  GameManager::gameStatus = true;
  w.yeni->Speed = 5;
  w.Hold(0, 1);
  for (int i = 0; i < 200 && !log.Contains("Ladder Cıkıs"); ++i) w.Frames(1);
  ASSERT_TRUE(log.Contains("Ladder Cıkıs"));
  w.Release();
  const float atExit = w.BodyPosition().y;
  float highest = atExit;
  for (int i = 0; i < 15; ++i) {
    w.Frames(1);
    highest = std::max(highest, w.BodyPosition().y);
  }
  // At most one more climbing step (5 x 0.02) above where it left the volume; kept, the climbing
  // speed would lift it 5^2 / (2 g), about 1.3.
  EXPECT_LT(highest - atExit, 0.11f);
}

}  // namespace
}  // namespace sb::test
