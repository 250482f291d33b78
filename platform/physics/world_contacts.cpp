// The physics world's contact events: touching pairs derived from Bullet's manifolds after a step,
// compared with the last step's, and the resulting events delivered to components.
#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/bullet_internal.h"

namespace sb {
namespace {

// Contact points at most this far apart count as touching (Bullet keeps points a little beyond
// contact so that resting contacts are stable).
constexpr btScalar kTouchDistance = 0.01f;

Vector3 VelocityOf(const ColliderRec* r) {
  if (!r->body || !r->body->body) return {};
  return FromBt(r->body->body->getLinearVelocity());
}
float InvMassOf(const ColliderRec* r) {
  if (!r->body || r->body->kinematic || !r->body->body) return 0;
  return r->body->body->getInvMass();
}

}  // namespace

// One event of a pair, by handles: a callback may free either side before the event is delivered.
struct ContactEvent {
  enum class Kind : uint8_t { TriggerExit, CollisionExit, TriggerEnter, CollisionEnter, TriggerStay };
  struct Side {
    Handle self, other;
    std::vector<ContactPoint> contacts;  // thisCollider / otherCollider filled at delivery
    Vector3 impulse;
    Vector3 relativeVelocity;
  };
  Kind kind;
  Handle a, b;
  Side sa, sb;  // collision events only
};

namespace {
using EvKind = ContactEvent::Kind;
using SideData = ContactEvent::Side;
}  // namespace

ColliderRec* PhysicsWorldImpl::ColliderOf(const btCollisionObject* o, int index) const {
  const btCollisionShape* s = o->getCollisionShape();
  if (s->isCompound()) {
    auto* cs = static_cast<const btCompoundShape*>(s);
    if (index < 0 || index >= cs->getNumChildShapes()) return nullptr;
    return static_cast<ColliderRec*>(cs->getChildShape(index)->getUserPointer());
  }
  return static_cast<ColliderRec*>(s->getUserPointer());
}

// Derive, diff, deliver, in that order: the pair sets are final (previous holds this step's
// pairs) before the first callback runs, so a callback that removes a collider or adds one
// changes only what the next step sees; everything an event needs from the manifolds is taken in
// the diff, while they are valid.
void PhysicsWorldImpl::DeriveAndDispatch() {
  DeriveTouching();
  std::vector<ContactEvent> events;
  DiffTouching(&events);
  DeliverEvents(events);
}

void PhysicsWorldImpl::DeriveTouching() {
  current.clear();
  const int n = dispatcher.getNumManifolds();
  btPersistentManifold* const* manifolds = dispatcher.getInternalManifoldPointer();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold* m = manifolds[i];
    const int np = m->getNumContacts();
    if (np == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    const btCollisionShape* s0 = o0->getCollisionShape();
    const btCollisionShape* s1 = o1->getCollisionShape();
    // A manifold between two plain shapes is one pair, touching when any of its points is; with a
    // compound side each point may name another child collider.
    if (!s0->isCompound() && !s1->isCompound()) {
      int j = 0;
      while (j < np && m->getContactPoint(j).getDistance() > kTouchDistance) ++j;
      if (j == np) continue;
      auto* a = static_cast<ColliderRec*>(s0->getUserPointer());
      auto* b = static_cast<ColliderRec*>(s1->getUserPointer());
      if (a && b && a != b) current.push_back(MakeTouchPair(a, b, m));
      continue;
    }
    for (int j = 0; j < np; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      if (pt.getDistance() > kTouchDistance) continue;
      ColliderRec* a = ColliderOf(o0, pt.m_index0);
      ColliderRec* b = ColliderOf(o1, pt.m_index1);
      if (a && b && a != b) current.push_back(MakeTouchPair(a, b, m));
    }
  }
  std::sort(current.begin(), current.end());
  current.erase(std::unique(current.begin(), current.end(),
                            [](const TouchPair& x, const TouchPair& y) { return x.lo == y.lo && x.hi == y.hi; }),
                current.end());
}

TouchPair PhysicsWorldImpl::MakeTouchPair(ColliderRec* a, ColliderRec* b, const btPersistentManifold* m) {
  TouchPair p;
  uint64_t ia = a->id, ib = b->id;
  if (ia > ib) std::swap(a, b), std::swap(ia, ib);
  p.lo = ia;
  p.hi = ib;
  p.a = a;
  p.b = b;
  p.manifold = m;
  p.trigger = a->trigger || b->trigger;
  return p;
}

namespace {

ContactEvent ExitEvent(const TouchPair& p) {
  ContactEvent e{p.trigger ? EvKind::TriggerExit : EvKind::CollisionExit, p.a->collider->GetHandle(),
                 p.b->collider->GetHandle(), {}, {}};
  if (!p.trigger) {
    Vector3 rel = VelocityOf(p.a) - VelocityOf(p.b);
    e.sa.relativeVelocity = rel;
    e.sb.relativeVelocity = -rel;
  }
  return e;
}

}  // namespace

ContactEvent PhysicsWorldImpl::EnterEvent(const TouchPair& p) const {
  ContactEvent e{p.trigger ? EvKind::TriggerEnter : EvKind::CollisionEnter, p.a->collider->GetHandle(),
                 p.b->collider->GetHandle(), {}, {}};
  if (p.trigger) return e;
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
  return e;
}

// Both lists are sorted by (lo, hi), so one merge walk finds the pairs that ended, began and went
// on; a pair that switched between trigger and solid ends and begins again.
void PhysicsWorldImpl::DiffTouching(std::vector<ContactEvent>* events) {
  size_t i = 0, j = 0;
  while (i < previous.size() || j < current.size()) {
    if (j == current.size() || (i < previous.size() && previous[i] < current[j])) {
      events->push_back(ExitEvent(previous[i++]));
    } else if (i == previous.size() || current[j] < previous[i]) {
      events->push_back(EnterEvent(current[j++]));
    } else {
      const TouchPair& was = previous[i++];
      const TouchPair& now = current[j++];
      if (was.trigger != now.trigger) {
        events->push_back(ExitEvent(was));
        events->push_back(EnterEvent(now));
      } else if (now.trigger) {
        events->push_back({EvKind::TriggerStay, now.a->collider->GetHandle(), now.b->collider->GetHandle(), {}, {}});
      }
    }
  }
  previous.swap(current);
  current.clear();
}

namespace {

Collider* LiveCollider(Handle h) {
  auto* c = static_cast<Collider*>(Object::Resolve(h));
  return c && c->isActiveAndEnabled() ? c : nullptr;
}

// What a collision callback on self's side is told; its contacts move out of sd.
Collision CollisionFor(Collider* self, Collider* other, SideData* sd) {
  Collision col;
  col.collider = other;
  col.gameObject = other->gameObject();
  col.rigidbody = other->attachedRigidbody();
  col.transform = other->transform();
  col.relativeVelocity = sd->relativeVelocity;
  col.impulse = sd->impulse;
  col.contacts = std::move(sd->contacts);
  for (ContactPoint& cp : col.contacts) cp.thisCollider = self, cp.otherCollider = other;
  return col;
}

void Call(Component* c, EvKind kind, Collider& other, const Collision& col) {
  switch (kind) {
    case EvKind::TriggerEnter: c->OnTriggerEnter(other); break;
    case EvKind::TriggerStay: c->OnTriggerStay(other); break;
    case EvKind::TriggerExit: c->OnTriggerExit(other); break;
    case EvKind::CollisionEnter: c->OnCollisionEnter(col); break;
    case EvKind::CollisionExit: c->OnCollisionExit(col); break;
  }
}

// Delivers one side's callbacks: the collider's object, then its body's object if different.
void DeliverSide(Collider* self, Collider* other, EvKind kind, SideData* sd) {
  GameObject* targets[2] = {self->gameObject(), nullptr};
  if (Rigidbody* rb = self->attachedRigidbody(); rb && rb->gameObject() != targets[0]) targets[1] = rb->gameObject();
  Collision col;
  if (kind == EvKind::CollisionEnter || kind == EvKind::CollisionExit) col = CollisionFor(self, other, sd);
  Handle otherHandle = other->GetHandle();
  for (GameObject* go : targets) {
    if (!go) continue;
    Handle goHandle = go->GetHandle();
    for (size_t k = 0; k < go->components().size(); ++k) {
      Component* c = go->components()[k].get();
      if (!c->isActiveAndEnabled()) continue;
      LogScope scope(c->TypeName());
      Call(c, kind, *other, col);
      // A callback may have unloaded the scene or freed the other side.
      if (!Object::Resolve(goHandle) || !Object::Resolve(otherHandle)) return;
    }
  }
}

}  // namespace

// Each event goes to the lower id's side, then the other's; a side gone (destroyed or switched
// off by an earlier callback) ends the event.
void PhysicsWorldImpl::DeliverEvents(std::vector<ContactEvent>& events) {
  for (ContactEvent& e : events) {
    Collider* a = LiveCollider(e.a);
    Collider* b = LiveCollider(e.b);
    if (!a || !b) continue;
    DeliverSide(a, b, e.kind, &e.sa);
    a = LiveCollider(e.a);
    b = LiveCollider(e.b);
    if (!a || !b) continue;
    DeliverSide(b, a, e.kind, &e.sb);
  }
}

}  // namespace sb
