// The gameplay levels as shipped (assets/scenes/Gameplay.json with each course of assets/courses
// built in): every scene, course and prefab file is valid, and for every course the scene contract
// the game's components rely on holds (tags, names, layer 8, the child-index layouts), as does the
// autopilot's route through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "autopilot/waypoint.h"
#include "breakables/activation.h"
#include "game/course.h"
#include "game/game_entry.h"
#include "flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/render_components.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_file.h"
#include "platform/ui/ui.h"
#include "player/buy_zone.h"
#include "player/facing.h"
#include "player/joystick_yeni.h"
#include "tests/fixtures/scene_query.h"

namespace sb::test {
namespace {

namespace fs = std::filesystem;

// A path that does not resolve is recorded as a failure but does not stop the test, because
// gtest's fatal ASSERT macros cannot be used in a function that returns a value.
fs::path Asset(const std::string& p) {
  fs::path f;
  EXPECT_TRUE(ResolveAssetPath(p, &f, nullptr)) << p;
  return f;
}

// The course list of the gameplay scene, read without building any course in.
std::vector<std::string> CourseList() {
  // Passing no includes leaves the courses out. A scene that fails to load gives an empty list,
  // which SetUp turns into a fatal failure.
  SceneLoadResult r = LoadSceneFile(Asset("scenes/Gameplay.json"));
  if (!r.ok()) return {};
  std::vector<std::string> list;
  r.scene->ForEachObject([&](GameObject& o) {
    // Copied out, because the scene and its components die with r at the end of the function. If
    // several objects held a Course, the last one visited would win.
    if (auto* c = o.GetComponent<Course>()) list = c->Courses;
  });
  return list;
}

// Parameter: the zero-based level index; the scene is built as the game builds it for that level.
class Level : public ::testing::TestWithParam<int> {
 protected:
  // gtest calls this once before the first Level test. LevelFiles is a plain TEST without this
  // fixture and registers for itself, so one process may register twice.
  static void SetUpTestSuite() { RegisterGameComponents(); }
  void SetUp() override {
    const std::vector<std::string> courses = CourseList();
    ASSERT_FALSE(courses.empty());
    // The suite is instantiated for a fixed range of indices, so a shorter course list skips the
    // surplus: with 8 courses, parameters 8 and 9 skip as levels 9 and 10. Skipping in SetUp also
    // keeps the test body from running.
    if (GetParam() >= static_cast<int>(courses.size())) GTEST_SKIP() << "level " << GetParam() + 1 << " has no course";
    const SceneIncludes includes = CourseIncludesFor(GetParam());
    SceneLoadResult r = LoadSceneFile(Asset("scenes/Gameplay.json"), &includes);
    // Reported before the check on r.ok(), so that a failed load shows all its messages. A fatal
    // failure in SetUp keeps the body from running, which is why the tests use scene without a
    // null check.
    for (const SceneError& e : r.errors) ADD_FAILURE() << e.Text();
    ASSERT_TRUE(r.ok());
    scene = std::move(r.scene);
  }
  std::vector<GameObject*> Tagged(const std::string& tag) { return AllTagged(*scene, tag); }
  std::vector<GameObject*> Named(const std::string& name) { return AllNamed(*scene, name); }
  // World height of the box's upper face, ignoring rotation; the object must have a BoxCollider.
  // At y 1 with centre 0, size 1 and scale 2 it is 1 + (0 + 0.5) * 2 = 2, and Bottom gives 0.
  static float Top(GameObject* o) {
    auto* c = o->GetComponent<BoxCollider>();
    Vector3 s = o->transform()->lossyScale();
    return o->transform()->position().y + (c->center.y + c->size.y * 0.5f) * s.y;
  }
  static float Bottom(GameObject* o) {
    auto* c = o->GetComponent<BoxCollider>();
    Vector3 s = o->transform()->lossyScale();
    return o->transform()->position().y + (c->center.y - c->size.y * 0.5f) * s.y;
  }

  // Declared before scene, so it is destroyed after it: members go in reverse order, and the scene
  // is torn down while the engine still exists.
  Engine engine;
  std::unique_ptr<Scene> scene;
};

TEST(LevelFiles, EverySceneAndPrefabIsValid) {
  RegisterGameComponents();
  std::vector<fs::path> files{Asset("scenes/Boot.json"), Asset("scenes/Gameplay.json")};
  // Listing the folders means a newly added prefab or course is checked without touching this
  // test. Subfolders are not searched.
  for (const char* folder : {"prefabs", "courses"})
    for (const auto& e : fs::directory_iterator(Asset(folder)))
      if (e.path().extension() == ".json") files.push_back(e.path());
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    for (const SceneError& e : ValidateSceneOrPrefabFile(f)) ADD_FAILURE() << e.Text();
  }
}

TEST_P(Level, ThePlayersBodyIsNamedAndTaggedWithItsTwoChildren) {
  auto bodies = Tagged("CharacterRG");
  ASSERT_EQ(bodies.size(), 1u);
  GameObject* body = bodies[0];
  EXPECT_EQ(body->name, "CharacterRG");
  EXPECT_TRUE(body->GetComponent<JoystickYeni>());
  EXPECT_TRUE(body->GetComponent<Rigidbody>());
  // Fatal, since the lines below dereference both children.
  ASSERT_TRUE(Child(body, 0) && Child(body, 1));
  EXPECT_TRUE(Child(body, 0)->GetComponent<JoystickRotation>());
  EXPECT_EQ(Child(body, 0)->transform()->childCount(), 0) << "child 0 carries no boat at the start";
  EXPECT_TRUE(Child(body, 1)->GetComponent<GameManager>());
  // One level controller in the scene: the one the finish trigger reaches.
  int controllers = 0;
  scene->ForEachObject([&](GameObject& o) { controllers += o.GetComponent<GameManager>() != nullptr; });
  EXPECT_EQ(controllers, 1);
  // Facing +x: the camera follows from behind and the jet points along the course.
  EXPECT_NEAR(body->transform()->forward().x, 1, 1e-4);
}

TEST_P(Level, TheMoneyLabelIsBothTaggedAndNamed) {
  auto labels = Tagged("MoneyText");
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0]->name, "Money");
  EXPECT_TRUE(labels[0]->GetComponent<Text>());
  // The tagged label is already known to bear this name, so a count of one means that no other
  // object shares it.
  EXPECT_EQ(Named("Money").size(), 1u);
}

TEST_P(Level, TheFinishObjectHoldsMoreThanTwoPiecesInItsChildOne) {
  auto finish = Tagged("FinishObject");
  ASSERT_EQ(finish.size(), 1u);
  GameObject* container = Child(finish[0], 1);
  ASSERT_TRUE(container);
  EXPECT_GT(container->transform()->childCount(), 2);
  EXPECT_EQ(Tagged("FinishTrigger").size(), 1u);
}

TEST_P(Level, EachBuyZoneHasTheLayoutTheHandlersReach) {
  std::set<std::string> targets;
  for (GameObject* t : Tagged("Trigger")) {
    SCOPED_TRACE(t->name);
    const BuyZone zone = BuyZone::Of(t);
    // The checks on the zone's parts are fatal because later lines dereference them; one broken
    // zone therefore ends the test for the whole level.
    ASSERT_TRUE(zone.group);
    ASSERT_TRUE(zone.sign()) << "the sign";
    ASSERT_TRUE(zone.priceLabel());
    const std::string& digits = zone.priceLabel()->text;
    // Needs its own check, because all_of is true for an empty string.
    EXPECT_FALSE(digits.empty());
    EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) << digits;
    ASSERT_TRUE(zone.fill());
    ASSERT_TRUE(zone.target());
    GameObject* target = zone.target()->gameObject();
    EXPECT_TRUE(target->GetComponent<MeshRenderer>());
    EXPECT_TRUE(target->GetComponent<BoxCollider>());
    targets.insert(target->tag);
    if (target->tag == "Bridge") {
      EXPECT_TRUE(zone.bridgeGap() && zone.bridgeGap()->gameObject()->GetComponent<BoxCollider>());
    }
    if (target->tag == "Boat") {
      for (int i : {0, 1}) EXPECT_TRUE(zone.bank(i) && zone.bank(i)->gameObject()->GetComponent<BoxCollider>()) << "bank " << i;
    }
  }
  // Equality works both ways: a course lacking one of the three kinds fails, and so does a target
  // with another tag. Being a set, it lets a course have several ladders.
  EXPECT_EQ(targets, (std::set<std::string>{"Ladder", "Boat", "Bridge"}));
}

TEST_P(Level, TheVolumesOfTheZoneHandlersAreThere) {
  for (const char* tag : {"Water", "TriggerBoat", "UpFloors", "RestartFloor", "FinishTrigger"}) {
    SCOPED_TRACE(tag);
    auto found = Tagged(tag);
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(found[0]->GetComponent<BoxCollider>());
  }
  int layer8 = 0;
  // A true condition adds 1, so this counts the objects on layer 8 that also have a collider.
  scene->ForEachObject([&](GameObject& o) { layer8 += o.layer == 8 && o.GetComponent<Collider>(); });
  EXPECT_GE(layer8, 1);
  EXPECT_EQ(Named("FloorTrigger").size(), 1u);
  EXPECT_GE(Tagged("GiftBox").size(), 1u);
}

// A gift box bobs between where it is placed and the world height 0.8; all of that lies above
// the top of the floor it stands on, so it never sinks into the floor.
TEST_P(Level, EveryGiftBoxBobsAboveTheFloorUnderIt) {
  constexpr float kBobHeight = 0.8f;
  for (GameObject* box : Tagged("GiftBox")) {
    SCOPED_TRACE(box->name);
    const Vector3 p = box->transform()->position();
    // The highest solid top under the box (axis-aligned footprints) that is not above it.
    float floorTop = -1e9f;
    scene->ForEachObject([&](GameObject& o) {
      auto* c = o.GetComponent<BoxCollider>();
      // Triggers hold nothing up and a rigidbody may move away, so neither counts as floor.
      if (!c || c->isTrigger || o.GetComponent<Rigidbody>()) return;
      const Vector3 s = o.transform()->lossyScale();
      const Vector3 centre = o.transform()->position() + Vector3::Scale(c->center, s);
      // fabs keeps the half extents positive under a mirrored (negative) scale.
      const float hx = std::fabs(c->size.x * s.x) * 0.5f, hz = std::fabs(c->size.z * s.z) * 0.5f;
      if (std::fabs(p.x - centre.x) > hx || std::fabs(p.z - centre.z) > hz) return;
      const float top = Top(&o);
      // Surfaces more than 0.05 above the box's origin, such as something overhead, are passed
      // over; of the rest the highest wins.
      if (top <= p.y + 0.05f) floorTop = std::max(floorTop, top);
    });
    ASSERT_GT(floorTop, -1e9f) << "no floor under it";
    const float half = box->GetComponent<BoxCollider>()->size.y * 0.5f * box->transform()->lossyScale().y;
    // The lowest point of the bob is the lower of the two heights. Placed at 1.2 with half height
    // 0.25, the box comes down to 0.8 and its underside to 0.55, which clears a floor top of 0.5.
    EXPECT_GE(std::min(p.y, kBobHeight) - half, floorTop - 0.01f) << "at x " << p.x << " z " << p.z;
  }
}

TEST_P(Level, TheRestartFloorAndTheFloorTriggerLieUnderEverythingSolid) {
  auto floors = Tagged("RestartFloor");
  ASSERT_EQ(floors.size(), 1u);
  const float restartTop = Top(floors[0]);
  GameObject* floorTrigger = Named("FloorTrigger")[0];
  const float triggerTop = Top(floorTrigger);
  EXPECT_LT(restartTop, Bottom(floorTrigger)) << "fragments are cleaned up before they reach the restart floor";
  scene->ForEachObject([&](GameObject& o) {
    auto* c = o.GetComponent<BoxCollider>();
    // The restart floor is left out because it lies lowest of all. FloorTrigger is passed over as
    // a trigger; were it solid, its own bottom would be compared with its own top and fail.
    if (!c || c->isTrigger || &o == floors[0]) return;
    EXPECT_GT(Bottom(&o), triggerTop) << o.name;
  });
}

TEST_P(Level, EveryBreakableIsChildOneOfAnActivationSite) {
  auto breakables = Tagged("Breakable");
  EXPECT_GE(breakables.size(), 10u);
  for (GameObject* b : breakables) {
    SCOPED_TRACE(b->name);
    GameObject* site = b->transform()->parent()->gameObject();
    EXPECT_EQ(Child(site, 1), b);
    bool trigger = false;
    // Any direct child of the site may carry the trigger control; its index is not fixed, unlike
    // the breakable's.
    for (Transform* c : site->transform()->children())
      trigger |= c->gameObject()->GetComponent<BreakableObjectTriggerControl>() != nullptr;
    EXPECT_TRUE(trigger);
  }
}

TEST_P(Level, TheRouteIsOrderedAndItsZoneStepsPointAtZones) {
  std::vector<AutopilotWaypoint*> route;
  scene->ForEachObject([&](GameObject& o) {
    if (auto* w = o.GetComponent<AutopilotWaypoint>()) route.push_back(w);
  });
  ASSERT_GT(route.size(), 10u);
  std::set<int> orders;
  int zones = 0;
  for (AutopilotWaypoint* w : route) {
    SCOPED_TRACE(w->gameObject()->name);
    // insert reports false in second when the order is already taken. Gaps between orders are
    // allowed.
    EXPECT_TRUE(orders.insert(w->order).second) << "duplicate order " << w->order;
    EXPECT_TRUE(w->action == "walk" || w->action == "wait" || w->action == "zone" || w->action == "climb" ||
                w->action == "sweep" || w->action == "tap")
        << w->action;
    if (w->action == "zone") {
      ++zones;
      GameObject* t = w->target.Get();
      ASSERT_TRUE(t);
      bool hasTrigger = false;
      // Depth-first walk from the target itself down, so a step may point at the trigger or at any
      // object above it in the hierarchy.
      std::vector<Transform*> stack{t->transform()};
      while (!stack.empty()) {
        Transform* x = stack.back();
        stack.pop_back();
        hasTrigger |= x->gameObject()->tag == "Trigger";
        for (Transform* c : x->children()) stack.push_back(c);
      }
      EXPECT_TRUE(hasTrigger);
    }
    if (w->action == "sweep") {
      EXPECT_TRUE(w->target.Get());
    }
  }
  // One zone step for every buy-zone of the course, the boat, each ladder and the bridge.
  EXPECT_EQ(zones, static_cast<int>(Tagged("Trigger").size()));
  EXPECT_GE(zones, 3);
}

// Range excludes its end, so the parameters are 0 to 9. The name adds one to match the level
// number players see: parameter 0 is Level1 and 9 is Level10.
INSTANTIATE_TEST_SUITE_P(EveryLevel, Level, ::testing::Range(0, 10),
                         [](const ::testing::TestParamInfo<int>& i) { return "Level" + std::to_string(i.param + 1); });

}  // namespace
}  // namespace sb::test
