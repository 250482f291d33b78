// Contact events: enter / stay / exit from contact pairs, trigger and solid switching, destroyed and
// deactivated objects, layers, delivery order.
#include <cmath>

#include "tests/platform/physics/physics_fixture.h"

namespace sb::test {
namespace {

using ContactsTest = PhysicsTest;

// A unit box moved along x from -3 to +3 through a static trigger box 1 wide at the origin.
struct WalkCase {
  const char* name;
  bool kinematic;
  float speed;  // m/s
  // The zone starts as a plain solid (the world holds no trigger at all) and is made a trigger
  // after the first step, before the walker reaches it.
  bool madeTriggerLate = false;
};

// Test listings and failure messages name the case.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class WalkThroughTrigger : public PhysicsTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkThroughTrigger, EnterOnceStayEachOverlappingStepExitOnce) {
  const WalkCase& c = GetParam();
  GameObject* zone = Box("zone", {0, 0, 0}, {1, 1, 1});
  zone->GetComponent<Collider>()->isTrigger = !c.madeTriggerLate;
  Record(zone);
  GameObject* walker = Box("walker", {-3, 0, 0}, {1, 1, 1}, true);
  auto* rb = walker->GetComponent<Rigidbody>();
  rb->useGravity = false;
  rb->isKinematic = c.kinematic;
  Record(walker);
  const float dt = 0.02f;
  int overlapping = 0;
  for (float x = -3; x <= 3; x += c.speed * dt) {
    rb->MovePosition({x, 0, 0});
    Steps(1);
    zone->GetComponent<Collider>()->isTrigger = true;
    overlapping += std::fabs(rb->position().x) < 1.0f;
  }
  EXPECT_EQ(log.Count("zone TE walker"), 1);
  EXPECT_EQ(log.Count("walker TE zone"), 1);
  EXPECT_EQ(log.Count("zone TX walker"), 1);
  EXPECT_EQ(log.Count("walker TX zone"), 1);
  // One stay per overlapping step after the entering one (touching within 0.01 may add a step).
  EXPECT_NEAR(log.Count("zone TS walker"), overlapping - 1, 1);
  EXPECT_EQ(log.Count("zone TS walker"), log.Count("walker TS zone"));
  // Enter first, exit last.
  EXPECT_EQ(log.lines.front(), "zone TE walker");
  EXPECT_EQ(log.lines.back(), "walker TX zone");
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkThroughTrigger,
                         ::testing::Values(WalkCase{"DynamicSlow", false, 2}, WalkCase{"DynamicFast", false, 10},
                                           WalkCase{"Kinematic", true, 3},
                                           WalkCase{"KinematicThroughAZoneMadeATriggerLate", true, 3, true},
                                           WalkCase{"DynamicThroughAZoneMadeATriggerLate", false, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContactsTest, StaticTriggersDoNotReportStaticColliders) {
  GameObject* zone = Box("zone", {0, 0, 0}, {2, 2, 2});
  zone->GetComponent<Collider>()->isTrigger = true;
  Record(zone);
  Box("rock", {0.5f, 0, 0}, {1, 1, 1});
  Steps(10);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(ContactsTest, ATriggerTurnedSolidAndBack) {
  GameObject* slab = Box("slab", {0, -0.5f, 0}, {4, 1, 4});
  Record(slab);
  GameObject* box = Box("box", {0, 0.5f, 0}, {1, 1, 1}, true);
  Steps(20);
  ASSERT_EQ(log.Count("slab CE box"), 1);
  EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.03f);

  // Solid -> trigger: the contact ends as a collision and begins as a trigger; the box falls in.
  slab->GetComponent<Collider>()->isTrigger = true;
  Steps(1);
  EXPECT_EQ(log.Count("slab CX box"), 1);
  EXPECT_EQ(log.Count("slab TE box"), 1);
  Steps(5);
  EXPECT_LT(box->transform()->position().y, 0.45f);
  EXPECT_EQ(log.Count("slab TS box"), 5);

  // Trigger -> solid while overlapping: the trigger contact ends and a collision begins.
  slab->GetComponent<Collider>()->isTrigger = false;
  Steps(1);
  EXPECT_EQ(log.Count("slab TX box"), 1);
  EXPECT_EQ(log.Count("slab CE box"), 2);
  // Exit of the old kind comes before the enter of the new one.
  auto it = std::find(log.lines.begin(), log.lines.end(), "slab TX box");
  EXPECT_NE(std::find(it, log.lines.end(), "slab CE box"), log.lines.end());
}

TEST_F(ContactsTest, DestroyingAnObjectInsideATriggerGivesNoExitAndNoCallbackIntoIt) {
  GameObject* zone = Box("zone", {0, 0, 0}, {3, 3, 3});
  zone->GetComponent<Collider>()->isTrigger = true;
  Record(zone);
  GameObject* body = Box("body", {0, 0, 0}, {1, 1, 1}, true);
  body->GetComponent<Rigidbody>()->useGravity = false;
  Record(body);
  Steps(5);
  ASSERT_EQ(log.Count("zone TE body"), 1);
  ASSERT_EQ(log.Count("zone TS body"), 4);
  Destroy(body);
  log.lines.clear();
  Steps(10);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(world.bodyCount(), 0);
}

// Destroys the other side when it enters.
class Shredder final : public Component {
  SB_COMPONENT(Shredder)
 public:
  bool self = false;
  void OnTriggerEnter(Collider& other) override { Destroy(self ? gameObject() : other.gameObject()); }
};

TEST_F(ContactsTest, DestroyingDuringACallbackStopsTheRestOfThatPairsCallbacks) {
  for (bool self : {false, true}) {
    log.lines.clear();
    GameObject* zone = Box("zone", {0, 0, 0}, {3, 3, 3});
    zone->GetComponent<Collider>()->isTrigger = true;
    zone->AddComponent<Shredder>()->self = self;
    Record(zone);
    GameObject* body = Box("body", {0, 0, 0}, {1, 1, 1}, true);
    body->GetComponent<Rigidbody>()->useGravity = false;
    Record(body);
    Ref<GameObject> zoneRef(zone), bodyRef(body);
    Steps(5);
    // Destroying the other side: the zone's later components still hear the enter. Destroying
    // itself: its own later components are marked too and hear nothing. The destroyed side never
    // hears anything, and nothing follows (no stay, no exit).
    EXPECT_EQ(log.Count("zone TE body"), self ? 0 : 1);
    EXPECT_EQ(log.Count("body TE zone"), 0);
    EXPECT_EQ(log.Count("zone TS body") + log.Count("body TS zone"), 0);
    EXPECT_EQ(log.Count("zone TX body") + log.Count("body TX zone"), 0);
    EXPECT_FALSE(self ? bool(zoneRef) : bool(bodyRef)) << "freed at the end of the frame";
    Destroy(zoneRef.Get());
    Destroy(bodyRef.Get());
    Steps(1);
    EXPECT_EQ(world.bodyCount(), 0);
    EXPECT_EQ(world.colliderCount(), 0);
  }
}

TEST_F(ContactsTest, DeactivationLeavesSilentlyAndReactivationEntersAgain) {
  GameObject* zone = Box("zone", {0, 0, 0}, {3, 3, 3});
  zone->GetComponent<Collider>()->isTrigger = true;
  Record(zone);
  GameObject* body = Box("body", {0, 0, 0}, {1, 1, 1}, true);
  body->GetComponent<Rigidbody>()->useGravity = false;
  Steps(3);
  body->SetActive(false);
  Steps(3);
  EXPECT_EQ(log.Count("zone TX body"), 0);
  EXPECT_EQ(log.Count("zone TS body"), 2);
  body->SetActive(true);
  Steps(1);
  EXPECT_EQ(log.Count("zone TE body"), 2);
}

TEST_F(ContactsTest, HandlersSeeTheOtherObjectsLayerAndTheMatrixFiltersLayers) {
  Ground();
  GameObject* zone = Box("zone", {0, 2, 0}, {3, 1, 3});
  zone->GetComponent<Collider>()->isTrigger = true;
  Recorder* rec = Record(zone);
  GameObject* body = Box("body", {0, 4, 0}, {1, 1, 1}, true);
  body->layer = 8;
  Steps(60);
  EXPECT_EQ(log.Count("zone TE body"), 1);
  EXPECT_EQ(rec->otherLayer, 8);
  EXPECT_NEAR(body->transform()->position().y, 0.5f, 0.05f);

  // Layer 8 stops meeting layer 0: the body now falls through the ground.
  world.IgnoreLayerCollision(8, 0);
  GameObject* ghost = Box("ghost", {5, 2, 0}, {1, 1, 1}, true);
  ghost->layer = 8;
  Steps(60);
  EXPECT_LT(ghost->transform()->position().y, -1.0f);
}

TEST_F(ContactsTest, CollisionRecordsDescribeTheOtherSide) {
  GameObject* ground = Ground();
  GameObject* box = Box("box", {0, 2, 0}, {1, 1, 1}, true);
  Recorder* onBox = Record(box);
  Recorder* onGround = Record(ground);
  Steps(60);
  ASSERT_EQ(log.Count("box CE ground"), 1);
  EXPECT_EQ(onBox->last.gameObject, ground);
  EXPECT_EQ(onBox->last.rigidbody, nullptr);
  EXPECT_EQ(onGround->last.rigidbody, box->GetComponent<Rigidbody>());
  ASSERT_GT(onBox->last.contactCount(), 0);
  EXPECT_GT(onBox->last.contacts[0].normal.y, 0.9f);    // from the ground toward the box
  EXPECT_LT(onGround->last.contacts[0].normal.y, -0.9f);
  // It hit at about sqrt(2 g h) with h = 1.5.
  EXPECT_NEAR(onBox->last.relativeVelocity.y, -std::sqrt(2 * 9.81f * 1.5f), 0.6f);
  EXPECT_GT(onBox->last.impulse.y, 0);
}

// Runs a small pile and returns its event log.
std::vector<std::string> PileLog() {
  EngineConfig cfg;
  cfg.frameTime = 0.02;
  Engine engine(cfg);
  PhysicsWorld world;
  engine.AddSystem(&world);
  EventLog log;
  GameObject* g = engine.scene().CreateObject("ground");
  g->transform()->SetPosition({0, -0.5f, 0});
  g->AddComponent<BoxCollider>()->size = {20, 1, 20};
  g->AddComponent<Recorder>()->log = &log;
  for (int i = 0; i < 12; ++i) {
    GameObject* o = engine.scene().CreateObject("b" + std::to_string(i));
    o->transform()->SetPosition({0.3f * (i % 3), 1.0f + 1.1f * i, 0.2f * (i % 2)});
    o->AddComponent<BoxCollider>();
    o->AddComponent<Rigidbody>();
    o->AddComponent<Recorder>()->log = &log;
  }
  engine.RunFrames(150);
  return log.lines;
}

TEST(PhysicsDeterminism, EventOrderIsTheSameOnEveryRun) {
  RegisterPhysicsComponents();
  std::vector<std::string> a = PileLog();
  std::vector<std::string> b = PileLog();
  EXPECT_GT(a.size(), 20u);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace sb::test
