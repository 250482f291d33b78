// Collider and Rigidbody components: fields, registration, and the calls that reach the world.
#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/physics/bullet_internal.h"

namespace sb {

// ---------------- Collider ----------------

Collider::~Collider() {
  if (world_) world_->impl_->RemoveCollider(this);
}

// The derived Describe methods list only their own fields; these three reach them through
// RegisterDerived, which names Collider as the base.
void Collider::Describe(TypeBuilder<Collider>& t) {
  t.Field("isTrigger", &Collider::isTrigger);
  t.Field("friction", &Collider::friction);
  t.Field("bounciness", &Collider::bounciness);
}

void Collider::OnEnable() {
  // Already registered: a second enable must not add a second record.
  if (world_) return;
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->impl_->AddCollider(this);
  else ++PhysicsWorldImpl::enabledWithoutWorld;  // adopted by the world's next step
}

void Collider::OnDisable() {
  if (world_) world_->impl_->RemoveCollider(this);
}

Rigidbody* Collider::attachedRigidbody() const { return rec_ && rec_->body ? rec_->body->rb : nullptr; }

bool Collider::HasShape() const { return rec_ && rec_->built; }

// The pose comes from whichever object carries the shape: the standalone Bullet object, else the
// body's pose times the collider's offset in it, else the component's transform. Example: an
// unrotated body at (0, 5, 0) with an offset of (0, 1, 0) puts the shape at (0, 6, 0).
Bounds Collider::bounds() const {
  if (!rec_ || !rec_->built) return {};
  btTransform pose;
  if (rec_->standalone && rec_->inWorld) {
    pose = rec_->standalone->getWorldTransform();
  } else if (rec_->body && rec_->body->body) {
    pose = rec_->body->body->getWorldTransform() * rec_->localToBody;
  } else if (world_) {
    pose = world_->impl_->ColliderWorldPose(this, rec_->scale, rec_->desc.center);  // placed at the next flush
  } else {
    return {};
  }
  btVector3 mn, mx;
  rec_->built.shape->getAabb(pose, mn, mx);
  return Bounds::FromMinMax(FromBt(mn), FromBt(mx));
}

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
  t.Field("center", &BoxCollider::center);
  t.Field("size", &BoxCollider::size);
}
ColliderShape BoxCollider::Shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Box;
  s.center = center;
  s.size = size;
  return s;
}

void SphereCollider::Describe(TypeBuilder<SphereCollider>& t) {
  t.Field("center", &SphereCollider::center);
  t.Field("radius", &SphereCollider::radius);
}
ColliderShape SphereCollider::Shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Sphere;
  s.center = center;
  s.radius = radius;
  return s;
}

void CapsuleCollider::Describe(TypeBuilder<CapsuleCollider>& t) {
  t.Field("center", &CapsuleCollider::center);
  t.Field("radius", &CapsuleCollider::radius);
  t.Field("height", &CapsuleCollider::height);
  t.Field("direction", &CapsuleCollider::direction);
}
// Values pass through unchecked. height counts the end caps while Bullet's own capsule height does
// not: 2.0 with radius 0.5 leaves 2.0 - 2 * 0.5 = 1.0 between the cap centres.
ColliderShape CapsuleCollider::Shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Capsule;
  s.center = center;
  s.radius = radius;
  s.height = height;
  s.direction = direction;
  return s;
}

void MeshCollider::Describe(TypeBuilder<MeshCollider>& t) {
  t.Field("sharedMesh", &MeshCollider::sharedMesh);
  t.Field("convex", &MeshCollider::convex);
  t.Field("hullPointLimit", &MeshCollider::hullPointLimit);
}
ColliderShape MeshCollider::Shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Mesh;
  s.mesh = sharedMesh.get();
  // The version makes an in-place edit visible: the pointer stays the same, but the two
  // descriptions no longer compare equal.
  s.meshVersion = sharedMesh ? sharedMesh->Version() : 0;
  s.convex = convex;
  s.hullPointLimit = hullPointLimit;
  return s;
}
void MeshCollider::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
  sharedMesh = std::move(mesh);
  // Without a record only the field changes, and there is no shape to rebuild yet.
  if (world_ && rec_) world_->impl_->SyncCollider(rec_);
}

// ---------------- Rigidbody ----------------

Rigidbody::~Rigidbody() {
  if (world_) world_->impl_->RemoveBody(this);
}

void Rigidbody::Describe(TypeBuilder<Rigidbody>& t) {
  t.Field("mass", &Rigidbody::mass);
  t.Field("drag", &Rigidbody::drag);
  t.Field("angularDrag", &Rigidbody::angularDrag);
  t.Field("horizontalDrag", &Rigidbody::horizontalDrag);
  t.Field("useGravity", &Rigidbody::useGravity);
  t.Field("isKinematic", &Rigidbody::isKinematic);
  t.Field("constraints", &Rigidbody::constraints);
  t.Field("continuousCollision", &Rigidbody::continuousCollision);
  t.Field("sleepLinearThreshold", &Rigidbody::sleepLinearThreshold);
  t.Field("sleepAngularThreshold", &Rigidbody::sleepAngularThreshold);
  t.Field("collisionGroup", &Rigidbody::collisionGroup);
  t.Field("collisionMask", &Rigidbody::collisionMask);
}

void Rigidbody::OnEnable() {
  if (world_) return;
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->impl_->AddBody(this);
  else ++PhysicsWorldImpl::enabledWithoutWorld;  // adopted by the world's next step
}

void Rigidbody::OnDisable() {
  if (world_) world_->impl_->RemoveBody(this);
}

namespace {
// Null both without a record and with a record that has no Bullet body yet, so callers need one
// test before they fall back or give up.
btRigidBody* BodyOf(const RigidRec* r) { return r ? r->body.get() : nullptr; }
}  // namespace

// With a record this only stores a target for the next step, so a later call before that step
// replaces it and position() still gives the old place. Without one the transform moves at once.
void Rigidbody::MovePosition(Vector3 p) {
  if (!rec_) {
    transform()->SetPosition(p);
    return;
  }
  rec_->hasMoveTarget = true;
  rec_->moveTarget = p;
}

void Rigidbody::MoveRotation(const Quaternion& q) {
  if (!rec_) {
    transform()->SetRotation(q);
    return;
  }
  rec_->hasRotTarget = true;
  rec_->rotTarget = q.Normalized();
}

Vector3 Rigidbody::position() const {
  if (btRigidBody* b = BodyOf(rec_)) return FromBt(b->getWorldTransform().getOrigin());
  return transform()->position();
}

Quaternion Rigidbody::rotation() const {
  if (btRigidBody* b = BodyOf(rec_)) return FromBt(b->getWorldTransform().getRotation());
  return transform()->rotation();
}

void Rigidbody::SetPosition(Vector3 p) {
  transform()->SetPosition(p);
  if (btRigidBody* b = BodyOf(rec_)) {
    btTransform t = b->getWorldTransform();
    t.setOrigin(ToBt(p));
    b->setWorldTransform(t);
    // Bullet derives a kinematic body's velocity from the gap between its interpolation pose and
    // its world pose. Left stale, a jump of 10 units over a 0.02 s step would read as 500 units
    // per second.
    b->setInterpolationWorldTransform(t);
    b->activate(true);
  }
}

void Rigidbody::SetRotation(const Quaternion& q) {
  transform()->SetRotation(q);
  if (btRigidBody* b = BodyOf(rec_)) {
    btTransform t = b->getWorldTransform();
    t.setRotation(ToBt(q.Normalized()));
    b->setWorldTransform(t);
    b->setInterpolationWorldTransform(t);
    b->activate(true);
  }
}

Vector3 Rigidbody::velocity() const {
  if (btRigidBody* b = BodyOf(rec_)) return FromBt(b->getLinearVelocity());
  return pendingVelocity_;
}

void Rigidbody::SetVelocity(Vector3 v) {
  // Kept even without a Bullet body, so velocity() can return it until there is one.
  pendingVelocity_ = v;
  if (btRigidBody* b = BodyOf(rec_)) {
    if (isKinematic) return;
    b->setLinearVelocity(ToBt(v));
    // A zero velocity does not wake a sleeping body.
    if (v.SqrMagnitude() > 0) b->activate(true);
  }
}

Vector3 Rigidbody::angularVelocity() const {
  if (btRigidBody* b = BodyOf(rec_)) return FromBt(b->getAngularVelocity());
  return pendingAngularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
  pendingAngularVelocity_ = w;
  if (btRigidBody* b = BodyOf(rec_)) {
    if (isKinematic) return;
    b->setAngularVelocity(ToBt(w));
    if (w.SqrMagnitude() > 0) b->activate(true);
  }
}

void Rigidbody::AddForce(Vector3 f, ForceMode mode) {
  btRigidBody* b = BodyOf(rec_);
  // isKinematic is the field as last written, rec_->kinematic the value last applied to Bullet.
  // They can differ until the next sync, and either one blocks the force. Without a body the force
  // is dropped, not stored.
  if (!b || isKinematic || rec_->kinematic) return;
  switch (mode) {
    case ForceMode::Force: b->applyCentralForce(ToBt(f)); break;
    // Dividing by the inverse mass multiplies by the mass: at mass 2 the inverse is 0.5, so an
    // acceleration of 3 becomes a force of 6.
    case ForceMode::Acceleration: b->applyCentralForce(ToBt(f) / b->getInvMass()); break;
    case ForceMode::Impulse: b->applyCentralImpulse(ToBt(f)); break;
    // Setting the velocity directly bypasses the linear factor that Bullet applies to forces and
    // impulses, so it is multiplied in here to keep locked axes still.
    case ForceMode::VelocityChange: b->setLinearVelocity(b->getLinearVelocity() + ToBt(f) * b->getLinearFactor()); break;
  }
  // Bullet does not wake a sleeping body when a force is applied, so it is done here.
  b->activate(true);
}

void Rigidbody::AddTorque(Vector3 t, ForceMode mode) {
  btRigidBody* b = BodyOf(rec_);
  if (!b || isKinematic || rec_->kinematic) return;
  switch (mode) {
    case ForceMode::Force: b->applyTorque(ToBt(t)); break;
    case ForceMode::Acceleration: {
      // The inverse inertia is a diagonal in the body's own axes, so the torque is turned into
      // them (the transpose undoes the rotation), divided per axis and turned back. An inverse of
      // 0.5 turns 3 into 6; an axis with inverse 0 cannot turn and gets 0 instead of a division by
      // zero.
      btVector3 inv = b->getInvInertiaDiagLocal();
      btVector3 local = b->getWorldTransform().getBasis().transpose() * ToBt(t);
      for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
      b->applyTorque(b->getWorldTransform().getBasis() * local);
      break;
    }
    case ForceMode::Impulse: b->applyTorqueImpulse(ToBt(t)); break;
    case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + ToBt(t) * b->getAngularFactor()); break;
  }
  b->activate(true);
}

void Rigidbody::Sleep() {
  btRigidBody* b = BodyOf(rec_);
  if (!b || rec_->kinematic) return;
  // Velocities are cleared first, or the body would resume its old motion on waking.
  // forceActivationState sets the state even where setActivationState would refuse, as with
  // deactivation disabled.
  b->setLinearVelocity(btVector3(0, 0, 0));
  b->setAngularVelocity(btVector3(0, 0, 0));
  b->forceActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  if (btRigidBody* b = BodyOf(rec_)) {
    if (!rec_->kinematic) b->activate(true);
  }
}

bool Rigidbody::IsSleeping() const {
  btRigidBody* b = BodyOf(rec_);
  // Without a Bullet body the answer is false, not asleep.
  return b && b->getActivationState() == ISLAND_SLEEPING;
}

void RegisterPhysicsComponents() {
  auto& r = ComponentRegistry::Get();
  r.Register<Collider>();
  r.RegisterDerived<BoxCollider, Collider>();
  r.RegisterDerived<SphereCollider, Collider>();
  r.RegisterDerived<CapsuleCollider, Collider>();
  r.RegisterDerived<MeshCollider, Collider>();
  r.Register<Rigidbody>();
}

}  // namespace sb
