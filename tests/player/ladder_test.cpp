// A whole climb of a bought ladder up to a floor, with the volumes the courses place around it:
// the joystick held up from the zone's pad to well past the top.
#include "tests/player/player_fixture.h"

namespace sb::test {
namespace {

// A ladder layout of the shipped courses, relative to the ladder zone's origin: where the zone
// stands, the top of the floor the ladder leads to, the ladder volume's local position and scale
// in its zone, and the UpFloors and layer-8 volumes at its top.
struct Layout {
  const char* name;
  float base;            // the floor the zone stands on
  float top;             // the floor at the ladder's top
  Vector3 ladderPos, ladderScale;
};

// The one-ladder courses (a ladder from the ground to the upper floor), and the two-ladder ones:
// the first from the ground to the terrace at half height, the second from the terrace on up.
const Layout kLayouts[] = {
    {"GroundToUpperFloor", 0, 4, {2.2f, 2.1f, 0}, {0.3f, 4.2f, 1}},
    {"GroundToTerrace", 0, 2, {2.2f, 1.1f, 0}, {0.3f, 2.2f, 1}},
    {"TerraceToUpperFloor", 2, 4, {2.2f, 1.1f, 0}, {0.3f, 2.2f, 1}},
};

struct ClimbCase {
  const Layout* layout;
  float push;   // how far the joystick is held up
  float speed;  // the walking speed: 5 at the first run, 13.6 at the top of the track with a gift
  double frameTime;
};

// Test listings and failure messages describe the case.
void PrintTo(const ClimbCase& c, std::ostream* os) {
  *os << c.layout->name << ", push " << c.push << ", speed " << c.speed << ", step " << c.frameTime << " s";
}

struct LadderWorld : PlayerWorld {
  LogCapture log;
  explicit LadderWorld(const ClimbCase& c) : PlayerWorld(c.frameTime) {
    const Layout& l = *c.layout;
    const float height = l.top - l.base;
    Ground(l.base, {-10, 0, 0}, {40, 1, 30});
    // The floor at the top: its face toward the zone 2.5 past the zone's origin, as placed in the
    // courses, its top at l.top (longer than in the courses, for the walk on).
    Ground(l.top, {2.5f + 20, 0, 2.5f}, {40, l.top + 1, 10});
    Hud();
    ZoneParts zone = ZoneParts::Of(Prefab("prefabs/LadderZone.json", {0, l.base, 0}));
    zone.target->transform()->SetLocalPosition(l.ladderPos);
    zone.target->transform()->SetLocalScale(l.ladderScale);
    zone.target->GetComponent<BoxCollider>()->SetEnabled(true);  // bought
    Prefab("prefabs/UpFloors.json", {5, l.base + height + 1.5f, 0});
    Prefab("prefabs/Layer8Volume.json", {4.2f, l.base + height + 0.5f, 0});
    Player({0, l.base + 0.02f, 0});
    yeni->Speed = c.speed;
  }
  // Runs the frames of `seconds`, keeping the body's lowest and highest heights.
  void Run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / engine.config().frameTime); ++i) {
      Frames(1);
      lowest = std::min(lowest, BodyPosition().y);
      highest = std::max(highest, BodyPosition().y);
    }
  }
  float lowest = 1e9f, highest = -1e9f;
};

class Climb : public ::testing::TestWithParam<ClimbCase> {};

// One enter and one exit for the whole climb; the body ends standing on the floor at the top,
// dynamic, out of the climb, its facing controller on, and it never rose well above that floor.
TEST_P(Climb, OneEnterOneExitAndTheBodyStandsOnTheFloorAtTheTop) {
  const ClimbCase c = GetParam();
  LadderWorld w(c);
  w.Frames(5);
  GameManager::gameStatus = true;
  w.Hold(0, c.push);
  // Long enough for the climb and a few steps on the floor at the top.
  w.Run((c.layout->top - c.layout->base + 6) / (c.push * c.speed));
  w.Release();
  w.Run(1.0);
  const float top = c.layout->top;
  EXPECT_EQ(w.log.Count("Ladder Giris"), 1);
  EXPECT_EQ(w.log.Count("Ladder Cıkıs"), 1);
  const Vector3 p = w.BodyPosition();
  EXPECT_NEAR(p.y, top, 0.05f);
  EXPECT_GT(p.x, 2.5f + 0.35f) << "not on the floor at the top";
  EXPECT_LT(w.highest, top + 0.25f) << "thrown up at the top";
  EXPECT_FALSE(w.yeni->StairsAnim);
  EXPECT_FALSE(w.rb->isKinematic);
  EXPECT_TRUE(w.facing->enabled());
  // Standing: the body is at rest where it stopped.
  const Vector3 still = w.BodyPosition();
  w.Frames(30);
  EXPECT_LT((w.BodyPosition() - still).Magnitude(), 0.01f);
}

// Climbing back down: the body stops on the floor at the ladder's foot and steps back off the
// ladder there, instead of sinking through that floor.
TEST_P(Climb, DownAgainTheBodyStepsOffOntoTheFloorAtTheFoot) {
  const ClimbCase c = GetParam();
  LadderWorld w(c);
  w.Frames(5);
  GameManager::gameStatus = true;
  w.Hold(0, c.push);
  for (int i = 0; i < 600 && w.BodyPosition().y < c.layout->base + 1; ++i) w.Frames(1);
  ASSERT_TRUE(w.yeni->StairsAnim);
  w.Hold(0, -c.push);
  w.Run(3.0 / (c.push * c.speed) + 0.5);
  w.Release();
  w.Frames(10);
  EXPECT_EQ(w.log.Count("Ladder Giris"), 1);
  EXPECT_EQ(w.log.Count("Ladder Cıkıs"), 1);
  EXPECT_GT(w.lowest, c.layout->base - 0.05f) << "sank into the floor at the foot";
  EXPECT_NEAR(w.BodyPosition().y, c.layout->base, 0.05f);
  EXPECT_FALSE(w.yeni->StairsAnim);
  EXPECT_FALSE(w.rb->isKinematic);
}

std::vector<ClimbCase> ClimbCases() {
  std::vector<ClimbCase> out;
  for (const Layout& l : kLayouts)
    for (float push : {1.0f, 0.45f})
      for (float speed : {5.0f, 13.6f})
        out.push_back({&l, push, speed, 1.0 / 60});
  out.push_back({&kLayouts[0], 1.0f, 5.0f, 0.02});  // one physics step a frame
  return out;
}

INSTANTIATE_TEST_SUITE_P(Layouts, Climb, ::testing::ValuesIn(ClimbCases()), [](const auto& info) {
  const ClimbCase& c = info.param;
  return std::string(c.layout->name) + "_push" + std::to_string(static_cast<int>(c.push * 100)) + "_speed" +
         std::to_string(static_cast<int>(c.speed * 10)) + (c.frameTime == 0.02 ? "_50Hz" : "");
});

}  // namespace
}  // namespace sb::test
