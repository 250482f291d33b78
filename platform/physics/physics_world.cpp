// The physics world on Bullet: registration, per-step sync, contact events and queries.
#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/bullet_internal.h"

namespace sb {
namespace {

// Contact points at most this far apart count as touching (Bullet keeps points a little beyond
// contact so that resting contacts are stable).
constexpr btScalar kTouchDistance = 0.01f;
constexpr float kMoveSkin = 0.002f;

// One side of a potential pair, as the filter sees it.
struct Side {
  bool trigger = false;
  int mobility = 0;  // 0 static, 1 kinematic, 2 dynamic
  const RigidRec* body = nullptr;
  int layer = 0;
  int group = 1, mask = -1;
};

Side SideOf(const RecHeader* h) {
  Side s;
  if (h->kind == RecKind::Body) {
    auto* b = static_cast<const RigidRec*>(h);
    s.body = b;
    s.mobility = b->kinematic ? 1 : 2;
    s.layer = b->layer;
    s.group = b->group;
    s.mask = b->mask;
  } else {
    auto* c = static_cast<const ColliderRec*>(h);
    s.trigger = c->trigger;
    s.body = c->body;
    s.mobility = c->body ? (c->body->kinematic ? 1 : 2) : 0;
    s.layer = c->body ? c->body->layer : c->layer;
    if (c->body) s.group = c->body->group, s.mask = c->body->mask;
  }
  return s;
}

const RecHeader* HeaderOf(const btCollisionObject* o) { return static_cast<const RecHeader*>(o->getUserPointer()); }

bool LayersMeet(const std::array<uint32_t, 32>& m, int a, int b) {
  a &= 31;
  b &= 31;
  return (m[a] >> b) & 1u;
}

bool PairWanted(const std::array<uint32_t, 32>& m, const Side& a, const Side& b) {
  if (a.body && a.body == b.body) return false;
  if (!LayersMeet(m, a.layer, b.layer)) return false;
  if (!(a.group & b.mask) || !(b.group & a.mask)) return false;
  if (!a.trigger && !b.trigger) return a.mobility == 2 || b.mobility == 2;
  return a.body || b.body;
}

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

// Query filter: colliders by layer bit and trigger flag; bodies by their object's layer.
bool QueryAccepts(const RecHeader* h, uint32_t layerMask, bool triggers) {
  if (!h) return false;
  Side s = SideOf(h);
  if (s.trigger && !triggers) return false;
  return (layerMask >> (s.layer & 31)) & 1u;
}

// Static solid or kinematic body: what blocks move-position and pushes rope particles.
bool IsImmovableSolid(const RecHeader* h) {
  if (!h) return false;
  if (h->kind == RecKind::Body) return static_cast<const RigidRec*>(h)->kinematic;
  auto* c = static_cast<const ColliderRec*>(h);
  return !c->trigger && !c->body;
}

btVector3 Cap(btVector3 dir, float maxDistance) {
  float d = std::isfinite(maxDistance) ? maxDistance : 1e6f;
  return dir * d;
}

}  // namespace

// ---------------- PhysicsWorld ----------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<PhysicsWorldImpl>(this)) {}

PhysicsWorld::~PhysicsWorld() {
  if (Engine::Exists()) Engine::Get().RemoveSystem(this);
}

PhysicsWorld* PhysicsWorld::Current() {
  return Engine::Exists() ? Engine::Get().FindSystem<PhysicsWorld>() : nullptr;
}

Vector3 PhysicsWorld::gravity() const { return FromBt(impl_->gravity); }

void PhysicsWorld::SetGravity(Vector3 g) {
  impl_->gravity = ToBt(g);
  for (auto& b : impl_->bodies) impl_->ApplyBodyProperties(b.get(), false);
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  a &= 31;
  b &= 31;
  auto& m = impl_->layerMatrix;
  if (ignore) {
    m[a] &= ~(1u << b);
    m[b] &= ~(1u << a);
  } else {
    m[a] |= 1u << b;
    m[b] |= 1u << a;
  }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const { return !LayersMeet(impl_->layerMatrix, a, b); }

void PhysicsWorld::FixedStep(float dt) {
  PhysicsWorldImpl& w = *impl_;
  w.lastDt = dt;
  w.SyncIn(dt);
  w.ForgetTriggerPoints();
  w.world.stepSimulation(dt, 0);
  w.WriteBack();
  w.DeriveAndDispatch();
}

void PhysicsWorld::SceneUnloading(Scene&) {}

int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }
int PhysicsWorld::colliderCount() const {
  int n = 0;
  for (auto& c : impl_->colliders) n += c->built ? 1 : 0;
  return n;
}
int PhysicsWorld::awakeBodyCount() const {
  int n = 0;
  for (auto& b : impl_->bodies) n += (b->body && b->body->isActive() && !b->kinematic) ? 1 : 0;
  return n;
}
int PhysicsWorld::touchingPairCount() const { return static_cast<int>(impl_->previous.size()); }
int64_t PhysicsWorld::bodyEntries() const { return impl_->bodyEntries; }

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
    if (c->inWorld) world.removeCollisionObject(c->standalone.get());
    c->inWorld = false;
    c->collider->rec_ = nullptr;
    c->collider->world_ = nullptr;
  }
  for (auto& b : bodies) {
    if (b->inWorld) world.removeRigidBody(b->body.get());
    b->inWorld = false;
    b->rb->rec_ = nullptr;
    b->rb->world_ = nullptr;
  }
  // Left enabled without a world: another world's next step may adopt them.
  if (!colliders.empty() || !bodies.empty()) ++enabledWithoutWorld;
  world.getPairCache()->setOverlapFilterCallback(nullptr);
  colliders.clear();
  bodies.clear();
}

// ---------------- Impl: registration ----------------

btTransform PhysicsWorldImpl::ObjectPose(const Transform* t) {
  return btTransform(ToBt(t->rotation()), ToBt(t->position()));
}

btTransform PhysicsWorldImpl::ColliderWorldPose(const Collider* c, Vector3 scale, Vector3 center) const {
  const Transform* t = c->transform();
  Quaternion r = t->rotation();
  return btTransform(ToBt(r), ToBt(t->position() + r * Vector3::Scale(center, scale)));
}

bool PhysicsWorldImpl::Alive(const ColliderRec* r) const { return r && r->collider->isActiveAndEnabled(); }

RigidRec* PhysicsWorldImpl::FindAttachment(Collider* c) const {
  for (Transform* t = c->transform(); t; t = t->parent()) {
    Rigidbody* rb = t->gameObject()->GetComponent<Rigidbody>();
    if (rb && rb->rec_ && rb->world_ == owner) return rb->rec_;
  }
  return nullptr;
}

void PhysicsWorldImpl::RebuildShape(ColliderRec* r) {
  r->forceConvex = r->body != nullptr;
  bool repeat = r->failed && r->failedDesc == r->desc;
  r->built = BuildShape(r->desc, r->scale, r->forceConvex, r->collider->gameObject()->name, repeat);
  r->failed = !r->built && r->desc.kind == ColliderShape::Kind::Mesh && r->desc.mesh;
  r->failedDesc = r->desc;
  if (r->built) r->built.shape->setUserPointer(r);
}

void PhysicsWorldImpl::AddCollider(Collider* c) {
  auto owned = std::make_unique<ColliderRec>();
  ColliderRec* r = owned.get();
  r->collider = c;
  c->rec_ = r;
  c->world_ = owner;
  colliders.push_back(std::move(owned));
  r->desc = c->Shape();
  r->scale = c->transform()->lossyScale();
  r->trigger = c->isTrigger;
  r->layer = c->gameObject()->layer;
  r->seenChange = c->transform()->changeCount();
  r->body = FindAttachment(c);
  RebuildShape(r);
  RigidRec* body = r->body;
  r->body = nullptr;
  Attach(r, body);
  collidersAdded = true;
}

void PhysicsWorldImpl::SyncForQuery() {
  // Colliders are usually set up right after AddComponent; let queries see those values.
  if (collidersAdded) {
    collidersAdded = false;
    for (size_t i = 0; i < colliders.size(); ++i)
      if (colliders[i]->collider->isActiveAndEnabled()) SyncCollider(colliders[i].get());
  }
  FlushPending();
}

void PhysicsWorldImpl::MarkBodyDirty(RigidRec* b) {
  if (b->shapeDirty) return;
  b->shapeDirty = true;
  pendingBodies.push_back(b);
}

void PhysicsWorldImpl::FlushPending() {
  if (!pendingBodies.empty()) {
    std::vector<RigidRec*> list;
    list.swap(pendingBodies);
    for (RigidRec* b : list) {
      b->shapeDirty = false;
      // Disabled or destroyed: its removal is on the way and it need not enter first.
      if (!b->rb->isActiveAndEnabled()) continue;
      // Put to sleep before it entered: it stays asleep.
      const bool asleep = b->body->getActivationState() == ISLAND_SLEEPING;
      RebuildBody(b);
      if (asleep) b->body->forceActivationState(ISLAND_SLEEPING);
    }
  }
}

void PhysicsWorldImpl::DropPairsOf(const ColliderRec* r) {
  auto has = [r](const TouchPair& p) { return p.a == r || p.b == r; };
  std::erase_if(previous, has);
  std::erase_if(current, has);
}

void PhysicsWorldImpl::RemoveCollider(Collider* c) {
  ColliderRec* r = c->rec_;
  c->rec_ = nullptr;
  c->world_ = nullptr;
  if (!r) return;
  Detach(r);
  DropPairsOf(r);
  for (size_t i = 0; i < colliders.size(); ++i)
    if (colliders[i].get() == r) {
      colliders[i] = std::move(colliders.back());
      colliders.pop_back();
      break;
    }
}

void PhysicsWorldImpl::RemoveStandalone(ColliderRec* r) {
  if (r->inWorld) world.removeCollisionObject(r->standalone.get());
  r->inWorld = false;
}

void PhysicsWorldImpl::PlaceStandalone(ColliderRec* r) {
  if (!r->built) return;
  if (!r->standalone) {
    r->standalone = std::make_unique<btCollisionObject>();
    r->standalone->setUserPointer(static_cast<RecHeader*>(r));
  }
  btCollisionObject* o = r->standalone.get();
  o->setCollisionShape(r->built.shape.get());
  int flags = 0;
  if (r->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  flags |= r->body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  o->setCollisionFlags(flags);
  o->setFriction(r->collider->friction);
  o->setRestitution(r->collider->bounciness);
  if (r->body && r->body->body) {
    o->setWorldTransform(r->body->body->getWorldTransform() * r->localToBody);
  } else {
    o->setWorldTransform(ColliderWorldPose(r->collider, r->scale, r->desc.center));
  }
  if (!r->inWorld) {
    world.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    r->inWorld = true;
  } else {
    world.updateSingleAabb(o);
  }
  // Static objects sleep: pairs with sleeping bodies then cost nothing, and their contacts persist.
  o->forceActivationState(r->body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
}

void PhysicsWorldImpl::Detach(ColliderRec* r) {
  RemoveStandalone(r);
  RigidRec* b = r->body;
  r->body = nullptr;
  if (!b) return;
  std::erase(b->triggers, r);
  auto it = std::find(b->solids.begin(), b->solids.end(), r);
  if (it != b->solids.end()) {
    b->solids.erase(it);
    // The body's shape refers to this collider's, which may go now: out of the world until the
    // flush rebuilds it (a changed body wakes, as it always did).
    RemoveBodyFromWorld(b);
    b->body->setCollisionShape(b->empty.get());
    b->compound.reset();
    b->body->forceActivationState(ACTIVE_TAG);
    MarkBodyDirty(b);
  }
}

void PhysicsWorldImpl::Attach(ColliderRec* r, RigidRec* b) {
  r->body = b;
  r->trigger = r->collider->isTrigger;
  r->layer = r->collider->gameObject()->layer;
  // A mesh becomes its hull on a body; rebuild when that requirement changed.
  if (r->desc.kind == ColliderShape::Kind::Mesh && !r->desc.convex && r->forceConvex != (b != nullptr)) RebuildShape(r);
  if (!r->built) return;
  if (b) {
    btTransform bodyPose = ObjectPose(b->rb->transform());
    r->localToBody = bodyPose.inverse() * ColliderWorldPose(r->collider, r->scale, r->desc.center);
    if (!r->trigger) {
      b->solids.push_back(r);
      std::sort(b->solids.begin(), b->solids.end(), [](const ColliderRec* x, const ColliderRec* y) {
        return x->collider->InstanceId() < y->collider->InstanceId();
      });
      MarkBodyDirty(b);
      return;
    }
    b->triggers.push_back(r);
  }
  PlaceStandalone(r);
}

void PhysicsWorldImpl::ReattachSubtree(GameObject* root) {
  for (Collider* c : root->GetComponentsInChildren<Collider>(false)) {
    ColliderRec* r = c->rec_;
    if (!r || c->world_ != owner) continue;
    RigidRec* want = FindAttachment(c);
    if (want == r->body) continue;
    Detach(r);
    Attach(r, want);
  }
}

void PhysicsWorldImpl::AddBody(Rigidbody* rb) {
  auto owned = std::make_unique<RigidRec>();
  RigidRec* b = owned.get();
  b->rb = rb;
  rb->rec_ = b;
  rb->world_ = owner;
  bodies.push_back(std::move(owned));
  b->empty = std::make_unique<btEmptyShape>();
  btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b->empty.get());
  b->body = std::make_unique<btRigidBody>(info);
  b->body->setUserPointer(static_cast<RecHeader*>(b));
  b->body->setWorldTransform(ObjectPose(rb->transform()));
  b->body->setInterpolationWorldTransform(b->body->getWorldTransform());
  b->seenChange = rb->transform()->changeCount();
  b->kinematic = rb->isKinematic;
  b->layer = rb->gameObject()->layer;
  b->group = rb->collisionGroup;
  b->mask = rb->collisionMask;
  // Joins the world at the next flush, with the colliders it has by then: a body enabled with its
  // colliders (every new fragment) would otherwise go in shapeless and come straight out again.
  RebuildBody(b, false);
  MarkBodyDirty(b);
  ReattachSubtree(rb->gameObject());
  if (!b->kinematic) {
    b->body->setLinearVelocity(ToBt(rb->pendingVelocity_) * b->body->getLinearFactor());
    b->body->setAngularVelocity(ToBt(rb->pendingAngularVelocity_) * b->body->getAngularFactor());
  }
}

void PhysicsWorldImpl::RemoveBodyFromWorld(RigidRec* b) {
  if (b->inWorld) world.removeRigidBody(b->body.get());
  b->inWorld = false;
}

void PhysicsWorldImpl::RemoveBody(Rigidbody* rb) {
  RigidRec* b = rb->rec_;
  rb->rec_ = nullptr;
  rb->world_ = nullptr;
  if (!b) return;
  rb->pendingVelocity_ = FromBt(b->body->getLinearVelocity());
  rb->pendingAngularVelocity_ = FromBt(b->body->getAngularVelocity());
  RemoveBodyFromWorld(b);
  if (b->shapeDirty) {
    b->shapeDirty = false;
    std::erase(pendingBodies, b);
  }
  // Its colliders move to an ancestor's body, or become static.
  std::vector<ColliderRec*> attached = b->solids;
  attached.insert(attached.end(), b->triggers.begin(), b->triggers.end());
  b->solids.clear();
  b->triggers.clear();
  for (ColliderRec* r : attached) {
    RemoveStandalone(r);
    r->body = nullptr;
  }
  for (size_t i = 0; i < bodies.size(); ++i)
    if (bodies[i].get() == b) {
      bodies[i] = std::move(bodies.back());
      bodies.pop_back();
      break;
    }
  for (ColliderRec* r : attached) {
    // The collider may be going away in the same teardown; then its own removal follows.
    if (r->collider->IsDestroyed()) continue;
    Attach(r, FindAttachment(r->collider));
  }
}

// ---------------- Impl: bodies ----------------

void PhysicsWorldImpl::RebuildBody(RigidRec* b, bool insert) {
  btRigidBody* body = b->body.get();
  Rigidbody* rb = b->rb;
  RemoveBodyFromWorld(b);

  btCollisionShape* shape = b->empty.get();
  std::unique_ptr<btCompoundShape> oldCompound = std::move(b->compound);
  if (b->solids.size() == 1 && b->solids[0]->collider->gameObject() == rb->gameObject() &&
      b->solids[0]->desc.center == Vector3{}) {
    shape = b->solids[0]->built.shape.get();
  } else if (!b->solids.empty()) {
    b->compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b->solids.size()));
    for (ColliderRec* s : b->solids) b->compound->addChildShape(s->localToBody, s->built.shape.get());
    shape = b->compound.get();
  }
  body->setCollisionShape(shape);

  b->kinematic = rb->isKinematic;
  b->layer = rb->gameObject()->layer;
  b->group = rb->collisionGroup;
  b->mask = rb->collisionMask;
  int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b->kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  body->setCollisionFlags(flags);
  body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  if (!b->solids.empty()) {
    body->setFriction(b->solids[0]->collider->friction);
    body->setRestitution(b->solids[0]->collider->bounciness);
  }
  // A hull rests on its margin, a rounded skin: without resistance to rolling, a sliver rocks or
  // rolls on it without end and keeps its whole pile awake.
  constexpr btScalar kHullRollingFriction = 0.1f;
  const bool hull = shape->getShapeType() == CONVEX_HULL_SHAPE_PROXYTYPE;
  body->setRollingFriction(hull ? kHullRollingFriction : 0);
  body->setSpinningFriction(hull ? kHullRollingFriction : 0);
  b->mass = -1;  // force the dynamics to be applied
  ApplyBodyProperties(b, true);
  if (insert) {
    world.addRigidBody(body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    b->inWorld = true;
    ++bodyEntries;
    if (b->shapeDirty) {
      b->shapeDirty = false;
      std::erase(pendingBodies, b);
    }
  }
  body->setGravity(b->gravityApplied);
  if (b->kinematic) {
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->forceActivationState(DISABLE_DEACTIVATION);
  } else {
    body->forceActivationState(ACTIVE_TAG);
    body->activate(true);
  }
  // Triggers riding on the body: re-added so their pairs are filtered for the new state.
  for (ColliderRec* t : b->triggers) {
    RemoveStandalone(t);
    PlaceStandalone(t);
  }
}

// Applies the component's fields. Changes that alter which pairs exist (kinematic flag, layer,
// filter) rebuild the body; the rest are set in place.
void PhysicsWorldImpl::ApplyBodyProperties(RigidRec* b, bool force) {
  Rigidbody* rb = b->rb;
  btRigidBody* body = b->body.get();
  if (!force) {
    if (rb->isKinematic != b->kinematic || rb->gameObject()->layer != b->layer || rb->collisionGroup != b->group ||
        rb->collisionMask != b->mask) {
      bool wasKinematic = b->kinematic;
      btVector3 v = body->getLinearVelocity(), w = body->getAngularVelocity();
      RebuildBody(b);
      if (wasKinematic == b->kinematic && !b->kinematic) {
        body->setLinearVelocity(v);
        body->setAngularVelocity(w);
      } else if (wasKinematic && !b->kinematic) {
        // A kinematic body only follows where it is put; the speed the simulation derived from
        // those moves is not a velocity of its own, so a body made dynamic starts at rest.
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
      }
      return;
    }
  }
  float m = rb->mass > 0 && std::isfinite(rb->mass) ? rb->mass : 0.001f;
  bool massChanged = force || m != b->mass || rb->constraints != b->constraints;
  if (massChanged) {
    b->mass = m;
    b->constraints = rb->constraints;
    if (b->kinematic) {
      body->setMassProps(0, btVector3(0, 0, 0));
      // setMassProps(0) marks the body static; a kinematic body must stay in the moving set.
      body->setCollisionFlags((body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                              btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
      btVector3 inertia(0, 0, 0);
      if (b->solids.empty()) inertia = btVector3(1, 1, 1) * (0.1f * m);
      else body->getCollisionShape()->calculateLocalInertia(m, inertia);
      body->setMassProps(m, inertia);
    }
    int c = rb->constraints;
    body->setLinearFactor(btVector3((c & kFreezePositionX) ? 0 : 1, (c & kFreezePositionY) ? 0 : 1,
                                    (c & kFreezePositionZ) ? 0 : 1));
    body->setAngularFactor(btVector3((c & kFreezeRotationX) ? 0 : 1, (c & kFreezeRotationY) ? 0 : 1,
                                     (c & kFreezeRotationZ) ? 0 : 1));
    body->updateInertiaTensor();
  }
  if (force || rb->drag != b->drag || rb->angularDrag != b->angularDrag) {
    b->drag = rb->drag;
    b->angularDrag = rb->angularDrag;
    // Per step v *= 1 / (1 + drag * dt); Bullet damps by (1 - d)^dt.
    auto damping = [&](float drag) {
      if (!(drag > 0)) return btScalar(0);
      double per = 1.0 / (1.0 + drag * lastDt);
      return static_cast<btScalar>(std::clamp(1.0 - std::pow(per, 1.0 / lastDt), 0.0, 1.0));
    };
    body->setDamping(damping(b->drag), damping(b->angularDrag));
  }
  btVector3 g = (rb->useGravity && !b->kinematic) ? gravity : btVector3(0, 0, 0);
  if (force || g != b->gravityApplied || rb->useGravity != b->useGravity) {
    b->useGravity = rb->useGravity;
    b->gravityApplied = g;
    body->setGravity(g);
    if (!b->kinematic && body->getActivationState() == ISLAND_SLEEPING && g.length2() > 0 && !force) body->activate(true);
  }
  if (force || rb->continuousCollision != b->ccd) {
    b->ccd = rb->continuousCollision;
    if (b->ccd && !b->kinematic && body->getCollisionShape() != b->empty.get()) {
      btVector3 mn, mx;
      body->getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
      btVector3 ext = mx - mn;
      btScalar smallest = ext[ext.minAxis()];
      body->setCcdMotionThreshold(0.5f * smallest);
      body->setCcdSweptSphereRadius(0.4f * smallest);
    } else {
      body->setCcdMotionThreshold(0);
      body->setCcdSweptSphereRadius(0);
    }
  }
  if (force || rb->sleepLinearThreshold != b->sleepLin || rb->sleepAngularThreshold != b->sleepAng) {
    b->sleepLin = rb->sleepLinearThreshold;
    b->sleepAng = rb->sleepAngularThreshold;
    body->setSleepingThresholds(b->sleepLin, b->sleepAng);
  }
}

// ---------------- Impl: step ----------------

void PhysicsWorldImpl::SyncIn(float dt) {
  // Components enabled before this world was added to the engine.
  if (Engine::Exists()) {
    const auto& all = Engine::Get().scene().AllComponents();
    if (adoptedComponentCount != all.size() && adoptedEnables != enabledWithoutWorld) {
      adoptedComponentCount = all.size();
      adoptedEnables = enabledWithoutWorld;
      for (Component* c : all)
        if (auto* rb = dynamic_cast<Rigidbody*>(c); rb && !rb->world_ && rb->isActiveAndEnabled()) AddBody(rb);
      for (Component* c : all)
        if (auto* col = dynamic_cast<Collider*>(c); col && !col->world_ && col->isActiveAndEnabled()) AddCollider(col);
    }
  }
  collidersAdded = false;
  // Destroyed components are still registered until the end of the frame; drop them now.
  for (size_t i = 0; i < colliders.size();) {
    ColliderRec* r = colliders[i].get();
    if (!r->collider->isActiveAndEnabled()) {
      RemoveCollider(r->collider);
      continue;
    }
    SyncCollider(r);
    ++i;
  }
  FlushPending();
  for (size_t i = 0; i < bodies.size();) {
    RigidRec* b = bodies[i].get();
    if (!b->rb->isActiveAndEnabled()) {
      RemoveBody(b->rb);
      continue;
    }
    SyncBody(b, dt);
    ++i;
  }
}

// Persistent contact points outlive the overlap when shapes slide apart sideways, which is fine for
// solid contacts but would stretch trigger stays. Trigger pairs that the coming step will test
// again start from no points, so their overlap is exactly this step's; pairs of two resting
// objects are not tested and keep theirs.
void PhysicsWorldImpl::ForgetTriggerPoints() {
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    const btCollisionObject* a = m->getBody0();
    const btCollisionObject* b = m->getBody1();
    if (!a->hasContactResponse() || !b->hasContactResponse())
      if (a->isActive() || b->isActive()) m->clearManifold();
  }
}

void PhysicsWorldImpl::SyncCollider(ColliderRec* r) {
  Collider* c = r->collider;
  Transform* t = c->transform();
  uint64_t cc = t->changeCount();
  bool moved = cc != r->seenChange;
  r->seenChange = cc;
  ColliderShape d = c->Shape();
  Vector3 scale = moved ? t->lossyScale() : r->scale;
  RigidRec* body = r->body;
  if (moved) body = FindAttachment(c);
  bool reshape = !(d == r->desc) || scale != r->scale;
  if (reshape || body != r->body || c->isTrigger != r->trigger || c->gameObject()->layer != r->layer) {
    Detach(r);
    if (reshape) {
      r->desc = d;
      r->scale = scale;
      r->body = body;
      RebuildShape(r);
      r->body = nullptr;
    }
    Attach(r, body);
    return;
  }
  if (!moved || !r->built) return;
  if (!r->body) {
    if (r->inWorld) {
      r->standalone->setWorldTransform(ColliderWorldPose(c, r->scale, r->desc.center));
      world.updateSingleAabb(r->standalone.get());
    }
  } else if (c->gameObject() != r->body->rb->gameObject()) {
    // A child collider moved relative to its body.
    btTransform local = ObjectPose(r->body->rb->transform()).inverse() * ColliderWorldPose(c, r->scale, r->desc.center);
    if (!(local == r->localToBody)) {
      r->localToBody = local;
      if (!r->trigger) MarkBodyDirty(r->body);
    }
  }
}

void PhysicsWorldImpl::SyncBody(RigidRec* b, float) {
  ApplyBodyProperties(b, false);
  btRigidBody* body = b->body.get();
  Transform* t = b->rb->transform();
  uint64_t cc = t->changeCount();
  if (cc != b->seenChange) {
    b->seenChange = cc;
    btTransform pose = ObjectPose(t);
    body->setWorldTransform(pose);
    body->setInterpolationWorldTransform(pose);
    if (!b->kinematic) body->activate(true);
    world.updateSingleAabb(body);
  }
  b->movedThisStep = false;
  if (!b->kinematic && b->rb->horizontalDrag > 0 && std::isfinite(b->rb->horizontalDrag)) {
    // Per step v *= 1 / (1 + drag * dt) on x and z, as drag does on the whole velocity.
    btVector3 v = body->getLinearVelocity();
    const btScalar keep = btScalar(1) / (btScalar(1) + b->rb->horizontalDrag * lastDt);
    if (v.x() != 0 || v.z() != 0) body->setLinearVelocity(btVector3(v.x() * keep, v.y(), v.z() * keep));
  }
  if (b->hasMoveTarget || b->hasRotTarget) ApplyMoveTarget(b);
  b->preStepOrigin = body->getWorldTransform().getOrigin();
  for (ColliderRec* tr : b->triggers) {
    if (!tr->inWorld) continue;
    tr->standalone->setWorldTransform(body->getWorldTransform() * tr->localToBody);
    world.updateSingleAabb(tr->standalone.get());
  }
}

namespace {

// Sweeps against static and kinematic solids only, ignoring surfaces the motion slides along or
// leaves (an object resting on the ground must still walk).
struct MoveSweep final : btCollisionWorld::ClosestConvexResultCallback {
  const std::array<uint32_t, 32>& matrix;
  Side mover;
  btVector3 dir;
  MoveSweep(const std::array<uint32_t, 32>& m, const Side& s, const btVector3& from, const btVector3& to)
      : ClosestConvexResultCallback(from, to), matrix(m), mover(s), dir((to - from).normalized()) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    auto* h = HeaderOf(static_cast<btCollisionObject*>(p->m_clientObject));
    if (!IsImmovableSolid(h)) return false;
    Side other = SideOf(h);
    if (other.body && other.body == mover.body) return false;
    if (!LayersMeet(matrix, mover.layer, other.layer)) return false;
    return (mover.group & other.mask) && (other.group & mover.mask);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.dot(dir) > -1e-3f) return m_closestHitFraction;
    return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
  }
};

}  // namespace

void PhysicsWorldImpl::ApplyMoveTarget(RigidRec* b) {
  btRigidBody* body = b->body.get();
  btTransform cur = body->getWorldTransform();
  btVector3 from = cur.getOrigin();
  btVector3 to = b->hasMoveTarget ? ToBt(b->moveTarget) : from;
  if (!b->kinematic) {
    int c = b->rb->constraints;
    if (c & kFreezePositionX) to.setX(from.x());
    if (c & kFreezePositionY) to.setY(from.y());
    if (c & kFreezePositionZ) to.setZ(from.z());
  }
  btQuaternion rot = b->hasRotTarget ? ToBt(b->rotTarget) : cur.getRotation();
  b->hasMoveTarget = b->hasRotTarget = false;

  btVector3 pos = from;
  btVector3 remaining = to - from;
  Side mover = SideOf(b);
  for (int iter = 0; iter < 3; ++iter) {
    btScalar len = remaining.length();
    if (len < 1e-6f) break;
    btScalar best = 1;
    btVector3 normal(0, 0, 0);
    for (ColliderRec* s : b->solids) {
      if (!s->built.shape->isConvex()) continue;
      auto* convex = static_cast<btConvexShape*>(s->built.shape.get());
      btTransform start = btTransform(rot, pos) * s->localToBody;
      btTransform end = btTransform(rot, pos + remaining) * s->localToBody;
      MoveSweep cb(layerMatrix, mover, start.getOrigin(), end.getOrigin());
      world.convexSweepTest(convex, start, end, cb, 0);
      if (cb.hasHit() && cb.m_closestHitFraction < best) {
        best = cb.m_closestHitFraction;
        normal = cb.m_hitNormalWorld;
      }
    }
    if (best >= 1) {
      pos += remaining;
      break;
    }
    btScalar go = std::max<btScalar>(0, best * len - kMoveSkin);
    btVector3 dir = remaining / len;
    pos += dir * go;
    // Slide the rest along the surface that stopped us.
    btVector3 left = remaining - dir * go;
    left -= normal * left.dot(normal);
    remaining = left;
  }
  btTransform pose(rot, pos);
  body->setWorldTransform(pose);
  if (!b->kinematic) {
    body->setInterpolationWorldTransform(pose);
    body->activate(true);
  }
  world.updateSingleAabb(body);
  b->movedThisStep = true;
}

void PhysicsWorldImpl::WriteBack() {
  for (auto& owned : bodies) {
    RigidRec* b = owned.get();
    btRigidBody* body = b->body.get();
    if (!b->inWorld) continue;
    if (b->kinematic ? !b->movedThisStep : !body->isActive()) continue;
    btTransform pose = body->getWorldTransform();
    int c = b->constraints;
    if (!b->kinematic && (c & kFreezePosition)) {
      // Frozen axes stay exactly where they were, whatever the solver's position correction did.
      btVector3 o = pose.getOrigin(), v = body->getLinearVelocity();
      for (int axis = 0; axis < 3; ++axis)
        if (c & (kFreezePositionX << axis)) o[axis] = b->preStepOrigin[axis], v[axis] = 0;
      pose.setOrigin(o);
      body->setWorldTransform(pose);
      body->setLinearVelocity(v);
    }
    Transform* t = b->rb->transform();
    t->SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    b->seenChange = t->changeCount();
    for (ColliderRec* r : b->solids) r->seenChange = r->collider->transform()->changeCount();
    for (ColliderRec* r : b->triggers) r->seenChange = r->collider->transform()->changeCount();
  }
}

ColliderRec* PhysicsWorldImpl::ColliderOf(const btCollisionObject* o, int index) const {
  const btCollisionShape* s = o->getCollisionShape();
  if (s->isCompound()) {
    auto* cs = static_cast<const btCompoundShape*>(s);
    if (index < 0 || index >= cs->getNumChildShapes()) return nullptr;
    return static_cast<ColliderRec*>(cs->getChildShape(index)->getUserPointer());
  }
  return static_cast<ColliderRec*>(s->getUserPointer());
}

namespace {

enum class EvKind : uint8_t { TriggerExit, CollisionExit, TriggerEnter, CollisionEnter, TriggerStay };

struct SideData {
  Handle self, other;
  std::vector<ContactPoint> contacts;  // thisCollider / otherCollider filled at delivery
  Vector3 impulse;
  Vector3 relativeVelocity;
};

struct Event {
  EvKind kind;
  Handle a, b;
  SideData sa, sb;  // collision events only
};

Vector3 VelocityOf(const ColliderRec* r) {
  if (!r->body || !r->body->body) return {};
  return FromBt(r->body->body->getLinearVelocity());
}
float InvMassOf(const ColliderRec* r) {
  if (!r->body || r->body->kinematic || !r->body->body) return 0;
  return r->body->body->getInvMass();
}

}  // namespace

void PhysicsWorldImpl::DeriveAndDispatch() {
  current.clear();
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int np = m->getNumContacts();
    if (np == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    const bool perPoint = o0->getCollisionShape()->isCompound() || o1->getCollisionShape()->isCompound();
    for (int j = 0; j < np; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      if (pt.getDistance() > kTouchDistance) continue;
      ColliderRec* a = ColliderOf(o0, pt.m_index0);
      ColliderRec* b = ColliderOf(o1, pt.m_index1);
      if (a && b && a != b) {
        TouchPair p;
        uint64_t ia = a->collider->InstanceId(), ib = b->collider->InstanceId();
        if (ia > ib) std::swap(a, b), std::swap(ia, ib);
        p.lo = ia;
        p.hi = ib;
        p.a = a;
        p.b = b;
        p.manifold = m;
        p.trigger = a->trigger || b->trigger;
        current.push_back(p);
      }
      if (!perPoint) break;
    }
  }
  std::sort(current.begin(), current.end());
  current.erase(std::unique(current.begin(), current.end(),
                            [](const TouchPair& x, const TouchPair& y) { return x.lo == y.lo && x.hi == y.hi; }),
                current.end());

  std::vector<Event> events;
  auto exitOf = [&](const TouchPair& p) {
    Event e{p.trigger ? EvKind::TriggerExit : EvKind::CollisionExit, p.a->collider->GetHandle(),
            p.b->collider->GetHandle(), {}, {}};
    if (!p.trigger) {
      Vector3 rel = VelocityOf(p.a) - VelocityOf(p.b);
      e.sa.relativeVelocity = rel;
      e.sb.relativeVelocity = -rel;
    }
    events.push_back(std::move(e));
  };
  auto enterOf = [&](const TouchPair& p) {
    Event e{p.trigger ? EvKind::TriggerEnter : EvKind::CollisionEnter, p.a->collider->GetHandle(),
            p.b->collider->GetHandle(), {}, {}};
    if (!p.trigger) {
      // Contacts now, while the manifold is valid: callbacks may remove bodies.
      const btPersistentManifold* m = p.manifold;
      btVector3 impulseA(0, 0, 0);
      for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        if (pt.getDistance() > kTouchDistance) continue;
        ColliderRec* r0 = ColliderOf(m->getBody0(), pt.m_index0);
        ColliderRec* r1 = ColliderOf(m->getBody1(), pt.m_index1);
        btVector3 towardA;
        if (r0 == p.a && r1 == p.b) towardA = pt.m_normalWorldOnB;
        else if (r0 == p.b && r1 == p.a) towardA = -pt.m_normalWorldOnB;
        else continue;
        Vector3 point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
        e.sa.contacts.push_back({point, FromBt(towardA), pt.getDistance(), nullptr, nullptr});
        e.sb.contacts.push_back({point, FromBt(-towardA), pt.getDistance(), nullptr, nullptr});
        impulseA += towardA * pt.getAppliedImpulse();
      }
      Vector3 j = FromBt(impulseA);
      // Velocities before the solver's impulse: what the bodies hit each other with.
      Vector3 rel = VelocityOf(p.a) - VelocityOf(p.b) - j * (InvMassOf(p.a) + InvMassOf(p.b));
      e.sa.impulse = j;
      e.sb.impulse = -j;
      e.sa.relativeVelocity = rel;
      e.sb.relativeVelocity = -rel;
    }
    events.push_back(std::move(e));
  };

  size_t i = 0, j = 0;
  while (i < previous.size() || j < current.size()) {
    if (j == current.size() || (i < previous.size() && previous[i] < current[j])) {
      exitOf(previous[i++]);
    } else if (i == previous.size() || current[j] < previous[i]) {
      enterOf(current[j++]);
    } else {
      const TouchPair& was = previous[i++];
      const TouchPair& now = current[j++];
      if (was.trigger != now.trigger) {
        exitOf(was);
        enterOf(now);
      } else if (now.trigger) {
        events.push_back({EvKind::TriggerStay, now.a->collider->GetHandle(), now.b->collider->GetHandle(), {}, {}});
      }
    }
  }
  previous.swap(current);
  current.clear();

  auto live = [](Handle h) -> Collider* {
    auto* c = static_cast<Collider*>(Object::Resolve(h));
    return c && c->isActiveAndEnabled() ? c : nullptr;
  };
  // Delivers one side's callbacks: the collider's object, then its body's object if different.
  auto deliver = [&](Collider* self, Collider* other, EvKind kind, SideData* sd) {
    GameObject* targets[2] = {self->gameObject(), nullptr};
    if (Rigidbody* rb = self->attachedRigidbody(); rb && rb->gameObject() != targets[0]) targets[1] = rb->gameObject();
    Collision col;
    if (kind == EvKind::CollisionEnter || kind == EvKind::CollisionExit) {
      col.collider = other;
      col.gameObject = other->gameObject();
      col.rigidbody = other->attachedRigidbody();
      col.transform = other->transform();
      col.relativeVelocity = sd->relativeVelocity;
      col.impulse = sd->impulse;
      col.contacts = std::move(sd->contacts);
      for (ContactPoint& cp : col.contacts) cp.thisCollider = self, cp.otherCollider = other;
    }
    Handle otherHandle = other->GetHandle();
    for (GameObject* go : targets) {
      if (!go) continue;
      Handle goHandle = go->GetHandle();
      for (size_t k = 0; k < go->components().size(); ++k) {
        Component* c = go->components()[k].get();
        if (!c->isActiveAndEnabled()) continue;
        LogScope scope(c->TypeName());
        switch (kind) {
          case EvKind::TriggerEnter: c->OnTriggerEnter(*other); break;
          case EvKind::TriggerStay: c->OnTriggerStay(*other); break;
          case EvKind::TriggerExit: c->OnTriggerExit(*other); break;
          case EvKind::CollisionEnter: c->OnCollisionEnter(col); break;
          case EvKind::CollisionExit: c->OnCollisionExit(col); break;
        }
        // A callback may have unloaded the scene or freed the other side.
        if (!Object::Resolve(goHandle) || !Object::Resolve(otherHandle)) return;
      }
    }
  };
  for (Event& e : events) {
    Collider* a = live(e.a);
    Collider* b = live(e.b);
    if (!a || !b) continue;
    deliver(a, b, e.kind, &e.sa);
    a = live(e.a);
    b = live(e.b);
    if (!a || !b) continue;
    deliver(b, a, e.kind, &e.sb);
  }
}

// ---------------- queries ----------------

namespace {

struct RayCb final : btCollisionWorld::ClosestRayResultCallback {
  uint32_t mask;
  bool triggers;
  int child = -1;
  RayCb(const btVector3& a, const btVector3& b, uint32_t m, bool t) : ClosestRayResultCallback(a, b), mask(m), triggers(t) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return QueryAccepts(HeaderOf(static_cast<btCollisionObject*>(p->m_clientObject)), mask, triggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    btScalar f = ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    if (m_collisionObject == r.m_collisionObject) child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return f;
  }
};

struct SweepCb final : btCollisionWorld::ClosestConvexResultCallback {
  uint32_t mask;
  bool triggers;
  int child = -1;
  SweepCb(const btVector3& a, const btVector3& b, uint32_t m, bool t) : ClosestConvexResultCallback(a, b), mask(m), triggers(t) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return QueryAccepts(HeaderOf(static_cast<btCollisionObject*>(p->m_clientObject)), mask, triggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    btScalar f = ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
    if (m_hitCollisionObject == r.m_hitCollisionObject) child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return f;
  }
};

struct OverlapCb final : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* probe;
  std::function<bool(const RecHeader*)> accept;
  std::function<void(const btCollisionObject*, int, const btManifoldPoint&, bool probeIsA)> add;
  bool needsCollision(btBroadphaseProxy* p) const override {
    return accept(HeaderOf(static_cast<btCollisionObject*>(p->m_clientObject)));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    bool probeIsA = w0->getCollisionObject() == probe;
    const btCollisionObject* other = probeIsA ? w1->getCollisionObject() : w0->getCollisionObject();
    add(other, probeIsA ? i1 : i0, cp, probeIsA);
    return 0;
  }
};

}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, RaycastHit* hit,
                           bool hitTriggers) const {
  impl_->SyncForQuery();
  Vector3 d = direction.Normalized();
  if (d == Vector3{} || !origin.IsFinite() || !(maxDistance > 0)) return false;
  btVector3 from = ToBt(origin), to = from + Cap(ToBt(d), maxDistance);
  RayCb cb(from, to, layerMask, hitTriggers);
  impl_->world.rayTest(from, to, cb);
  if (!cb.hasHit()) return false;
  ColliderRec* r = impl_->ColliderOf(cb.m_collisionObject, cb.child);
  if (!r) return false;
  if (hit) {
    hit->point = FromBt(cb.m_hitPointWorld);
    hit->normal = FromBt(cb.m_hitNormalWorld.normalized());
    hit->distance = (cb.m_hitPointWorld - from).length();
    hit->collider = r->collider;
  }
  return true;
}

bool PhysicsWorld::SphereCast(Vector3 origin, float radius, Vector3 direction, float maxDistance, uint32_t layerMask,
                              RaycastHit* hit, bool hitTriggers) const {
  impl_->SyncForQuery();
  Vector3 d = direction.Normalized();
  if (d == Vector3{} || !origin.IsFinite() || !(maxDistance > 0) || !(radius > 0)) return false;
  btSphereShape sphere(radius);
  btVector3 from = ToBt(origin), to = from + Cap(ToBt(d), maxDistance);
  SweepCb cb(from, to, layerMask, hitTriggers);
  impl_->world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                               btTransform(btQuaternion::getIdentity(), to), cb);
  if (!cb.hasHit()) return false;
  ColliderRec* r = impl_->ColliderOf(cb.m_hitCollisionObject, cb.child);
  if (!r) return false;
  if (hit) {
    hit->point = FromBt(cb.m_hitPointWorld);
    hit->normal = FromBt(cb.m_hitNormalWorld.normalized());
    hit->distance = cb.m_closestHitFraction * (to - from).length();
    hit->collider = r->collider;
  }
  return true;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vector3 center, float radius, uint32_t layerMask,
                                                   bool hitTriggers) const {
  impl_->SyncForQuery();
  std::vector<Collider*> out;
  if (!center.IsFinite() || !(radius > 0)) return out;
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapCb cb;
  cb.probe = &probe;
  cb.accept = [&](const RecHeader* h) { return QueryAccepts(h, layerMask, hitTriggers); };
  cb.add = [&](const btCollisionObject* o, int index, const btManifoldPoint& cp, bool) {
    if (cp.getDistance() > 0) return;
    if (ColliderRec* r = impl_->ColliderOf(o, index)) out.push_back(r->collider);
  };
  impl_->world.contactTest(&probe, cb);
  std::sort(out.begin(), out.end(), [](Collider* a, Collider* b) { return a->InstanceId() < b->InstanceId(); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Vector3 PhysicsWorld::SpherePushOut(Vector3 center, float radius, uint32_t layerMask) const {
  impl_->SyncForQuery();
  if (!center.IsFinite() || !(radius > 0)) return {};
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  btVector3 pos = ToBt(center);
  for (int iter = 0; iter < 6; ++iter) {
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), pos));
    btScalar deepest = 0;
    btVector3 push(0, 0, 0);
    OverlapCb cb;
    cb.probe = &probe;
    cb.accept = [&](const RecHeader* h) { return IsImmovableSolid(h) && QueryAccepts(h, layerMask, false); };
    cb.add = [&](const btCollisionObject*, int, const btManifoldPoint& cp, bool probeIsA) {
      if (cp.getDistance() >= deepest) return;
      deepest = cp.getDistance();
      btVector3 n = probeIsA ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
      push = n * -cp.getDistance();
    };
    impl_->world.contactTest(&probe, cb);
    if (deepest >= -1e-5f) break;
    pos += push;
  }
  return FromBt(pos) - center;
}

// ---------------- Physics ----------------

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, RaycastHit* hit,
                      bool hitTriggers) {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w && w->Raycast(origin, direction, maxDistance, layerMask, hit, hitTriggers);
}
bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, float maxDistance, uint32_t layerMask,
                         RaycastHit* hit) {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w && w->SphereCast(origin, radius, direction, maxDistance, layerMask, hit);
}
std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, uint32_t layerMask) {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? w->OverlapSphere(center, radius, layerMask) : std::vector<Collider*>{};
}
Vector3 Physics::SpherePushOut(Vector3 center, float radius, uint32_t layerMask) {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? w->SpherePushOut(center, radius, layerMask) : Vector3{};
}
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->IgnoreLayerCollision(a, b, ignore);
}
float Physics::fixedDeltaTime() {
  return Engine::Exists() ? static_cast<float>(Engine::Get().fixedStep()) : 0.02f;
}

}  // namespace sb
