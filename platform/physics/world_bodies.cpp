// The physics world's rigid bodies: registration, the pending flush that puts each body into the
// Bullet world once, the body's shape from its solid colliders, and its fields applied to Bullet.
#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/physics/bullet_internal.h"

namespace sb {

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

void PhysicsWorldImpl::AddBody(Rigidbody* rb) {
  auto owned = std::make_unique<RigidRec>();
  RigidRec* b = owned.get();
  b->rb = rb;
  b->transform = rb->transform();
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
    PairCache::Unpaired(body);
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

}  // namespace sb
