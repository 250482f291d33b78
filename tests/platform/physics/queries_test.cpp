// Queries: ray and sphere casts, overlaps and the sphere push-out used by the rope.
#include "tests/platform/physics/physics_fixture.h"

namespace sb::test {
namespace {

using QueriesTest = PhysicsTest;

// From top to bottom the ray meets the zone (top at 3.5), the crate (1.5) and the ground (0). Each
// query removes or admits one of them, so the expected collider changes with it.
TEST_F(QueriesTest, RaycastFindsTheNearestColliderWithinMaskAndDistance) {
  GameObject* ground = Ground();
  GameObject* crate = Box("crate", {0, 1, 0}, {1, 1, 1});
  crate->layer = 8;
  GameObject* zone = Box("zone", {0, 3, 0}, {1, 1, 1});
  zone->GetComponent<Collider>()->isTrigger = true;
  Steps(1);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, kAllLayers, &hit));
  EXPECT_EQ(hit.collider, crate->GetComponent<Collider>()) << "triggers are skipped by default";
  // From y = 10 down to the crate's top at 1.5.
  EXPECT_NEAR(hit.distance, 8.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
  // The last argument lets triggers count, and the zone is the first thing on the way down.
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, kAllLayers, &hit, true));
  EXPECT_EQ(hit.collider, zone->GetComponent<Collider>());
  // The mask has every bit but the crate's layer 8, so the ray passes through the crate to the
  // ground.
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, ~(1u << 8), &hit));
  EXPECT_EQ(hit.collider, ground->GetComponent<Collider>());
  // Five units down ends at y = 5, still above the zone. The hit argument may be left out when
  // only the answer matters.
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 5));
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 0, 0}, 20)) << "a zero direction hits nothing";
}

// A query between steps sees the colliders added since the last step with the fields set after
// AddComponent, and none that were switched off again before it.
TEST_F(QueriesTest, QueriesSeeCollidersAddedSinceTheStepAndNotThoseSwitchedOffAgain) {
  GameObject* ground = Ground();
  // Only the ground has been through a step; the three boxes below are new to the world when the
  // queries run.
  Steps(1);
  GameObject* tall = Box("tall", {0, 1, 0}, {1, 2, 1});
  GameObject* off = Box("off", {3, 1, 0}, {1, 2, 1});
  off->GetComponent<Collider>()->SetEnabled(false);
  GameObject* crate = Box("crate", {6, 0.5f, 0}, {1, 1, 1}, true);
  RaycastHit hit;
  ASSERT_TRUE(world.Raycast({0, 10, 0}, {0, -1, 0}, 20, kAllLayers, &hit));
  EXPECT_EQ(hit.collider, tall->GetComponent<Collider>());
  // The default size of 1 would put the top at 1.5 and give 8.5; the size of 2 puts it at 2.
  EXPECT_NEAR(hit.distance, 8.0f, 1e-3f) << "the size set after AddComponent";
  ASSERT_TRUE(world.Raycast({3, 10, 0}, {0, -1, 0}, 20, kAllLayers, &hit));
  // The ray goes down where the switched-off box stands and must reach the ground beneath it.
  EXPECT_EQ(hit.collider, ground->GetComponent<Collider>());
  ASSERT_TRUE(world.Raycast({6, 10, 0}, {0, -1, 0}, 20, kAllLayers, &hit));
  EXPECT_EQ(hit.rigidbody(), crate->GetComponent<Rigidbody>()) << "a new body is in the world for the query";
  // The crate's top is at 1. No step has run since it was made, so it has not moved.
  EXPECT_NEAR(hit.distance, 9.0f, 1e-3f);
  // The next step takes them all as they are; the one switched off joins when switched on.
  off->GetComponent<Collider>()->SetEnabled(true);
  Steps(1);
  ASSERT_TRUE(world.Raycast({3, 10, 0}, {0, -1, 0}, 20, kAllLayers, &hit));
  EXPECT_EQ(hit.collider, off->GetComponent<Collider>());
}

// The children have colliders but no Rigidbody of their own, so both belong to the parent's body.
// A hit must still name the child that was struck, while rigidbody() gives the parent's.
TEST_F(QueriesTest, RaycastNamesTheChildColliderOfACompoundBody) {
  GameObject* body = engine.scene().CreateObject("body");
  // Kinematic, so the body does not fall during the step and the children stay under the rays.
  body->AddComponent<Rigidbody>()->isKinematic = true;
  GameObject* left = engine.scene().CreateObject("left", body->transform());
  left->transform()->SetLocalPosition({-2, 0, 0});
  left->AddComponent<BoxCollider>();
  GameObject* right = engine.scene().CreateObject("right", body->transform());
  right->transform()->SetLocalPosition({2, 0, 0});
  right->AddComponent<BoxCollider>();
  Steps(1);
  RaycastHit hit;
  ASSERT_TRUE(world.Raycast({2, 5, 0}, {0, -1, 0}, 10, kAllLayers, &hit));
  EXPECT_EQ(hit.collider, right->GetComponent<Collider>());
  EXPECT_EQ(hit.rigidbody(), body->GetComponent<Rigidbody>());
  // The second ray strikes the other child, so always answering with the same collider of the body
  // would fail.
  ASSERT_TRUE(world.Raycast({-2, 5, 0}, {0, -1, 0}, 10, kAllLayers, &hit));
  EXPECT_EQ(hit.collider, left->GetComponent<Collider>());
}

TEST_F(QueriesTest, SphereCastStopsWhereTheSphereTouches) {
  Box("wall", {5, 0, 0}, {1, 4, 4});
  RaycastHit hit;
  // The distance is how far the sphere's centre travels, not where the surfaces meet.
  ASSERT_TRUE(world.SphereCast({0, 0, 0}, 0.5f, {1, 0, 0}, 10, kAllLayers, &hit));
  EXPECT_NEAR(hit.distance, 4.0f, 0.05f);  // wall face at 4.5, minus the radius
  // The wall's top is at y = 2 and the sphere's lowest point at 2.5, so it passes over.
  EXPECT_FALSE(world.SphereCast({0, 3, 0}, 0.5f, {1, 0, 0}, 10, kAllLayers, &hit));
}

TEST_F(QueriesTest, OverlapSphereListsTouchedColliders) {
  GameObject* a = Box("a", {0, 0, 0}, {1, 1, 1});
  GameObject* b = Box("b", {1.2f, 0, 0}, {1, 1, 1});
  Box("far", {10, 0, 0}, {1, 1, 1});
  // The sphere covers x from 0.3 to 0.9. Box a ends at 0.5 and b begins at 0.7, so it reaches into
  // both across the gap between them.
  std::vector<Collider*> hits = world.OverlapSphere({0.6f, 0, 0}, 0.3f);
  ASSERT_EQ(hits.size(), 2u);
  // The order is checked too: a, created first, comes first.
  EXPECT_EQ(hits[0], a->GetComponent<Collider>());
  EXPECT_EQ(hits[1], b->GetComponent<Collider>());
}

// The result is the offset to add to the sphere's centre, and exactly zero when nothing needs to
// move it.
TEST_F(QueriesTest, SpherePushOutMovesParticlesOutOfStaticAndKinematicSolidsOnly) {
  Ground();
  // Sunk 0.1 into the ground: pushed straight up by 0.1.
  Vector3 push = world.SpherePushOut({0, 0.1f, 0}, 0.2f);
  EXPECT_NEAR(push.x, 0, 1e-3f);
  EXPECT_NEAR(push.y, 0.1f, 2e-3f);
  EXPECT_EQ(world.SpherePushOut({0, 1, 0}, 0.2f), Vector3{});
  // In the corner between the ground and a wall: out of both.
  Box("wall", {1.5f, 1, 0}, {1, 2, 4});
  // The wall's face is at x = 1 and the ground at y = 0, so the sphere is 0.1 deep in each. The
  // right place for its centre is one radius from both, at (0.8, 0.2).
  push = world.SpherePushOut({0.9f, 0.1f, 0}, 0.2f);
  EXPECT_NEAR(0.9f + push.x, 0.8f, 5e-3f);
  EXPECT_NEAR(0.1f + push.y, 0.2f, 5e-3f);
  // Dynamic bodies and triggers do not push.
  GameObject* ball = Box("ball", {-5, 2, 0}, {1, 1, 1}, true);
  // Keeps the ball at the queried point during the step; otherwise it would start to fall.
  ball->GetComponent<Rigidbody>()->useGravity = false;
  GameObject* zone = Box("zone", {-8, 2, 0}, {1, 1, 1});
  zone->GetComponent<Collider>()->isTrigger = true;
  Steps(1);
  // The sphere sits at the very centre of the box, so a zero result can only mean that the box was
  // left out.
  EXPECT_EQ(world.SpherePushOut({-5, 2, 0}, 0.2f), Vector3{});
  EXPECT_EQ(world.SpherePushOut({-8, 2, 0}, 0.2f), Vector3{});
}

// Steps counts on this value: the fixture's frame time is also 0.02, which makes one frame one
// fixed step.
TEST_F(QueriesTest, FixedStepIsReadableByGameCode) {
  EXPECT_FLOAT_EQ(Physics::fixedDeltaTime(), 0.02f);
}

}  // namespace
}  // namespace sb::test
