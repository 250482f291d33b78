// Rope collision against the physics world's static (and kinematic) solids.
//
// Prepare gathers the solids near the rope once per step. Box colliders, the common case (ground,
// walls, crates), are then tested analytically per particle, swept from the particle's last free
// position, so a particle cannot pass through a wall however thin. Other shapes go through the
// world's sphere cast and sphere push-out. Dynamic bodies and triggers are not obstacles: the
// rope drapes over the world, it does not push things.
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/rope/rope_solver.h"

namespace sb {

class Collider;
class PhysicsWorld;

class PhysicsRopeCollision final : public RopeCollision {
 public:
  explicit PhysicsRopeCollision(const PhysicsWorld* world, uint32_t layerMask = 0xffffffffu)
      : world_(world), layerMask_(layerMask) {}

  bool Prepare(const Bounds& sweptBounds) override;
  bool Resolve(Vector3 from, Vector3& to, float radius, Vector3& normal) override;

  int boxCount() const { return static_cast<int>(boxes_.size()); }
  int otherCount() const { return static_cast<int>(others_.size()); }

 private:
  struct Box {
    Vector3 center;
    Quaternion rotation;
    Quaternion inverse;
    Vector3 half;
    Vector3 reach;  // half size of its world-axis bounding box
  };
  bool ResolveBox(const Box& b, Vector3 from, Vector3& to, float radius, Vector3& normal) const;

  const PhysicsWorld* world_;
  uint32_t layerMask_;
  std::vector<Box> boxes_;
  std::vector<Bounds> others_;  // bounds of the other shapes found
};

}  // namespace sb
