// Rigid bodies: falling and resting, kinematic switching, constraints, move-position, sleeping,
// continuous collision.
#include <cmath>

#include "tests/platform/physics/physics_fixture.h"

namespace sb::test {
namespace {

using BodiesTest = PhysicsTest;

TEST_F(BodiesTest, ABoxFallsAndRestsOnTheGroundThenSleeps) {
  Ground();
  GameObject* box = Box("box", {0, 5, 0}, {1, 1, 1}, true);
  Record(box);
  // Free fall: after 0.5 s it has dropped g t^2 / 2 (within a step of integration error).
  Steps(25);
  float fallen = 5 - box->transform()->position().y;
  EXPECT_NEAR(fallen, 0.5f * 9.81f * 0.25f, 0.15f);
  Steps(150);
  EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.03f);
  EXPECT_LT(box->GetComponent<Rigidbody>()->velocity().Magnitude(), 0.05f);
  EXPECT_EQ(log.Count("box CE ground"), 1);
  EXPECT_EQ(log.Count("box CX ground"), 0);
  Steps(200);
  EXPECT_TRUE(box->GetComponent<Rigidbody>()->IsSleeping());
  EXPECT_EQ(log.Count("box CX ground"), 0) << "falling asleep must not end the contact";
}

TEST_F(BodiesTest, KinematicFlagSwitchedMidRun) {
  Ground();
  GameObject* box = Box("box", {0, 0.5f, 0}, {1, 1, 1}, true);
  auto* rb = box->GetComponent<Rigidbody>();
  Record(box);
  Steps(20);
  ASSERT_EQ(log.Count("box CE ground"), 1);

  // Kinematic: no gravity, no collision events against static colliders, moved only by us.
  rb->isKinematic = true;
  rb->MovePosition({0, 3, 0});
  Steps(1);
  EXPECT_EQ(log.Count("box CX ground"), 1);
  Steps(50);
  EXPECT_NEAR(box->transform()->position().y, 3.0f, 1e-4f);

  // Dynamic again: it falls back and touches the ground a second time.
  rb->isKinematic = false;
  Steps(100);
  EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.03f);
  EXPECT_EQ(log.Count("box CE ground"), 2);
}

TEST_F(BodiesTest, AKinematicBodyPushesADynamicOne) {
  Ground();
  GameObject* crate = Box("crate", {2, 0.5f, 0}, {1, 1, 1}, true);
  GameObject* pusher = Box("pusher", {0, 0.5f, 0}, {1, 1, 1}, true);
  auto* rb = pusher->GetComponent<Rigidbody>();
  rb->isKinematic = true;
  for (int i = 1; i <= 100; ++i) {
    rb->MovePosition({0.04f * i, 0.5f, 0});
    Steps(1);
  }
  // The pusher ends at x = 4; the crate has been shoved ahead of it.
  EXPECT_NEAR(pusher->transform()->position().x, 4.0f, 1e-3f);
  EXPECT_GT(crate->transform()->position().x, 4.9f);
}

TEST_F(BodiesTest, FrozenYHoldsHeightWhileOtherAxesMove) {
  GameObject* box = Box("box", {0, 2, 0}, {1, 1, 1}, true);
  auto* rb = box->GetComponent<Rigidbody>();
  rb->constraints = kFreezePositionY | kFreezeRotation;
  rb->SetVelocity({1, 0, 0});
  Steps(50);
  EXPECT_FLOAT_EQ(box->transform()->position().y, 2.0f);
  EXPECT_NEAR(box->transform()->position().x, 1.0f, 0.05f);
  // Move-position cannot move a frozen axis either.
  rb->MovePosition({1, 5, 0});
  Steps(1);
  EXPECT_FLOAT_EQ(box->transform()->position().y, 2.0f);
  // Released, it falls.
  rb->constraints = kFreezeNone;
  Steps(10);
  EXPECT_LT(box->transform()->position().y, 1.9f);
}

struct WallCase {
  const char* name;
  bool kinematic;
  bool kinematicWall;
  float stepLength;  // distance asked for per step
};

// Test listings and failure messages name the case.
void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }

class MoveAgainstWall : public PhysicsTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(MoveAgainstWall, StopsAtTheWallAndNeverPassesIt) {
  const WallCase& c = GetParam();
  Ground();
  // Wall face at x = 4.5; a unit box stops with its centre at 4.
  GameObject* wall = Box("wall", {5, 1, 0}, {1, 2, 10}, c.kinematicWall);
  if (c.kinematicWall) wall->GetComponent<Rigidbody>()->isKinematic = true;
  GameObject* box = Box("box", {0, 0.5f, 0}, {1, 1, 1}, true);
  auto* rb = box->GetComponent<Rigidbody>();
  rb->isKinematic = c.kinematic;
  rb->constraints = kFreezeRotation;
  Steps(5);
  float maxX = -1e9f;
  for (int i = 0; i < 80; ++i) {
    Vector3 p = rb->position();
    rb->MovePosition({p.x + c.stepLength, p.y, p.z});
    Steps(1);
    maxX = std::max(maxX, box->transform()->position().x);
  }
  EXPECT_LE(maxX, 4.0f + 0.01f);
  EXPECT_GE(box->transform()->position().x, 3.95f);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveAgainstWall,
                         ::testing::Values(WallCase{"DynamicWalking", false, false, 0.1f},
                                           WallCase{"DynamicOneBigJump", false, false, 25.0f},
                                           WallCase{"KinematicWalking", true, false, 0.1f},
                                           WallCase{"DynamicAgainstKinematicWall", false, true, 0.3f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodiesTest, MovePositionSlidesAlongAWallItMeetsAtAnAngle) {
  Ground();
  Box("wall", {5, 1, 0}, {1, 2, 20});
  GameObject* box = Box("box", {3.9f, 0.5f, 0}, {1, 1, 1}, true);
  auto* rb = box->GetComponent<Rigidbody>();
  rb->constraints = kFreezeRotation;
  Steps(5);
  Vector3 p = rb->position();
  rb->MovePosition(p + Vector3{1, 0, 1});
  Steps(1);
  EXPECT_LE(box->transform()->position().x, 4.01f);
  EXPECT_GT(box->transform()->position().z, 0.9f);
}

TEST_F(BodiesTest, ContinuousCollisionKeepsSmallFastFragmentsOutOfThinWalls) {
  Box("wall", {5, 0, 0}, {0.1f, 4, 4});
  for (bool ccd : {true, false}) {
    GameObject* chip = Box(ccd ? "ccd" : "plain", {0, 0, 0}, {0.1f, 0.1f, 0.1f}, true);
    auto* rb = chip->GetComponent<Rigidbody>();
    rb->useGravity = false;
    rb->continuousCollision = ccd;
    rb->SetVelocity({150, 0, 0});  // 3 m per step, thirty times its size
    Steps(10);
    if (ccd) {
      EXPECT_LT(chip->transform()->position().x, 5.0f);
    }
    else EXPECT_GT(chip->transform()->position().x, 5.0f) << "the scene must be able to tunnel without it";
    Destroy(chip);
    Steps(1);
  }
}

TEST_F(BodiesTest, SleepingBodiesWakeWhenStruck) {
  Ground();
  GameObject* low = Box("low", {0, 0.5f, 0}, {1, 1, 1}, true);
  auto* rb = low->GetComponent<Rigidbody>();
  Steps(5);
  rb->Sleep();
  Steps(5);
  EXPECT_TRUE(rb->IsSleeping());
  GameObject* high = Box("high", {0.3f, 3, 0}, {1, 1, 1}, true);
  high->GetComponent<Rigidbody>()->SetVelocity({0, -5, 0});
  for (int i = 0; i < 30 && rb->IsSleeping(); ++i) Steps(1);
  EXPECT_FALSE(rb->IsSleeping());
}

TEST_F(BodiesTest, ChildCollidersFormOneBodyAndItsObjectHearsTheirContacts) {
  Ground();
  GameObject* body = engine.scene().CreateObject("body");
  body->transform()->SetPosition({0, 3, 0});
  body->AddComponent<Rigidbody>();
  GameObject* foot = engine.scene().CreateObject("foot", body->transform());
  foot->transform()->SetLocalPosition({0, -1, 0});
  foot->AddComponent<SphereCollider>()->radius = 0.5f;
  Record(body);
  Steps(150);
  // The body rests on its foot: origin one unit above the sphere's centre, which is 0.5 up.
  EXPECT_NEAR(body->transform()->position().y, 1.5f, 0.05f);
  EXPECT_EQ(foot->GetComponent<Collider>()->attachedRigidbody(), body->GetComponent<Rigidbody>());
  EXPECT_EQ(log.Count("body CE ground"), 1);
}

TEST_F(BodiesTest, AStaticColliderParentedUnderABodyJoinsIt) {
  Ground();
  GameObject* boat = Box("boat", {5, 0.5f, 0}, {1, 1, 1});
  GameObject* rider = Box("rider", {0, 0.5f, 0}, {1, 1, 1}, true);
  Steps(5);
  EXPECT_EQ(boat->GetComponent<Collider>()->attachedRigidbody(), nullptr);
  boat->transform()->SetParent(rider->transform(), true);
  Steps(1);
  EXPECT_EQ(boat->GetComponent<Collider>()->attachedRigidbody(), rider->GetComponent<Rigidbody>());
  // Carried along: moving the rider moves the boat with it.
  auto* rb = rider->GetComponent<Rigidbody>();
  rb->MovePosition({0, 0.5f, 3});
  Steps(2);
  EXPECT_NEAR(boat->transform()->position().z, 3.0f, 0.05f);
}

// A body enabled before its colliders (assembled inactive, then activated: every new fragment)
// takes them at once; one with no collider yet still falls, and one put to sleep on the frame it
// was enabled stays asleep.
TEST_F(BodiesTest, ABodyEnabledBeforeItsColliderTakesItAtOnce) {
  Ground();
  GameObject* crate = engine.scene().CreateObject("crate");
  crate->SetActive(false);
  crate->transform()->SetPosition({0, 0.6f, 0});
  auto* rb = crate->AddComponent<Rigidbody>();
  auto* box = crate->AddComponent<BoxCollider>();
  crate->SetActive(true);
  EXPECT_EQ(box->attachedRigidbody(), rb);
  EXPECT_TRUE(box->HasShape());
  // Queries see it before any step, as a body.
  RaycastHit hit;
  ASSERT_TRUE(world.Raycast({0, 5, 0}, {0, -1, 0}, 10, kAllLayers, &hit));
  EXPECT_EQ(hit.rigidbody(), rb);
  EXPECT_EQ(world.bodyCount(), 1);

  GameObject* bare = engine.scene().CreateObject("bare");
  bare->transform()->SetPosition({5, 5, 0});
  bare->AddComponent<Rigidbody>();
  GameObject* dozing = engine.scene().CreateObject("dozing");
  dozing->transform()->SetPosition({-5, 5, 0});
  auto* dozingBody = dozing->AddComponent<Rigidbody>();
  dozingBody->Sleep();
  Steps(25);
  EXPECT_NEAR(5 - bare->transform()->position().y, 0.5f * 9.81f * 0.25f, 0.15f);
  EXPECT_TRUE(dozingBody->IsSleeping());
  EXPECT_EQ(dozing->transform()->position().y, 5.0f);
  EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.03f);  // landed on the ground

  // A collider added later joins the body that is already in the world.
  auto* ball = bare->AddComponent<SphereCollider>();
  Steps(150);
  EXPECT_EQ(ball->attachedRigidbody(), bare->GetComponent<Rigidbody>());
  EXPECT_NEAR(bare->transform()->position().y, 0.5f, 0.03f);
}

// However a body is put together (collider before or after the rigidbody, assembled inactive, its
// size set after adding, a child collider), it enters the Bullet world once, with its final shape,
// and a collider that was static for a moment leaves without scanning the pair cache: a removal
// scans it only for an object that had a pair. Changing a body's collider later costs exactly
// one re-entry (and one scan, as the body rested on the ground).
TEST_F(BodiesTest, ASpawnedBodyEntersTheWorldOnceWithItsFinalShape) {
  enum Order { kColliderFirst, kBodyFirst, kAssembledInactive, kSizedAfterBody, kChildCollider };
  for (Order order : {kColliderFirst, kBodyFirst, kAssembledInactive, kSizedAfterBody, kChildCollider}) {
    SCOPED_TRACE(static_cast<int>(order));
    Engine fresh(Config());
    PhysicsWorld w;
    fresh.AddSystem(&w);
    GameObject* ground = fresh.scene().CreateObject("ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
    fresh.RunFrame();
    const int64_t before = w.bodyEntries();
    const int64_t scansBefore = w.pairCacheScans();
    constexpr int kCount = 30;
    std::vector<GameObject*> crates;
    for (int i = 0; i < kCount; ++i) {
      GameObject* o = fresh.scene().CreateObject("crate");
      o->transform()->SetPosition({(i % 6) * 1.5f - 4, 1.0f, (i / 6) * 1.5f - 4});
      if (order == kAssembledInactive) o->SetActive(false);
      if (order == kBodyFirst || order == kAssembledInactive || order == kSizedAfterBody) o->AddComponent<Rigidbody>();
      GameObject* holder = o;
      if (order == kChildCollider) {
        holder = fresh.scene().CreateObject("part", o->transform());
        holder->transform()->SetLocalPosition({0, 0, 0});
      }
      auto* box = holder->AddComponent<BoxCollider>();
      if (order != kSizedAfterBody) box->size = {0.4f, 0.4f, 0.4f};
      if (order == kColliderFirst || order == kChildCollider) o->AddComponent<Rigidbody>();
      if (order == kSizedAfterBody) box->size = {0.4f, 0.4f, 0.4f};
      if (order == kAssembledInactive) o->SetActive(true);
      crates.push_back(o);
    }
    // A query before any step sees them already, as bodies.
    RaycastHit hit;
    ASSERT_TRUE(w.Raycast({-4, 5, -4}, {0, -1, 0}, 10, kAllLayers, &hit));
    EXPECT_EQ(hit.rigidbody(), crates[0]->GetComponent<Rigidbody>());
    fresh.RunFrames(100);
    EXPECT_EQ(w.bodyEntries() - before, kCount);
    EXPECT_EQ(w.pairCacheScans(), scansBefore);
    for (GameObject* o : crates) EXPECT_NEAR(o->transform()->position().y, 0.2f, 0.03f);  // rests on its final size

    // A new size is one re-entry, and the body rests on it.
    const int64_t settled = w.bodyEntries();
    GameObject* first = crates[0];
    BoxCollider* box = first->GetComponentInChildren<BoxCollider>();
    box->size = {1, 1, 1};
    fresh.RunFrames(100);
    EXPECT_EQ(w.bodyEntries() - settled, 1);
    EXPECT_EQ(w.pairCacheScans() - scansBefore, 1);
    EXPECT_NEAR(first->transform()->position().y, 0.5f, 0.05f);
  }
}

// A collider that is static for a moment inside an awake body's bounds has a pair with it; when
// its own Rigidbody comes, the pair leaves the world with the static object (the removal scans),
// and both bodies go on without it.
TEST_F(BodiesTest, AStaticMomentsPairLeavesWithItWhenItsBodyComes) {
  Ground();
  GameObject* crate = Box("crate", {0, 0.5f, 0}, {1, 1, 1}, true);
  Steps(1);
  const int64_t scans = world.pairCacheScans();
  GameObject* late = Box("late", {0, 0.5f, 0.8f}, {1, 1, 1});  // overlaps the crate
  RaycastHit hit;
  ASSERT_TRUE(world.Raycast({0, 5, 1.2f}, {0, -1, 0}, 10, kAllLayers, &hit));  // in the world as a static
  EXPECT_EQ(hit.collider, late->GetComponent<Collider>());
  EXPECT_EQ(hit.rigidbody(), nullptr);
  late->AddComponent<Rigidbody>();
  EXPECT_EQ(world.pairCacheScans() - scans, 1);
  Steps(100);
  // Pushed apart along z and resting side by side on the ground.
  EXPECT_GE(late->transform()->position().z - crate->transform()->position().z, 0.99f);
  EXPECT_NEAR(late->transform()->position().y, 0.5f, 0.03f);
  EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.03f);
}

// Bodies and colliders enabled while the world was not in the engine join it at its next step.
TEST(PhysicsAdoption, ComponentsEnabledWithoutTheWorldJoinAtItsNextStep) {
  RegisterPhysicsComponents();
  EngineConfig cfg;
  cfg.frameTime = 0.02;
  Engine engine(cfg);
  auto box = [&](const char* name, Vector3 at, bool body) {
    GameObject* o = engine.scene().CreateObject(name);
    o->transform()->SetPosition(at);
    o->AddComponent<BoxCollider>()->size = body ? Vector3{1, 1, 1} : Vector3{40, 1, 40};
    if (body) o->AddComponent<Rigidbody>();
    return o;
  };
  box("ground", {0, -0.5f, 0}, false);
  GameObject* early = box("early", {0, 2, 0}, true);
  {
    PhysicsWorld first;
    engine.AddSystem(&first);
    engine.RunFrames(100);
    EXPECT_NEAR(early->transform()->position().y, 0.5f, 0.03f);
    EXPECT_EQ(first.bodyCount(), 1);
    engine.RemoveSystem(&first);
  }  // gone: its components are left without a world
  GameObject* late = box("late", {3, 2, 0}, true);
  PhysicsWorld second;
  engine.AddSystem(&second);
  engine.RunFrames(1);
  EXPECT_EQ(second.bodyCount(), 2);
  EXPECT_EQ(second.colliderCount(), 3);
  GameObject* now = box("now", {-3, 2, 0}, true);
  EXPECT_EQ(second.bodyCount(), 3);  // with the world in the engine, at once
  engine.RunFrames(100);
  EXPECT_NEAR(late->transform()->position().y, 0.5f, 0.03f);
  EXPECT_NEAR(now->transform()->position().y, 0.5f, 0.03f);
  EXPECT_NEAR(early->transform()->position().y, 0.5f, 0.03f);
  engine.RemoveSystem(&second);
}

}  // namespace
}  // namespace sb::test
