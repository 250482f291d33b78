// The physics world's fixed step: what game code changed is taken in, Bullet steps, awake bodies
// are written back, and the contact events follow (world_contacts.cpp).
#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/physics/bullet_internal.h"

namespace sb {
namespace {

// The gap move-position leaves before the surface that stops it.
constexpr float kMoveSkin = 0.002f;

}  // namespace

void PhysicsWorld::FixedStep(float dt) {
  PhysicsWorldImpl& w = *impl_;
  w.lastDt = dt;
  w.SyncIn(dt);
  w.ForgetTriggerPoints();
  w.world.stepSimulation(dt, 0);
  w.WriteBack();
  w.DeriveAndDispatch();
}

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
  addedColliders.clear();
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

void PhysicsWorldImpl::SyncForQuery() {
  // Colliders are usually set up right after AddComponent; let queries see those values.
  std::vector<ColliderRec*> added;
  added.swap(addedColliders);
  for (ColliderRec* r : added)
    if (r->collider->isActiveAndEnabled()) SyncCollider(r);
  FlushPending();
}

// Persistent contact points outlive the overlap when shapes slide apart sideways, which is fine for
// solid contacts but would stretch trigger stays. Trigger pairs that the coming step will test
// again start from no points, so their overlap is exactly this step's; pairs of two resting
// objects are not tested and keep theirs.
void PhysicsWorldImpl::ForgetTriggerPoints() {
  if (triggersInWorld == 0) return;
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
  Transform* t = r->transform;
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
  Transform* t = b->transform;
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
  PairSide mover;
  btVector3 dir;
  MoveSweep(const std::array<uint32_t, 32>& m, const PairSide& s, const btVector3& from, const btVector3& to)
      : ClosestConvexResultCallback(from, to), matrix(m), mover(s), dir((to - from).normalized()) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    auto* h = HeaderOf(static_cast<btCollisionObject*>(p->m_clientObject));
    if (!IsImmovableSolid(h)) return false;
    PairSide other = SideOf(h);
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
  PairSide mover = SideOf(b);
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
    Transform* t = b->transform;
    t->SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    const uint64_t cc = t->changeCount();
    b->seenChange = cc;
    // Usually the body's own object holds its one collider.
    for (ColliderRec* r : b->solids) r->seenChange = r->transform == t ? cc : r->transform->changeCount();
    for (ColliderRec* r : b->triggers) r->seenChange = r->transform == t ? cc : r->transform->changeCount();
  }
}

}  // namespace sb
