// The physics world: an EngineSystem that steps the rigid-body simulation once per fixed step and
// turns contact pairs into contact callbacks.
//
//   sb::Engine engine;
//   sb::PhysicsWorld world;          // outlives nothing it does not own; may die before the engine
//   engine.AddSystem(&world);
//
// Colliders and rigidbodies join the world (found with Engine::FindSystem) when they are enabled on
// an active object and leave it when disabled, deactivated or destroyed.
//
// Each FixedStep(dt):
//   1. changes made by game code are taken in: transforms that moved (teleports for dynamic bodies,
//      targets for kinematic ones), field changes, move-position targets;
//   2. one simulation step of exactly dt (no sub-steps);
//   3. awake dynamic bodies are written back into their transforms;
//   4. contact events are derived from the contact pairs and delivered.
//
// Contact events. A pair of colliders touches in a step when the simulation holds a contact point
// between them at most 0.01 apart. Trigger pairs (either side a trigger) give OnTriggerEnter on the
// first touching step, OnTriggerStay on every touching step after that (once per step per pair)
// and OnTriggerExit on the first step they no longer touch; solid pairs give OnCollisionEnter and
// OnCollisionExit. Trigger events need a Rigidbody (kinematic will do) on at least one side;
// collision events need a dynamic body on at least one side. Switching a collider between trigger
// and solid while touching ends the old kind of contact (exit) and begins the new one (enter) in
// the same step. Events go to every enabled component on both colliders' objects (and on the
// attached rigidbody's object when that is another one), each side told about the other collider.
// Order is stable: pairs sorted by the colliders' instance ids, the lower id's side first, exits
// before enters within a pair.
//
// Deactivated, disabled and destroyed colliders leave the world silently: neither side gets an
// exit event for the contacts they had (the usual game-engine behaviour, and the one level scripts
// are written against: a trigger that switches itself off must not see its own exit). If such a
// collider comes back while still overlapping, the pair begins again with an enter. A collider
// destroyed during a callback gets no further callbacks, and its pairs give none in that step.
//
// Layers: each object's GameObject::layer (0..31) goes through the layer matrix (all pairs collide
// until told otherwise). Layer changes are picked up at the next step.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace sb {

struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  Collider* collider = nullptr;
  Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
  Transform* transform() const { return collider ? collider->transform() : nullptr; }
};

constexpr uint32_t kAllLayers = 0xffffffffu;

struct PhysicsWorldImpl;

class PhysicsWorld final : public EngineSystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The world of the live engine, or null.
  static PhysicsWorld* Current();

  void FixedStep(float dt) override;
  void SceneUnloading(Scene& old) override;

  Vector3 gravity() const;
  void SetGravity(Vector3 g);

  // Layer collision matrix; symmetric. Takes effect for new contacts at the next step.
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  bool GetIgnoreLayerCollision(int layerA, int layerB) const;

  // Queries. They see the world as of the last step, plus colliders added since (with the fields
  // set right after adding them); layerMask selects colliders by (1 << layer). Triggers are skipped
  // unless hitTriggers.
  bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, RaycastHit* hit,
               bool hitTriggers = false) const;
  // A sphere of the radius swept from origin along direction; the first solid it touches.
  bool SphereCast(Vector3 origin, float radius, Vector3 direction, float maxDistance, uint32_t layerMask,
                  RaycastHit* hit, bool hitTriggers = false) const;
  // Colliders overlapping the sphere, in instance-id order.
  std::vector<Collider*> OverlapSphere(Vector3 center, float radius, uint32_t layerMask = kAllLayers,
                                       bool hitTriggers = false) const;
  // For position-based particles (the rope): the translation that moves a sphere at center out of
  // every static and kinematic solid collider it penetrates (zero when it is free). Dynamic bodies
  // and triggers are ignored. Iterates a few times so corners between two colliders resolve.
  Vector3 SpherePushOut(Vector3 center, float radius, uint32_t layerMask = kAllLayers) const;

  // Diagnostics and benchmarks.
  int bodyCount() const;          // rigidbodies in the world
  int colliderCount() const;      // colliders with a shape
  int awakeBodyCount() const;
  int touchingPairCount() const;  // pairs touching after the last step
  // Rigid bodies put into the Bullet world so far: each entry, and the removal before a
  // re-entry, is paid in the broadphase.
  int64_t bodyEntries() const;
  // Objects (bodies, static colliders, triggers) whose removal from the Bullet world scanned its
  // whole pair cache: only those that had a pair since they entered.
  int64_t pairCacheScans() const;
  // Convex hulls computed for collision shapes so far, in every world. Shapes of the same points
  // at the same scale (the fragments of a cached fracture) are built from a cache and add none.
  static int64_t hullsComputed();

 private:
  friend class Collider;
  friend class Rigidbody;
  friend class MeshCollider;
  friend struct PhysicsWorldImpl;
  std::unique_ptr<PhysicsWorldImpl> impl_;
};

// The same queries on the current world; false / empty / zero when there is none.
struct Physics {
  static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = std::numeric_limits<float>::infinity(),
                      uint32_t layerMask = kAllLayers, RaycastHit* hit = nullptr, bool hitTriggers = false);
  static bool SphereCast(Vector3 origin, float radius, Vector3 direction, float maxDistance,
                         uint32_t layerMask = kAllLayers, RaycastHit* hit = nullptr);
  static std::vector<Collider*> OverlapSphere(Vector3 center, float radius, uint32_t layerMask = kAllLayers);
  static Vector3 SpherePushOut(Vector3 center, float radius, uint32_t layerMask = kAllLayers);
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  // The fixed step length the simulation advances by (0.02 s), the same as Time::fixedDeltaTime().
  static float fixedDeltaTime();
};

// Registers Collider, BoxCollider, SphereCollider, CapsuleCollider, MeshCollider and Rigidbody.
void RegisterPhysicsComponents();

}  // namespace sb
