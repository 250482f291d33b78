/*
 * Checks that world placements written to a child stay exact after something above it in the
 * hierarchy changes. Each case builds a fresh engine with a grandparent, parent and child, writes
 * the child once, applies one change, then writes again and reads the world position back. The
 * order matters: the first write comes before the change, so anything kept from it would be out of
 * date by the second.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"

using namespace sb;

namespace {

// The text names the case and the step, as one loop runs them all.
void ExpectNear(Vector3 a, Vector3 b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// Raw pointers into the scene of the current case's engine, filled in again for each case.
struct Chain {
  Transform* grand;
  Transform* parent;
  Transform* other;  // a second possible parent
  Transform* child;
};

// A child's world writes go through its parent's world-to-local matrix, kept between changes:
// after any change up the chain, a world placement written to the child must come out as written.
TEST(Transform, WorldWritesUnderAParentFollowEveryChangeUpTheChain) {
  struct Case {
    const char* name;
    // Makes exactly one change, either to a transform above the child or to which parent it has.
    std::function<void(Chain&)> change;
  };
  const Case cases[] = {
      {"the parent moves", [](Chain& c) { c.parent->SetPosition({3, -1, 2}); }},
      {"the parent turns", [](Chain& c) { c.parent->SetRotation(Quaternion::Euler(0, 70, 20)); }},
      {"the parent's local position is set", [](Chain& c) { c.parent->SetLocalPosition({-2, 4, 0}); }},
      {"the grandparent scales", [](Chain& c) { c.grand->SetLocalScale({2, 2, 2}); }},
      {"the grandparent moves and turns",
       [](Chain& c) { c.grand->SetPositionAndRotation({0, 5, -3}, Quaternion::Euler(30, 0, 0)); }},
      {"the child moves to another parent", [](Chain& c) { c.child->SetParent(c.other, true); }},
      {"the parent moves to another grandparent", [](Chain& c) { c.parent->SetParent(c.other, false); }},
  };
  for (const Case& k : cases) {
    Engine engine;
    Scene& s = engine.scene();
    Chain c;
    c.grand = s.CreateObject("grand")->transform();
    c.parent = s.CreateObject("parent", c.grand)->transform();
    c.other = s.CreateObject("other")->transform();
    c.child = s.CreateObject("child", c.parent)->transform();
    c.grand->SetPosition({1, 2, 3});
    c.parent->SetLocalPosition({0, 1, 0});
    c.parent->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    c.other->SetPositionAndRotation({-4, 0, 1}, Quaternion::Euler(0, -45, 0));
    // Written once before the change, so whatever the write keeps is in use.
    c.child->SetPositionAndRotation({5, 0, 0}, Quaternion::Euler(0, 10, 0));
    ExpectNear(c.child->position(), {5, 0, 0}, std::string(k.name) + ": before");

    // In the first case the parent goes from (1, 3, 3) to (3, -1, 2). A matrix left from before
    // would put the child off by that same move, (2, -4, -1).
    k.change(c);
    const Vector3 target{-1, 7, 2};
    c.child->SetPositionAndRotation(target, Quaternion::Euler(0, 10, 0));
    ExpectNear(c.child->position(), target, std::string(k.name) + ": SetPositionAndRotation");
    c.child->SetPosition(target + Vector3{1, 0, 0});
    ExpectNear(c.child->position(), target + Vector3{1, 0, 0}, std::string(k.name) + ": SetPosition");
    // Asked for anew, because one case gives the child another parent and c.parent would then be
    // the wrong one. The round trip checks that the parent's two directions agree with each other.
    Transform* p = c.child->parent();
    ExpectNear(p->InverseTransformPoint(p->TransformPoint({0.5f, -2, 3})), {0.5f, -2, 3},
               std::string(k.name) + ": InverseTransformPoint");
  }
}

}  // namespace
