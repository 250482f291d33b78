// The physics world on Bullet: its public face and lifetime. The rest by what it does:
// world_colliders.cpp and world_bodies.cpp (registration and attachment), world_step.cpp (the
// fixed step), world_contacts.cpp (contact events), world_queries.cpp (queries).
#include "platform/core/game_object.h"
#include "platform/physics/bullet_internal.h"

namespace sb {
namespace {

// Sets up and tears down the Bullet side of the physics world, and answers its settings and
// counter calls from one shared PhysicsWorldImpl. The filter decides whether two broadphase
// objects may pair, reading the layer matrix through a pointer to that Impl, so
// IgnoreLayerCollision needs no second copy. An object without a header pairs with nothing. The
// Impl constructor installs the filter, and its destructor takes objects out of Bullet before
// freeing them.
struct Filter final : btOverlapFilterCallback {
  const PhysicsWorldImpl* w;
  explicit Filter(const PhysicsWorldImpl* world) : w(world) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* h0 = HeaderOf(static_cast<btCollisionObject*>(p0->m_clientObject));
    auto* h1 = HeaderOf(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (!h0 || !h1) return false;
    return PairWanted(w->layerMatrix, SideOf(h0), SideOf(h1));
  }
};

}  // namespace

// ---------------- PhysicsWorld ----------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<PhysicsWorldImpl>(this)) {}

PhysicsWorld::~PhysicsWorld() {
  // Runs before impl_ is destroyed, so the engine cannot step a half-destroyed world; the check
  // covers an engine that died first.
  if (Engine::Exists()) Engine::Get().RemoveSystem(this);
}

PhysicsWorld* PhysicsWorld::Current() {
  return Engine::Exists() ? Engine::Get().FindSystem<PhysicsWorld>() : nullptr;
}

Vector3 PhysicsWorld::gravity() const { return FromBt(impl_->gravity); }

void PhysicsWorld::SetGravity(Vector3 g) {
  impl_->gravity = ToBt(g);
  // Bullet keeps gravity per body, so registered bodies are refreshed here rather than left with
  // the old value.
  for (auto& b : impl_->bodies) impl_->ApplyBodyProperties(b.get(), false);
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  // Wraps the index into 0..31, which keeps the shift and the row lookup in range: 33 becomes 1.
  a &= 31;
  b &= 31;
  auto& m = impl_->layerMatrix;
  if (ignore) {
    // Both rows change to keep the matrix symmetric: for layers 8 and 9, row 8 loses bit 9 and row
    // 9 loses bit 8.
    m[a] &= ~(1u << b);
    m[b] &= ~(1u << a);
  } else {
    m[a] |= 1u << b;
    m[b] |= 1u << a;
  }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const { return !LayersMeet(impl_->layerMatrix, a, b); }

void PhysicsWorld::SceneUnloading(Scene&) {}

int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }
int PhysicsWorld::colliderCount() const {
  int n = 0;
  for (auto& c : impl_->colliders) n += c->built ? 1 : 0;
  return n;
}
int PhysicsWorld::awakeBodyCount() const {
  int n = 0;
  // A record may have no Bullet body yet, hence the null test; kinematic bodies are left out.
  for (auto& b : impl_->bodies) n += (b->body && b->body->isActive() && !b->kinematic) ? 1 : 0;
  return n;
}
int PhysicsWorld::touchingPairCount() const { return static_cast<int>(impl_->previous.size()); }
int64_t PhysicsWorld::bodyEntries() const { return impl_->bodyEntries; }
int64_t PhysicsWorld::pairCacheScans() const { return impl_->pairCache.scans; }

// ---------------- Impl: lifetime ----------------

PhysicsWorldImpl::PhysicsWorldImpl(PhysicsWorld* o) : owner(o) {
  layerMatrix.fill(0xffffffffu);
  filter = std::make_unique<Filter>(this);
  world.getPairCache()->setOverlapFilterCallback(filter.get());
  world.setGravity(gravity);
  // Our own adoption pass picks up components enabled before the world existed.
}

PhysicsWorldImpl::~PhysicsWorldImpl() {
  for (auto& c : colliders) {
    // Bullet holds raw pointers, so this must precede the clear() calls below.
    if (c->inWorld) world.removeCollisionObject(c->standalone.get());
    c->inWorld = false;
    c->collider->rec_ = nullptr;
    c->collider->world_ = nullptr;
  }
  for (auto& b : bodies) {
    if (b->inWorld) world.removeRigidBody(b->body.get());
    b->inWorld = false;
    // The component can outlive the world; with a null record, isSimulated() turns false.
    b->rb->rec_ = nullptr;
    b->rb->world_ = nullptr;
  }
  // Left enabled without a world: another world's next step may adopt them.
  if (!colliders.empty() || !bodies.empty()) ++enabledWithoutWorld;
  world.getPairCache()->setOverlapFilterCallback(nullptr);
  colliders.clear();
  bodies.clear();
}

}  // namespace sb
