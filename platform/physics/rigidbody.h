// Rigidbody: puts its object under the simulation. The colliders on its object and on descendants
// without a Rigidbody of their own form its shape; its centre of mass is the object's origin.
//
// A dynamic body is moved by gravity, forces and contacts, and its transform is written back after
// each physics step. A kinematic body follows its transform (or MovePosition) and pushes dynamic
// bodies without being pushed. Setting the transform of a body teleports it at the next step.
//
// The plain fields (mass, drag, useGravity, isKinematic, constraints, thresholds, filter) may be
// changed at any time; the world applies them at the start of the next physics step.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace sb {

class PhysicsWorld;
struct RigidRec;
template <class T>
class TypeBuilder;

// Bit flags for Rigidbody::constraints.
enum RigidbodyConstraints : int {
  kFreezeNone = 0,
  kFreezePositionX = 2,
  kFreezePositionY = 4,
  kFreezePositionZ = 8,
  kFreezeRotationX = 16,
  kFreezeRotationY = 32,
  kFreezeRotationZ = 64,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

class Rigidbody final : public Component {
  SB_COMPONENT(Rigidbody)
 public:
  ~Rigidbody() override;
  static void Describe(TypeBuilder<Rigidbody>& t);

  float mass = 1.0f;          // kilograms; values <= 0 are treated as 0.001
  float drag = 0.0f;          // linear velocity loses drag * dt of itself per step
  // The same on the horizontal (x, z) velocity only, on top of drag: a body moved by MovePosition
  // comes to rest on its own when the moving stops, and still falls freely.
  float horizontalDrag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  int constraints = kFreezeNone;  // RigidbodyConstraints bits
  // Continuous collision for fast bodies: a body that moves more than half its smallest extent in
  // one step is swept, so small fast fragments do not pass through thin walls.
  bool continuousCollision = true;
  // A dynamic body whose speeds stay below both thresholds (m/s, rad/s) for 2 s falls asleep and
  // costs nearly nothing until something touches it or WakeUp is called.
  float sleepLinearThreshold = 0.8f;
  float sleepAngularThreshold = 1.0f;
  // Collision filter on top of the layer matrix: two bodies meet only when each one's group shares
  // a bit with the other's mask. Colliders without a Rigidbody are group 1, mask all.
  int collisionGroup = 1;
  int collisionMask = -1;

  // Moves the body toward p during the next physics step: it arrives unless a static or kinematic
  // collider is in the way, in which case it stops against it (sliding along what it touches).
  // Dynamic bodies are carried there and keep their velocity; kinematic ones push dynamic bodies.
  // Frozen position axes are not moved.
  void MovePosition(Vector3 p);
  void MoveRotation(const Quaternion& q);

  // The body's placement as the simulation holds it (the transform's when not simulated).
  Vector3 position() const;
  Quaternion rotation() const;
  // Teleports the body and its transform at once.
  void SetPosition(Vector3 p);
  void SetRotation(const Quaternion& q);

  Vector3 velocity() const;
  void SetVelocity(Vector3 v);
  Vector3 angularVelocity() const;  // radians per second
  void SetAngularVelocity(Vector3 w);
  void AddForce(Vector3 f, ForceMode mode = ForceMode::Force);
  void AddTorque(Vector3 t, ForceMode mode = ForceMode::Force);

  // Sleep puts a dynamic body to rest at once (zero velocity) until it is touched by a moving body
  // or woken; a group of pre-cut pieces can be held this way. Kinematic bodies ignore it.
  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  // Whether the body is in a physics world now.
  bool isSimulated() const { return rec_ != nullptr; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  friend struct PhysicsWorldImpl;
  RigidRec* rec_ = nullptr;
  PhysicsWorld* world_ = nullptr;
  // Kept while the body is not simulated, handed over when it joins a world.
  Vector3 pendingVelocity_;
  Vector3 pendingAngularVelocity_;
};

}  // namespace sb
