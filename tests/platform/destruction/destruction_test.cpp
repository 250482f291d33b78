#include "platform/destruction/destruction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/destruction/fracture.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_components.h"
#include "tests/fixtures/scene_query.h"

namespace sb {
namespace {

class DestructionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPhysicsComponents();
    RegisterRenderComponents();
    RegisterDestructionComponents();
    engine_ = std::make_unique<Engine>();
    engine_->AddSystem(&world_);
    FragmentBudget::Get().Reset();
    FragmentBudget::Get().maxLive = 1000;
  }
  void TearDown() override {
    engine_->RemoveSystem(&world_);
    engine_.reset();
  }
  Scene& scene() { return engine_->scene(); }

  GameObject* Ground() {
    GameObject* g = scene().CreateObject("Ground");
    g->transform()->SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->size = {40, 1, 40};
    return g;
  }
  // A 1 m crate resting on the ground (its bottom at y = 0) unless placed elsewhere.
  GameObject* Crate(Vector3 at = {0, 0.5f, 0}, int pieces = 20, bool dynamic = true) {
    GameObject* c = scene().CreateObject("Crate");
    c->transform()->SetPosition(at);
    c->AddComponent<MeshFilter>()->sharedMesh = crateMesh_;
    c->AddComponent<MeshRenderer>();
    c->AddComponent<BoxCollider>();
    if (dynamic) c->AddComponent<Rigidbody>()->mass = 10;
    Destruction* d = c->AddComponent<Destruction>();
    d->pieces = pieces;
    return c;
  }

  std::unique_ptr<Engine> engine_;
  PhysicsWorld world_;
  std::shared_ptr<Mesh> crateMesh_ = Mesh::Cube({1, 1, 1});
};

TEST_F(DestructionTest, FragmentsReplaceTheObjectUnderTheHolder) {
  Ground();
  GameObject* crate = Crate({0, 0.5f, 0}, 24);
  engine_->RunFrames(2);
  Destruction* d = crate->GetComponent<Destruction>();
  ASSERT_TRUE(d->Demolish());
  const std::vector<Ref<GameObject>> fragments = d->fragments();  // d goes with the crate
  ASSERT_EQ(fragments.size(), 24u);
  Ref<GameObject> source(crate);
  for (const Ref<GameObject>& ref : fragments) {
    GameObject* f = ref.Get();
    ASSERT_TRUE(f);
    Transform* parent = f->transform()->parent();
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->gameObject()->name, "Storage_Fragments");
    ASSERT_TRUE(parent->parent());
    EXPECT_EQ(parent->parent()->parent(), nullptr);  // the holder sits under a scene root
    EXPECT_LT(f->transform()->childCount(), 3);
    EXPECT_TRUE(f->GetComponent<MeshFilter>());
    EXPECT_TRUE(f->GetComponent<MeshRenderer>());
    EXPECT_TRUE(f->GetComponent<Rigidbody>());
    EXPECT_TRUE(f->GetComponent<Destruction>());
    Collider* c = f->GetComponent<Collider>();
    ASSERT_TRUE(c);
    if (auto* mc = dynamic_cast<MeshCollider*>(c)) {
      EXPECT_TRUE(mc->convex);
      EXPECT_LE(mc->sharedMesh->VertexCount() > 0 ? mc->hullPointLimit : 0, 12);
    }
    EXPECT_FALSE(f->GetComponent<Destruction>()->CanDemolish());  // depth limit 1
  }
  EXPECT_FALSE(crate->activeSelf());
  engine_->RunFrames(1);
  EXPECT_FALSE(source.Get());  // destroyed at the end of the frame
  // Fragments stay within the crate's volume, give or take the burst.
  for (const Ref<GameObject>& ref : fragments) {
    Vector3 p = ref->transform()->position();
    EXPECT_LT(std::fabs(p.x), 0.8f);
    EXPECT_LT(std::fabs(p.z), 0.8f);
  }
}

TEST_F(DestructionTest, DemolitionEventListsTheFragmentsAndSkipsDeadListeners) {
  GameObject* crate = Crate({0, 3, 0}, 10, false);
  GameObject* listenerObj = scene().CreateObject("Listener");
  GameObject* goneObj = scene().CreateObject("Gone");
  engine_->RunFrames(1);
  Destruction* d = crate->GetComponent<Destruction>();
  std::vector<GameObject*> heard;
  Destruction* heardFrom = nullptr;
  int goneCalls = 0;
  d->AddListener(listenerObj->transform(), [&](Destruction& who, const std::vector<GameObject*>& list) {
    heardFrom = &who;
    heard = list;
  });
  d->AddListener(goneObj->transform(), [&](Destruction&, const std::vector<GameObject*>&) { ++goneCalls; });
  Destroy(goneObj);
  engine_->RunFrames(1);
  ASSERT_TRUE(d->Demolish());
  EXPECT_EQ(heardFrom, d);
  ASSERT_EQ(heard.size(), d->fragments().size());
  for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i], d->fragments()[i].Get());
  EXPECT_EQ(goneCalls, 0);
  EXPECT_FALSE(d->Demolish());  // once only
}

TEST_F(DestructionTest, SameMeshAndSeedBreakTheSameWayAndFractureOnce) {
  FractureCache::Get().Clear();
  const int before = FractureCache::Get().computeCount();
  GameObject* a = Crate({0, 2, 0}, 15, false);
  GameObject* b = Crate({5, 2, 0}, 15, false);
  engine_->RunFrames(1);
  Destruction* da = a->GetComponent<Destruction>();
  Destruction* db = b->GetComponent<Destruction>();
  ASSERT_TRUE(da->Demolish());
  ASSERT_TRUE(db->Demolish());
  EXPECT_EQ(FractureCache::Get().computeCount(), before + 1);
  ASSERT_EQ(da->fragments().size(), db->fragments().size());
  for (size_t i = 0; i < da->fragments().size(); ++i) {
    Vector3 pa = da->fragments()[i]->transform()->position();
    Vector3 pb = db->fragments()[i]->transform()->position();
    EXPECT_LT(Vector3::Distance(pa + Vector3{5, 0, 0}, pb), 1e-5f);
    EXPECT_EQ(da->fragments()[i]->GetComponent<MeshFilter>()->sharedMesh,
              db->fragments()[i]->GetComponent<MeshFilter>()->sharedMesh);
  }
}

// With the fracture cached, a demolition at a scale seen before computes no collision hull; a new
// scale does.
TEST_F(DestructionTest, CachedFractureBuildsFragmentShapesWithoutHulls) {
  const Vector3 oddScale{1.37f, 0.81f, 1.12f};
  std::vector<GameObject*> crates;
  for (int i = 0; i < 3; ++i) {
    crates.push_back(Crate({i * 4.0f, 3, 0}, 15, false));
    if (i == 2) crates.back()->transform()->SetLocalScale(oddScale);
  }
  engine_->RunFrames(1);
  ASSERT_TRUE(crates[0]->GetComponent<Destruction>()->Demolish());
  engine_->RunFrames(1);
  const int64_t afterFirst = PhysicsWorld::hullsComputed();

  Destruction* second = crates[1]->GetComponent<Destruction>();
  ASSERT_TRUE(second->Demolish());
  const std::vector<Ref<GameObject>> fragments = second->fragments();
  engine_->RunFrames(1);
  EXPECT_EQ(PhysicsWorld::hullsComputed(), afterFirst);
  int hulls = 0;
  for (const Ref<GameObject>& f : fragments) {
    auto* mc = f->GetComponent<MeshCollider>();
    if (!mc) continue;
    EXPECT_TRUE(mc->HasShape());
    ++hulls;
  }
  EXPECT_GT(hulls, 0);

  ASSERT_TRUE(crates[2]->GetComponent<Destruction>()->Demolish());
  engine_->RunFrames(1);
  EXPECT_GT(PhysicsWorld::hullsComputed(), afterFirst) << "another scale is another shape";
}

// Shapes that overlap at spawn fly apart; with gravity off, nothing may move.
TEST_F(DestructionTest, FragmentsSpawnWithoutOverlapping) {
  world_.SetGravity({0, 0, 0});
  for (float s : {1.0f, 0.3f, 3.0f}) {
    FragmentBudget::Get().Reset();
    GameObject* crate = Crate({s * 10, 5, 0}, 30, false);
    crate->transform()->SetLocalScale({s, s * 0.7f, s});
    crate->transform()->SetRotation(Quaternion::Euler(10, 35, 0));
    engine_->RunFrames(1);
    Destruction* d = crate->GetComponent<Destruction>();
    d->burstSpeed = 0;
    ASSERT_TRUE(d->Demolish());
    const std::vector<Ref<GameObject>> fragments = d->fragments();
    std::vector<Vector3> start;
    for (auto& f : fragments) start.push_back(f->transform()->position());
    engine_->RunFrames(60);
    for (size_t i = 0; i < start.size(); ++i) {
      Rigidbody* rb = fragments[i]->GetComponent<Rigidbody>();
      EXPECT_LT(rb->velocity().Magnitude(), 0.02f) << "scale " << s << " fragment " << i;
      EXPECT_LT(Vector3::Distance(fragments[i]->transform()->position(), start[i]), 0.01f * s)
          << "scale " << s << " fragment " << i;
    }
  }
}

TEST_F(DestructionTest, HardImpactDemolishesAndAGentleOneDoesNot) {
  Ground();
  GameObject* dropped = Crate({0, 6, 0}, 12);
  GameObject* placed = Crate({4, 0.52f, 0}, 12);
  Ref<GameObject> droppedRef(dropped), placedRef(placed);
  dropped->GetComponent<Destruction>()->impulseThreshold = 40;  // 10 kg at ~10 m/s gives ~100
  placed->GetComponent<Destruction>()->impulseThreshold = 40;
  engine_->RunFrames(120);
  EXPECT_FALSE(droppedRef.Get());
  ASSERT_TRUE(placedRef.Get());
  EXPECT_FALSE(placed->GetComponent<Destruction>()->demolished());
}

TEST_F(DestructionTest, DemolisherTagDemolishesOnTouchOtherTagsDoNot) {
  for (const char* tag : {"Player", "Untagged"}) {
    GameObject* crate = Crate({0, 0.5f, 0}, 8, false);
    Ref<GameObject> crateRef(crate);
    GameObject* jet = scene().CreateObject("Jet");
    jet->tag = tag;
    jet->transform()->SetPosition({3, 0.5f, 0});
    BoxCollider* trigger = jet->AddComponent<BoxCollider>();
    trigger->isTrigger = true;
    Rigidbody* rb = jet->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    engine_->RunFrames(2);
    for (int i = 0; i < 40; ++i) {
      rb->MovePosition(jet->transform()->position() + Vector3{-0.1f, 0, 0});
      engine_->RunFrames(1);
    }
    if (std::string(tag) == "Player") {
      EXPECT_FALSE(crateRef.Get()) << tag;
    } else {
      ASSERT_TRUE(crateRef.Get()) << tag;
      EXPECT_FALSE(crate->GetComponent<Destruction>()->demolished());
      Destroy(crate);
    }
    Destroy(jet);
    engine_->RunFrames(1);
  }
}

TEST_F(DestructionTest, DepthLimitAllowsDemolishingFragmentsAgain) {
  GameObject* crate = Crate({0, 3, 0}, 6, false);
  crate->GetComponent<Destruction>()->depthLimit = 2;
  engine_->RunFrames(1);
  Destruction* d = crate->GetComponent<Destruction>();
  ASSERT_TRUE(d->Demolish());
  Destruction* child = d->fragments()[0]->GetComponent<Destruction>();
  EXPECT_EQ(child->depth, 1);
  EXPECT_FALSE(child->CanDemolish());  // not during the spawn grace
  engine_->RunFrames(10);
  ASSERT_TRUE(child->Demolish());
  GameObject* grandChild = child->fragments()[0].Get();
  engine_->RunFrames(10);
  EXPECT_EQ(grandChild->GetComponent<Destruction>()->depth, 2);
  EXPECT_FALSE(grandChild->GetComponent<Destruction>()->CanDemolish());
  EXPECT_EQ(grandChild->transform()->parent()->gameObject()->name, "Storage_Fragments");
}

TEST_F(DestructionTest, FlatOrMissingMeshLogsOneErrorAndKeepsTheObject) {
  LogCapture log;
  Log::SetEchoToStderr(false);
  GameObject* flat = scene().CreateObject("Sign");
  flat->AddComponent<MeshFilter>()->sharedMesh = Mesh::Plane(2, 2);
  Destruction* d = flat->AddComponent<Destruction>();
  GameObject* bare = scene().CreateObject("Bare");
  Destruction* e = bare->AddComponent<Destruction>();
  engine_->RunFrames(1);
  EXPECT_FALSE(d->Demolish());
  EXPECT_FALSE(d->Demolish());
  EXPECT_FALSE(e->Demolish());
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 2);
  EXPECT_TRUE(flat->activeSelf());
  EXPECT_TRUE(bare->activeSelf());
  Log::SetEchoToStderr(true);
}

TEST_F(DestructionTest, BudgetFreezesTheOldestFragments) {
  Ground();
  FragmentBudget::Get().maxLive = 30;
  std::vector<Destruction*> crates;
  for (int i = 0; i < 3; ++i) crates.push_back(Crate({i * 3.0f, 0.5f, 0}, 20)->GetComponent<Destruction>());
  engine_->RunFrames(2);
  std::vector<std::vector<Ref<GameObject>>> made;
  for (Destruction* d : crates) {
    ASSERT_TRUE(d->Demolish());
    made.push_back(d->fragments());
    // A few are frozen per step, never all on the demolition's frame.
    if (made.size() > 1) {
      EXPECT_GT(FragmentBudget::Get().liveCount(), 30);
    }
    engine_->RunFrames(5);
  }
  engine_->RunFrames(10);
  EXPECT_EQ(FragmentBudget::Get().liveCount(), 30);
  EXPECT_EQ(FragmentBudget::Get().frozenCount(), 30);
  // The older crates' fragments froze; the newest crate's are all live.
  int frozen = 0;
  for (int c = 0; c < 2; ++c)
    for (auto& f : made[c]) frozen += f->GetComponent<Rigidbody>()->enabled() ? 0 : 1;
  EXPECT_EQ(frozen, 30);
  for (auto& f : made[2]) EXPECT_TRUE(f->GetComponent<Rigidbody>()->enabled());
  // Frozen fragments stay solid: a live one cannot fall through them.
  engine_->RunFrames(1);
  for (auto& f : made[0]) EXPECT_TRUE(f->GetComponent<Collider>()->HasShape());
}

TEST_F(DestructionTest, SettledFragmentsFallAsleepQuickly) {
  Ground();
  GameObject* crate = Crate({0, 0.5f, 0}, 12);
  engine_->RunFrames(2);
  Destruction* d = crate->GetComponent<Destruction>();
  ASSERT_TRUE(d->Demolish());
  const std::vector<Ref<GameObject>> fragments = d->fragments();
  // The simulation alone needs two seconds at rest; the pile takes about one to settle.
  engine_->RunFrames(130);
  int asleep = 0;
  for (auto& f : fragments) asleep += f->GetComponent<Rigidbody>()->IsSleeping() ? 1 : 0;
  EXPECT_EQ(asleep, static_cast<int>(fragments.size()));
}

// A pile of 30 fragments that has come to rest sleeps within three seconds of the demolition: no
// sliver keeps rocking on its rounded margin and holds its neighbours awake. Crates of several
// sizes and fracture seeds, each on its own stretch of ground.
TEST_F(DestructionTest, ASettledPileOfThirtyFragmentsIsAsleepWithinThreeSeconds) {
  GameObject* g = scene().CreateObject("Ground");
  g->transform()->SetPosition({0, -0.5f, 0});
  g->AddComponent<BoxCollider>()->size = {400, 1, 400};
  struct Case {
    int seed;
    float size;
  };
  const Case cases[] = {{1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 1.0f}, {1, 0.5f}, {2, 0.5f}};
  float x = -150;
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + " size " + std::to_string(c.size));
    GameObject* crate = Crate({x, 0.5f * c.size, 0}, 30);
    x += 30;
    crate->transform()->SetLocalScale({c.size, c.size, c.size});
    crate->GetComponent<Destruction>()->seed = c.seed;
    engine_->RunFrames(2);
    Destruction* d = crate->GetComponent<Destruction>();
    ASSERT_TRUE(d->Demolish());
    const std::vector<Ref<GameObject>> fragments = d->fragments();
    ASSERT_EQ(fragments.size(), 30u);
    engine_->RunFrames(180);  // 3 s at 60 frames a second
    int awake = 0;
    float fastest = 0;
    for (const Ref<GameObject>& f : fragments) {
      auto* rb = f->GetComponent<Rigidbody>();
      if (rb->IsSleeping()) continue;
      ++awake;
      fastest = std::max(fastest, rb->angularVelocity().Magnitude());
    }
    EXPECT_EQ(awake, 0) << "fastest turning at " << fastest << " rad/s";
  }
}

class GroupDestructionTest : public DestructionTest {
 protected:
  // A 3 x 3 wall of 1 m blocks standing on the ground, under a group root.
  GameObject* Wall() {
    GameObject* root = scene().CreateObject("Building");
    root->tag = "RigidRootParticle";
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        GameObject* p = scene().CreateObject("Piece", root->transform());
        p->transform()->SetPosition({x * 1.0f - 1.0f, y * 1.0f + 0.5f, 0});
        p->AddComponent<BoxCollider>()->size = {0.98f, 0.98f, 0.98f};
      }
    root->AddComponent<GroupDestruction>();
    return root;
  }
  // The water jet's impact zone: a small kinematic trigger tagged "Player", moved by MovePosition.
  Rigidbody* Jet(Vector3 at) {
    GameObject* jet = scene().CreateObject("Jet");
    jet->tag = "Player";
    jet->transform()->SetPosition(at);
    BoxCollider* trigger = jet->AddComponent<BoxCollider>();
    trigger->isTrigger = true;
    trigger->size = {0.3f, 0.3f, 0.3f};
    Rigidbody* rb = jet->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    return rb;
  }
};

TEST_F(GroupDestructionTest, AHitPieceWakesAndItsNeighboursStayHeld) {
  Ground();
  GameObject* root = Wall();
  GroupDestruction* g = root->GetComponent<GroupDestruction>();
  engine_->RunFrames(2);
  EXPECT_EQ(g->heldCount(), 9);
  GameObject* middle = root->transform()->GetChild(4)->gameObject();  // (0, 1.5)
  // A heavy ball thrown at the middle piece.
  GameObject* ball = scene().CreateObject("Ball");
  ball->transform()->SetPosition({0, 1.5f, -3});
  ball->AddComponent<SphereCollider>()->radius = 0.3f;
  Rigidbody* rb = ball->AddComponent<Rigidbody>();
  rb->mass = 20;
  rb->useGravity = false;
  rb->SetVelocity({0, 0, 12});
  Ref<GameObject> middleRef(middle);
  for (int i = 0; i < 120 && g->IsHeld(middle); ++i) engine_->RunFrames(1);
  EXPECT_FALSE(g->IsHeld(middle));
  EXPECT_TRUE(middle->GetComponent<Rigidbody>()->enabled());
  EXPECT_EQ(g->heldCount(), 8);
  for (int i = 0; i < 9; ++i) {
    GameObject* p = test::Child(root, i);
    if (!p || p == middle) continue;
    EXPECT_TRUE(g->IsHeld(p));
    EXPECT_FALSE(p->GetComponent<Rigidbody>()->enabled());
  }
  // Knocked out of its place, it leaves the root for the fragment holder.
  engine_->RunFrames(120);
  ASSERT_TRUE(middleRef.Get());
  EXPECT_EQ(middle->transform()->parent()->gameObject()->name, "Storage_Fragments");
  EXPECT_EQ(root->transform()->childCount(), 8);
  EXPECT_TRUE(middle->GetComponent<Destruction>());
  EXPECT_FALSE(middle->GetComponent<Destruction>()->CanDemolish());
}

TEST_F(GroupDestructionTest, ADemolisherTouchWakesOnlyThePieceItTouches) {
  Ground();
  GameObject* root = Wall();
  GroupDestruction* g = root->GetComponent<GroupDestruction>();
  Rigidbody* rb = Jet({1, 2.5f, -2});
  GameObject* jet = rb->gameObject();
  engine_->RunFrames(2);
  for (int i = 0; i < 20; ++i) {
    rb->MovePosition(jet->transform()->position() + Vector3{0, 0, 0.1f});
    engine_->RunFrames(1);
  }
  GameObject* topRight = root->transform()->GetChild(8)->gameObject();
  EXPECT_FALSE(g->IsHeld(topRight));
  EXPECT_EQ(g->heldCount(), 8);
}

// Piles thin out: with thinAfter set, fragments at rest (asleep or frozen by the budget) stop
// colliding, shrink away over thinTime and are gone; while the pile settles they all stay.
TEST_F(DestructionTest, RestingFragmentsShrinkAwayAfterTheirTimeWhenThinningIsOn) {
  FragmentBudget::Get().thinAfter = 1.0f;
  FragmentBudget::Get().thinTime = 0.5f;
  Ground();
  GameObject* crate = Crate({0, 0.5f, 0}, 12);
  engine_->RunFrames(2);
  Destruction* d = crate->GetComponent<Destruction>();
  ASSERT_TRUE(d->Demolish());
  const std::vector<Ref<GameObject>> fragments = d->fragments();
  ASSERT_FALSE(fragments.empty());
  // About a second to settle and fall asleep (see above): none is gone or shrunk before then.
  engine_->RunFrames(60);
  std::vector<Vector3> scales;
  for (auto& f : fragments) {
    ASSERT_TRUE(f) << "still there while the pile settles";
    EXPECT_TRUE(f->GetComponent<Collider>()->enabled());
    scales.push_back(f->transform()->localScale());
  }
  // Asleep by about 1.1 s, then a second at rest, then half a second shrinking: on the way some
  // are smaller than they were but still there.
  bool seenShrinking = false;
  for (int i = 0; i < 200; ++i) {
    engine_->RunFrame();
    for (size_t k = 0; k < fragments.size(); ++k)
      if (GameObject* f = fragments[k].Get()) {
        const float r = f->transform()->localScale().x / scales[k].x;
        if (r > 0.1f && r < 0.9f) {
          seenShrinking = true;
          EXPECT_FALSE(f->GetComponent<Collider>()->enabled()) << "a shrinking fragment no longer collides";
        }
      }
  }
  EXPECT_TRUE(seenShrinking);
  int left = 0;
  for (auto& f : fragments) left += f ? 1 : 0;
  EXPECT_EQ(left, 0) << "the pile thinned out";
  FragmentBudget::Get().thinAfter = 0;
}

// A pile resting on a body that never sleeps (as the player's does not) is woken by the
// simulation every step, so it is never asleep; settled, it still thins out, and the body it rests
// on stays.
TEST_F(DestructionTest, ASettledPileHeldAwakeByABodyThatNeverSleepsStillThinsOut) {
  FragmentBudget::Get().thinAfter = 1.0f;
  FragmentBudget::Get().thinTime = 0.5f;
  Ground();
  GameObject* plank = scene().CreateObject("Plank");
  plank->transform()->SetPosition({0, 0.1f, 0});
  plank->AddComponent<BoxCollider>()->size = {6, 0.2f, 6};
  Rigidbody* held = plank->AddComponent<Rigidbody>();
  held->mass = 200;
  held->sleepLinearThreshold = 0;
  held->sleepAngularThreshold = 0;
  GameObject* crate = Crate({0, 0.7f, 0}, 12);
  engine_->RunFrames(2);
  Destruction* d = crate->GetComponent<Destruction>();
  ASSERT_TRUE(d->Demolish());
  const std::vector<Ref<GameObject>> fragments = d->fragments();
  ASSERT_FALSE(fragments.empty());
  int awakeSeen = 0;
  for (int i = 0; i < 360; ++i) {
    engine_->RunFrame();
    if (i == 150)  // settled by now, yet kept awake by the plank
      for (auto& f : fragments)
        if (f && !f->GetComponent<Rigidbody>()->IsSleeping()) ++awakeSeen;
  }
  EXPECT_GT(awakeSeen, 0) << "the plank keeps the pile awake";
  int left = 0;
  for (auto& f : fragments) left += f ? 1 : 0;
  EXPECT_EQ(left, 0) << "the settled pile thinned out";
  ASSERT_TRUE(plank->GetComponent<Rigidbody>());
  EXPECT_FALSE(plank->IsDestroyed());
  FragmentBudget::Get().thinAfter = 0;
}

// With collapse on, the held pieces standing on a woken piece wake too, up the whole column;
// pieces beside it stay held.
TEST_F(GroupDestructionTest, WithCollapseWhatStandsOnAWokenPieceFallsToo) {
  Ground();
  GameObject* root = Wall();
  GroupDestruction* g = root->GetComponent<GroupDestruction>();
  g->collapse = true;
  engine_->RunFrames(2);
  ASSERT_EQ(g->heldCount(), 9);
  auto piece = [&](int i) { return root->transform()->GetChild(i)->gameObject(); };
  GameObject* above[] = {piece(4), piece(7)};  // the middle column over the bottom-middle piece
  ASSERT_TRUE(g->Activate(piece(1)));
  EXPECT_EQ(g->heldCount(), 6);
  for (GameObject* p : above) EXPECT_FALSE(g->IsHeld(p));
  for (int i : {0, 2, 3, 5, 6, 8}) EXPECT_TRUE(g->IsHeld(piece(i))) << i;
  // Without collapse the same wake leaves the column standing on nothing.
  GameObject* other = Wall();
  other->transform()->SetPosition({0, 0, 5});
  GroupDestruction* h = other->GetComponent<GroupDestruction>();
  engine_->RunFrames(2);
  ASSERT_TRUE(h->Activate(other->transform()->GetChild(1)->gameObject()));
  EXPECT_EQ(h->heldCount(), 8);
}

// A demolisher's trigger touch gives no impulse; with a burst the woken piece is pushed off,
// away from the demolisher, and soon leaves the group.
TEST_F(GroupDestructionTest, ADemolisherTouchWithABurstPushesThePieceAway) {
  Ground();
  GameObject* root = Wall();
  GroupDestruction* g = root->GetComponent<GroupDestruction>();
  g->demolisherBurst = 3;
  Rigidbody* rb = Jet({1, 2.5f, -2});
  GameObject* jet = rb->gameObject();
  engine_->RunFrames(2);
  GameObject* topRight = root->transform()->GetChild(8)->gameObject();
  Ref<GameObject> ref(topRight);
  for (int i = 0; i < 20 && g->IsHeld(topRight); ++i) {
    rb->MovePosition(jet->transform()->position() + Vector3{0, 0, 0.1f});
    engine_->RunFrames(1);
  }
  ASSERT_FALSE(g->IsHeld(topRight));
  engine_->RunFrames(1);
  EXPECT_GT(topRight->GetComponent<Rigidbody>()->velocity().z, 1.0f);  // away from the jet
  engine_->RunFrames(60);
  ASSERT_TRUE(ref.Get());
  EXPECT_EQ(topRight->transform()->parent()->gameObject()->name, "Storage_Fragments");
  EXPECT_EQ(g->heldCount(), 8);
}

// A woken piece that stays where it was (nothing pushed it) leaves the group after detachAfter
// seconds; without it, only by moving away.
TEST_F(GroupDestructionTest, AWokenPieceLyingInPlaceLeavesAfterDetachAfter) {
  Ground();
  for (float after : {0.0f, 1.0f}) {
    SCOPED_TRACE(after);
    GameObject* root = Wall();
    root->transform()->SetPosition({0, 0, after * 10});
    GroupDestruction* g = root->GetComponent<GroupDestruction>();
    g->detachAfter = after;
    engine_->RunFrames(2);
    GameObject* bottomLeft = root->transform()->GetChild(0)->gameObject();
    ASSERT_TRUE(g->Activate(bottomLeft));
    engine_->RunFrames(40);  // 0.67 s
    EXPECT_EQ(bottomLeft->transform()->parent(), root->transform());
    engine_->RunFrames(40);
    EXPECT_EQ(bottomLeft->transform()->parent() == root->transform(), after == 0);
  }
}

}  // namespace
}  // namespace sb
