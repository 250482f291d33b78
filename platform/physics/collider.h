// Colliders and the contact records handed to contact callbacks.
//
// A collider gives its object a collision shape. On an object (or under an object) with an enabled
// Rigidbody it moves with that body; without one it is static, and moving its object moves the
// static collider. A trigger collider reports overlaps (OnTriggerEnter/Stay/Exit) and never pushes.
//
// Fields are plain members so scene files and the inspector can write them; the physics world picks
// up a change (size, centre, trigger flag, mesh, mesh version) at the start of the next physics
// step. MeshCollider::SetSharedMesh applies at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/render/mesh.h"

namespace sb {

class Rigidbody;
class PhysicsWorld;
struct ColliderRec;  // the physics world's private record
template <class T>
class TypeBuilder;

// What a collider asks of the physics world; compared each step to spot changes.
struct ColliderShape {
  enum class Kind { Box, Sphere, Capsule, Mesh } kind = Kind::Box;
  Vector3 center;            // in the object's local (unscaled) space
  Vector3 size = Vector3::One();  // box
  float radius = 0.5f;       // sphere, capsule
  float height = 2.0f;       // capsule: total height, end caps included
  int direction = 1;         // capsule axis: 0 x, 1 y, 2 z
  const Mesh* mesh = nullptr;
  uint64_t meshVersion = 0;
  bool convex = false;
  int hullPointLimit = 0;
  bool operator==(const ColliderShape&) const = default;
};

class Collider : public Component {
  SB_COMPONENT(Collider)
 public:
  ~Collider() override;
  static void Describe(TypeBuilder<Collider>& t);

  bool isTrigger = false;
  float friction = 0.5f;
  float bounciness = 0.0f;

  // The enabled Rigidbody this collider moves with (its own object's or the nearest ancestor's),
  // or null for a static collider. Null too while the collider is not in a physics world.
  Rigidbody* attachedRigidbody() const;
  // World-space bounds of the shape as the physics world holds it; empty when not in the world.
  Bounds bounds() const;
  // Whether the physics world holds a usable shape for it (false for a mesh collider without a
  // valid mesh, or while disabled).
  bool HasShape() const;

  virtual ColliderShape Shape() const = 0;

  void OnEnable() override;
  void OnDisable() override;

 protected:
  friend class PhysicsWorld;
  friend struct PhysicsWorldImpl;
  ColliderRec* rec_ = nullptr;
  PhysicsWorld* world_ = nullptr;
};

class BoxCollider final : public Collider {
  SB_COMPONENT(BoxCollider)
 public:
  static void Describe(TypeBuilder<BoxCollider>& t);
  Vector3 center;
  Vector3 size = Vector3::One();
  ColliderShape Shape() const override;
};

class SphereCollider final : public Collider {
  SB_COMPONENT(SphereCollider)
 public:
  static void Describe(TypeBuilder<SphereCollider>& t);
  Vector3 center;
  float radius = 0.5f;
  ColliderShape Shape() const override;
};

// A capsule along one local axis; height is the whole length, caps included (never shorter than
// the diameter).
class CapsuleCollider final : public Collider {
  SB_COMPONENT(CapsuleCollider)
 public:
  static void Describe(TypeBuilder<CapsuleCollider>& t);
  Vector3 center;
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;
  ColliderShape Shape() const override;
};

// A triangle mesh (static colliders only) or its convex hull (convex set). A mesh collider that
// moves with a Rigidbody always uses the convex hull: the simulation has no moving concave shapes.
// An empty, degenerate or non-finite mesh logs one error and leaves the collider without a shape
// until a usable mesh is given. hullPointLimit > 0 keeps at most that many hull points (spread over
// the hull), which makes piles of fragments much cheaper; 12 is a good value for small debris.
class MeshCollider final : public Collider {
  SB_COMPONENT(MeshCollider)
 public:
  static void Describe(TypeBuilder<MeshCollider>& t);
  std::shared_ptr<Mesh> sharedMesh;
  bool convex = false;
  int hullPointLimit = 0;
  // Replaces (or with null clears) the mesh and rebuilds the shape now.
  void SetSharedMesh(std::shared_ptr<Mesh> mesh);
  ColliderShape Shape() const override;
};

struct ContactPoint {
  Vector3 point;
  Vector3 normal;      // from the other collider toward this one
  float separation = 0;  // negative when penetrating
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// Handed to OnCollisionEnter/Exit of the components on one of the two objects; everything in it
// describes the other side. Valid only during the callback.
struct Collision {
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;
  Rigidbody* rigidbody = nullptr;  // the other collider's attached rigidbody, or null
  Transform* transform = nullptr;
  // Velocity of this side minus the other side's, at impact (enter) or now (exit).
  Vector3 relativeVelocity;
  // Total impulse the solver applied to this side over the step, toward this side. Zero on exit.
  Vector3 impulse;
  std::vector<ContactPoint> contacts;  // empty on exit
  int contactCount() const { return static_cast<int>(contacts.size()); }
};

}  // namespace sb
