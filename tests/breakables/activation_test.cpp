// Waking breakables through their activation triggers, handing out the payout and culling
// components, the free-fall volume and the demolition log line.
#include "tests/breakables/breakables_fixture.h"

namespace sb::test {
namespace {

// These tests build small object trees in the fixture's engine, run a few frames, and then read
// active flags, component counts, isKinematic, the log and the money store. The activation site
// tests share the site, trigger and breakable pointers, which BuildSite fills, so it has to run
// before MoveTo carries a Visitor into the trigger. The other tests build their own trees and
// leave those pointers null.
class ActivationTest : public BreakablesTest {
 protected:
  // An activation site at the origin: child 0 the trigger, child 1 the sleeping breakable.
  void BuildSite() {
    site = Make("Site");
    trigger = Box("Trigger", {0, 1, 0}, {2, 2, 2}, site);
    trigger->GetComponent<BoxCollider>()->isTrigger = true;
    trigger->AddComponent<BreakableObjectTriggerControl>();
    // The trigger spans z from -1 to 1 and the crate from 5.5 to 6.5, so a visitor crossing at z =
    // 0 meets the trigger but never the crate.
    breakable = Box("Crate", {0, 1, 6}, {1, 1, 1}, site);
    breakable->tag = "Breakable";
    breakable->SetActive(false);
  }
  // A kinematic body of the given tag waiting at x = -6, outside the trigger.
  GameObject* Visitor(const std::string& tag) {
    GameObject* v = Box("Visitor", {-6, 1, 0}, {0.5f, 0.5f, 0.5f});
    v->tag = tag;
    v->AddComponent<Rigidbody>()->isKinematic = true;
    return v;
  }
  void MoveTo(GameObject* v, Vector3 p) {
    // The body is moved through physics, and three steps leave time for the trigger callbacks
    // before the caller checks anything.
    v->GetComponent<Rigidbody>()->MovePosition(p);
    Steps(3);
  }

  GameObject* site = nullptr;
  GameObject* trigger = nullptr;
  GameObject* breakable = nullptr;
};

TEST_F(ActivationTest, OnlyAPlayerColliderWakesTheBreakable) {
  struct Case {
    const char* tag;
    bool wakes;
  };
  for (const Case c : {Case{"Player", true}, Case{"CharacterRG", false}, Case{"Untagged", false}}) {
    SCOPED_TRACE(c.tag);
    // This removes the previous case's objects, so the stored pointers must not be used again
    // until BuildSite has replaced them.
    engine.scene().DestroyAll();
    BuildSite();
    GameObject* v = Visitor(c.tag);
    Steps(2);
    MoveTo(v, {0, 1, 0});
    EXPECT_EQ(breakable->activeSelf(), c.wakes);
    EXPECT_EQ(trigger->activeSelf(), !c.wakes);
  }
}

TEST_F(ActivationTest, TheTriggerFiresOnlyOnce) {
  BuildSite();
  GameObject* v = Visitor("Player");
  Steps(2);
  MoveTo(v, {0, 1, 0});
  // Both halves of the first wake are required here; without them the final checks would also pass
  // for a trigger that had never fired.
  ASSERT_TRUE(breakable->activeSelf());
  ASSERT_FALSE(trigger->activeSelf());
  // Whatever puts the breakable back to sleep, walking through the site again cannot wake it.
  breakable->SetActive(false);
  MoveTo(v, {-6, 1, 0});
  MoveTo(v, {0, 1, 0});
  EXPECT_FALSE(breakable->activeSelf());
  EXPECT_FALSE(trigger->activeSelf());
}

TEST_F(ActivationTest, LeavingTheTriggerHasNoEffect) {
  BuildSite();
  // This tag does not wake the crate on entry, so any change seen at the end could come only from
  // the exit.
  GameObject* v = Visitor("CharacterRG");
  Steps(2);
  MoveTo(v, {0, 1, 0});
  MoveTo(v, {-6, 1, 0});
  EXPECT_FALSE(breakable->activeSelf());
  EXPECT_TRUE(trigger->activeSelf());
}

// Root, A (active) with A1 (active) and A2 (inactive), B (inactive) with B1 (active itself).
struct Tree {
  // The pointers do not own the objects and last until the next DestroyAll.
  GameObject *root, *a, *a1, *a2, *b, *b1;
};

TEST_F(ActivationTest, DistributionSkipsInactiveDescendantsAndFollowsTheRootTag) {
  struct Case {
    const char* tag;
    bool culler;  // EnableControl rather than ParticleDestroy
  };
  for (const Case c : {Case{"Breakable", true}, Case{"RigidRootParticle", true}, Case{"Untagged", false}}) {
    SCOPED_TRACE(c.tag);
    engine.scene().DestroyAll();
    Tree t;
    t.root = Make("Root");
    t.root->tag = c.tag;
    t.a = Make("A", t.root);
    t.a1 = Make("A1", t.a);
    t.a2 = Make("A2", t.a);
    t.b = Make("B", t.root);
    t.b1 = Make("B1", t.b);
    t.a2->SetActive(false);
    t.b->SetActive(false);
    // The component is added after the active flags are set, so it meets the finished tree
    // whenever it runs.
    t.root->AddComponent<AddScriptChildren>();
    Steps(2);
    for (GameObject* o : {t.root, t.a, t.a1}) {
      SCOPED_TRACE(o->name);
      // Comparing sizes rather than presence also catches a component handed out twice.
      EXPECT_EQ(o->GetComponents<EnableControl>().size(), c.culler ? 1u : 0u);
      EXPECT_EQ(o->GetComponents<ParticleDestroy>().size(), c.culler ? 0u : 1u);
    }
    // B1 is active itself but is skipped because its parent B is inactive.
    for (GameObject* o : {t.a2, t.b, t.b1}) {
      SCOPED_TRACE(o->name);
      EXPECT_FALSE(o->GetComponent<EnableControl>());
      EXPECT_FALSE(o->GetComponent<ParticleDestroy>());
    }
  }
}

TEST_F(ActivationTest, UntaggedRootWithThreeActiveDescendantsEndsWithFourPayouts) {
  GameObject* root = Make("Wall");
  GameObject* left = Make("Left", root);
  Make("Brick", left);
  Make("Right", root);
  root->AddComponent<AddScriptChildren>();
  Steps(1);
  // The root is counted too: Wall, Left, Brick and Right make 4.
  EXPECT_EQ(CountIn<ParticleDestroy>(root), 4);
  EXPECT_EQ(CountIn<EnableControl>(root), 0);
}

TEST_F(ActivationTest, DistributionWaitsUntilTheBreakableWakes) {
  GameObject* crate = Make("Crate");
  crate->tag = "Breakable";
  Make("Lid", crate);
  crate->AddComponent<AddScriptChildren>();
  // The crate goes to sleep before any frame has run, so the distribution has had no chance to
  // start.
  crate->SetActive(false);
  Steps(3);
  // CountIn includes inactive objects, so 0 means nothing was added, not that it was hidden.
  EXPECT_EQ(CountIn<EnableControl>(crate), 0);
  crate->SetActive(true);
  Steps(1);
  EXPECT_EQ(CountIn<EnableControl>(crate), 2);
}

TEST_F(ActivationTest, TheCharacterStartsFallingInAFreeFallVolume) {
  Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
  GameObject* volume = Box("Hole", {0, 3, 0}, {3, 2, 3});
  volume->GetComponent<BoxCollider>()->isTrigger = true;
  volume->AddComponent<PlayerTriggerControl>();
  struct Case {
    const char* tag;
    bool falls;
  };
  // Bodies stay in the scene between cases, so each starts 3 further along: -8, -5, -2. Even the
  // last one's edge, at -1.75, is outside the volume, which begins at -1.5.
  float x = -8;
  for (const Case c : {Case{"CharacterRG", true}, Case{"Player", false}, Case{"Untagged", false}}) {
    SCOPED_TRACE(c.tag);
    GameObject* body = Box(std::string("Body ") + c.tag, {x, 3, 0}, {0.5f, 0.5f, 0.5f});
    body->tag = c.tag;
    Rigidbody* rb = body->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    Steps(2);
    rb->MovePosition({0, 3, 0});
    Steps(2);
    EXPECT_EQ(rb->isKinematic, !c.falls);
    // Out again, then wait: a body that was let go falls to the ground.
    rb->MovePosition({x, 3, 0});
    // Sixty steps are 1.2 s, ample for the drop from y = 3; a body at rest on the ground has its
    // centre near 0.25, well under the limit of 1.
    Steps(60);
    if (c.falls)
      EXPECT_LT(body->transform()->position().y, 1.0f);
    else
      EXPECT_FLOAT_EQ(body->transform()->position().y, 3.0f);
    x += 3;
  }
}

TEST_F(ActivationTest, MoneyControlLogsTheFragmentCountAndPaysNothing) {
  // A starting value other than 0 reveals a reset as well as a payment.
  PlayerPrefs::SetInt(keys::TotalMoney, 7);
  GameObject* crate = Make("Crate");
  crate->transform()->SetPosition({0, 3, 0});
  crate->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube();
  crate->AddComponent<MeshRenderer>();
  crate->AddComponent<BoxCollider>();
  Destruction* d = crate->AddComponent<Destruction>();
  d->pieces = 9;
  crate->AddComponent<MoneyControl>();
  Steps(1);
  LogCapture log;
  ASSERT_TRUE(d->Demolish());
  // The expected number comes from the fragments really made, so the test does not rely on getting
  // exactly the 9 requested.
  const size_t made = d->fragments().size();
  ASSERT_GT(made, 1u);
  EXPECT_EQ(log.Count(std::to_string(made)), 1);
  // Two more frames give a delayed payment time to show up.
  Steps(2);
  EXPECT_EQ(Money(), 7);
}

}  // namespace
}  // namespace sb::test
