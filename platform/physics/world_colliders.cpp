// The physics world's colliders: registration, placement of static and trigger objects, and
// attachment to the rigidbody they ride on.
#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/physics/bullet_internal.h"

namespace sb {

// Carries position and rotation only, since a Bullet transform has no scale. Scale reaches the
// simulation through the shape, which RebuildShape builds at r->scale.
btTransform PhysicsWorldImpl::ObjectPose(const Transform* t) {
  return btTransform(ToBt(t->rotation()), ToBt(t->position()));
}

// The centre offset is scaled first and then rotated, because it is given in the object's own
// space. Unrotated at x = 5 with scale 2, a centre of x = 1 lands at 5 + 1 * 2 = 7.
btTransform PhysicsWorldImpl::ColliderWorldPose(const Collider* c, Vector3 scale, Vector3 center) const {
  const Transform* t = c->transform();
  Quaternion r = t->rotation();
  return btTransform(ToBt(r), ToBt(t->position() + r * Vector3::Scale(center, scale)));
}

bool PhysicsWorldImpl::Alive(const ColliderRec* r) const { return r && r->collider->isActiveAndEnabled(); }

// Walks up from the collider's own object, so the nearest registered body wins. A body with no
// record or in another world is passed over; RemoveBody clears rec_ before it calls this, which
// sends the colliders on to an ancestor.
RigidRec* PhysicsWorldImpl::FindAttachment(Collider* c) const {
  for (Transform* t = c->transform(); t; t = t->parent()) {
    Rigidbody* rb = t->gameObject()->GetComponent<Rigidbody>();
    if (rb && rb->rec_ && rb->world_ == owner) return rb->rec_;
  }
  return nullptr;
}

// Reads r->body to decide whether a convex shape is required, so the caller must set that field
// first.
void PhysicsWorldImpl::RebuildShape(ColliderRec* r) {
  r->forceConvex = r->body != nullptr;
  bool repeat = r->failed && r->failedDesc == r->desc;
  r->built = BuildShape(r->desc, r->scale, r->forceConvex, r->collider->gameObject()->name, repeat);
  // Only a mesh collider that has a mesh counts as failed; one with no mesh merely has no shape.
  r->failed = !r->built && r->desc.kind == ColliderShape::Kind::Mesh && r->desc.mesh;
  r->failedDesc = r->desc;
  // ColliderOf reads this back as a ColliderRec*. Collision objects store a RecHeader* instead, so
  // the two pointers must not be mixed.
  if (r->built) r->built.shape->setUserPointer(r);
}

void PhysicsWorldImpl::AddCollider(Collider* c) {
  auto owned = std::make_unique<ColliderRec>();
  ColliderRec* r = owned.get();
  r->collider = c;
  r->transform = c->transform();
  r->id = c->InstanceId();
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
  // The body was set only so that RebuildShape picked the right form. Attach then finds
  // forceConvex already matching and does not build a second time.
  RigidRec* body = r->body;
  r->body = nullptr;
  Attach(r, body);
  addedColliders.push_back(r);
}

// The pairs hold raw record pointers, so they must go before the record does. With them gone, the
// next diff raises no exit event for this collider.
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
  // Must come before the record is freed below: Bullet still refers to the shape and object it
  // owns.
  Detach(r);
  DropPairsOf(r);
  std::erase(addedColliders, r);
  for (size_t i = 0; i < colliders.size(); ++i)
    if (colliders[i].get() == r) {
      // Filling the slot from the back avoids shifting the rest, so the order of colliders is not
      // kept.
      colliders[i] = std::move(colliders.back());
      colliders.pop_back();
      break;
    }
}

void PhysicsWorldImpl::RemoveStandalone(ColliderRec* r) {
  if (r->inWorld) {
    // Subtracts one for a trigger and zero for a solid. The object itself is kept for
    // PlaceStandalone to reuse.
    triggersInWorld -= !r->standalone->hasContactResponse();
    world.removeCollisionObject(r->standalone.get());
  }
  r->inWorld = false;
}

void PhysicsWorldImpl::PlaceStandalone(ColliderRec* r) {
  if (!r->built) return;
  if (!r->standalone) {
    r->standalone = std::make_unique<btCollisionObject>();
    r->standalone->setUserPointer(static_cast<RecHeader*>(r));
  }
  btCollisionObject* o = r->standalone.get();
  // Takes the object out of the count under its old flags; the end of the function counts it again
  // under the new ones. A placed trigger that turned solid gives -1, then +0.
  if (r->inWorld) triggersInWorld -= !o->hasContactResponse();
  o->setCollisionShape(r->built.shape.get());
  int flags = 0;
  if (r->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  flags |= r->body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  o->setCollisionFlags(flags);
  o->setFriction(r->collider->friction);
  o->setRestitution(r->collider->bounciness);
  // Follows the simulated body's pose rather than the Transform, so a trigger stays aligned with
  // the shape Bullet is moving.
  if (r->body && r->body->body) {
    o->setWorldTransform(r->body->body->getWorldTransform() * r->localToBody);
  } else {
    o->setWorldTransform(ColliderWorldPose(r->collider, r->scale, r->desc.center));
  }
  if (!r->inWorld) {
    PairCache::Unpaired(o);
    world.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    r->inWorld = true;
  } else {
    world.updateSingleAabb(o);
  }
  triggersInWorld += !o->hasContactResponse();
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
    // The body must stop pointing at the compound before the next line frees it.
    b->body->setCollisionShape(b->empty.get());
    b->compound.reset();
    b->body->forceActivationState(ACTIVE_TAG);
    MarkBodyDirty(b);
  }
}

// Expects a detached record, as nothing here checks for duplicates. A solid on a body becomes part
// of that body's shape at the next flush; a trigger, or a collider with no body, gets its own
// collision object.
void PhysicsWorldImpl::Attach(ColliderRec* r, RigidRec* b) {
  r->body = b;
  r->trigger = r->collider->isTrigger;
  r->layer = r->collider->gameObject()->layer;
  // A mesh becomes its hull on a body; rebuild when that requirement changed.
  if (r->desc.kind == ColliderShape::Kind::Mesh && !r->desc.convex && r->forceConvex != (b != nullptr)) RebuildShape(r);
  if (!r->built) return;
  if (b) {
    btTransform bodyPose = ObjectPose(b->rb->transform());
    // The collider's pose as seen from the body: unrotated, a body at x = 5 and a collider centre
    // at x = 7 give an offset of 2.
    r->localToBody = bodyPose.inverse() * ColliderWorldPose(r->collider, r->scale, r->desc.center);
    if (!r->trigger) {
      b->solids.push_back(r);
      // RebuildBody takes friction and bounciness from solids[0], so a fixed order by id keeps the
      // result independent of the order of attachment.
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

// Run once a new body has its record. Colliders that sit under a nearer body resolve to that one
// again and are left alone.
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

}  // namespace sb
