// The physics world's queries: rays, sphere sweeps, sphere overlaps and the rope's push-out, and
// the same on the current world (Physics).
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/core/engine.h"
#include "platform/physics/bullet_internal.h"

namespace sb {
namespace {

// Expects a unit direction. An infinite distance becomes 1e6 so that the end point stays finite;
// callers have already turned away NaN.
btVector3 Cap(btVector3 dir, float maxDistance) {
  float d = std::isfinite(maxDistance) ? maxDistance : 1e6f;
  return dir * d;
}

// Keeps the closest ray hit along with the child of a compound it struck, which ColliderOf needs
// to name the collider.
struct RayCb final : btCollisionWorld::ClosestRayResultCallback {
  uint32_t mask;
  bool triggers;
  int child = -1;
  RayCb(const btVector3& a, const btVector3& b, uint32_t m, bool t) : ClosestRayResultCallback(a, b), mask(m), triggers(t) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    // Replaces Bullet's own group and mask test, so the layer mask and trigger choice alone decide
    // which objects are tested.
    return QueryAccepts(HeaderOf(static_cast<btCollisionObject*>(p->m_clientObject)), mask, triggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    btScalar f = ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    // For a compound shape Bullet reports the child's index in m_triangleIndex. It is updated with
    // each accepted hit so that it belongs to the object the base class recorded. On a plain shape
    // ColliderOf ignores it.
    if (m_collisionObject == r.m_collisionObject) child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return f;
  }
};

// The sphere sweep's counterpart of RayCb, with the same filter and child tracking.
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

// Hands every contact of a probe to add, leaving the caller to choose what to keep; nothing is
// reduced to a closest hit here.
struct OverlapCb final : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* probe;
  std::function<bool(const RecHeader*)> accept;
  std::function<void(const btCollisionObject*, int, const btManifoldPoint&, bool probeIsA)> add;
  bool needsCollision(btBroadphaseProxy* p) const override {
    return accept(HeaderOf(static_cast<btCollisionObject*>(p->m_clientObject)));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    // Bullet may put the probe on either side of the pair. The flag picks the other object and its
    // child index, and tells add which way the normal points.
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
  // Written as !(maxDistance > 0) so that NaN is refused along with zero and negative distances. A
  // refused query or a miss leaves *hit untouched.
  if (d == Vector3{} || !origin.IsFinite() || !(maxDistance > 0)) return false;
  btVector3 from = ToBt(origin), to = from + Cap(ToBt(d), maxDistance);
  RayCb cb(from, to, layerMask, hitTriggers);
  impl_->world.rayTest(from, to, cb);
  if (!cb.hasHit()) return false;
  ColliderRec* r = impl_->ColliderOf(cb.m_collisionObject, cb.child);
  // A compound hit without a valid child index resolves to no collider and is reported as a miss.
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
    // How far the sphere's centre travels before contact, not the distance to the hit point: a
    // fraction of 0.25 over a cast of 8 gives 2.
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
  // The probe only lends its shape and pose to contactTest. It is never added to the world, so it
  // can live on the stack.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapCb cb;
  cb.probe = &probe;
  cb.accept = [&](const RecHeader* h) { return QueryAccepts(h, layerMask, hitTriggers); };
  cb.add = [&](const btCollisionObject* o, int index, const btManifoldPoint& cp, bool) {
    // Bullet also reports contacts across a small gap; a positive distance means the surfaces are
    // still apart.
    if (cp.getDistance() > 0) return;
    if (ColliderRec* r = impl_->ColliderOf(o, index)) out.push_back(r->collider);
  };
  impl_->world.contactTest(&probe, cb);
  // One collider can yield several contacts. Sorting by id brings its repeats together for unique,
  // and gives callers a steady order.
  std::sort(out.begin(), out.end(), [](Collider* a, Collider* b) { return a->InstanceId() < b->InstanceId(); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Returns the offset to add to the centre, not a new position; zero means no push was needed. Each
// pass resolves only the deepest overlap and tests again, since leaving one surface may press the
// sphere into another. After six passes some overlap can remain.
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
      // Starting from 0 discards contacts that are merely near, and then the most negative
      // distance wins: -0.1 followed by -0.3 keeps -0.3.
      if (cp.getDistance() >= deepest) return;
      deepest = cp.getDistance();
      // The normal points from B towards A, so it is flipped when the probe is B. Either way the
      // push leads out of the obstacle: an overlap of 0.2 with a floor moves the sphere up by 0.2.
      btVector3 n = probeIsA ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
      push = n * -cp.getDistance();
    };
    impl_->world.contactTest(&probe, cb);
    // Overlaps of up to 0.00001 count as resolved, which keeps rounding error from using up the
    // remaining passes.
    if (deepest >= -1e-5f) break;
    pos += push;
  }
  return FromBt(pos) - center;
}

// ---------------- Physics ----------------

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, RaycastHit* hit,
                      bool hitTriggers) {
  // With no current world, a query through Physics finds nothing: false, an empty list or a zero
  // push.
  PhysicsWorld* w = PhysicsWorld::Current();
  return w && w->Raycast(origin, direction, maxDistance, layerMask, hit, hitTriggers);
}
bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, float maxDistance, uint32_t layerMask,
                         RaycastHit* hit) {
  PhysicsWorld* w = PhysicsWorld::Current();
  // hitTriggers is not passed on, so the world's declared default applies.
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
  // Without a current world the request is dropped, not stored for a world created later.
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->IgnoreLayerCollision(a, b, ignore);
}
float Physics::fixedDeltaTime() {
  // Before an engine exists the step reads as 0.02 seconds, or 50 steps a second.
  return Engine::Exists() ? static_cast<float>(Engine::Get().fixedStep()) : 0.02f;
}

}  // namespace sb
