// The hose in a scene: Rope (the simulation between two attachments), RopeCursor (the length
// control the economy talks to) and RopeRenderer (the tube).
//
// Rope steps its solver in FixedUpdate, before the physics step, colliding with the physics
// world's static and kinematic solids. Particle 0 follows startAttachment (the tank on the
// player's back); the last particle follows endAttachment (the nozzle) when it is pinned, or
// the end attachment follows the last particle when endFollowsRope is set. Without attachments
// an end stays where the rope was laid out: from the rope object along its forward direction.
#pragma once

#include <memory>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/rope/rope_solver.h"
#include "platform/rope/tube_mesh.h"

namespace sb {

class GameObject;
class Mesh;
template <class T>
class TypeBuilder;

class Rope : public Component {
  SB_COMPONENT(Rope)
 public:
  static void Describe(TypeBuilder<Rope>& t);

  Ref<GameObject> startAttachment;
  Ref<GameObject> endAttachment;
  Vector3 startOffset;  // in the start attachment's local space
  Vector3 endOffset;    // in the end attachment's local space
  float restLength = 7.64f;  // the length the rope is laid out with
  bool endFollowsRope = false;
  float segmentLength = 0.5f;
  float radius = 0.06f;
  int substeps = 8;
  int layerMask = -1;  // physics layers the rope collides with

  // Current rest length (the length cursor's last request, clamped to 1..60).
  float RestLength() const;
  void SetRestLength(float length);
  RopeSolver& solver() { return solver_; }
  const RopeSolver& solver() const { return solver_; }
  // Lays the rope out again, straight between its ends, at the current rest length. Runs by
  // itself when the component starts.
  void ResetRope();

  void Start() override;
  void FixedUpdate() override;

 private:
  Vector3 StartPoint() const;
  Vector3 EndPoint() const;
  RopeSolver solver_;
  bool laidOut_ = false;
};

// The rope's length control. ChangeLength takes effect at once: RestLength() reads the new value
// immediately after the call.
class RopeCursor : public Component {
  SB_COMPONENT(RopeCursor)
 public:
  static void Describe(TypeBuilder<RopeCursor>& t);
  Ref<Rope> rope;  // null: the Rope on the same object
  void ChangeLength(float newLength);
  float RestLength() const;

 private:
  Rope* Target() const;
};

// Rebuilds the MeshFilter's mesh on its object each frame as a tube along the rope's particles
// (in the object's local space). Texture coordinates run 0..1 along the whole hose, so the
// material's main texture scale sets how often the texture repeats along it.
class RopeRenderer : public Component {
  SB_COMPONENT(RopeRenderer)
 public:
  static void Describe(TypeBuilder<RopeRenderer>& t);
  Ref<Rope> rope;  // null: the Rope on the same object
  int sides = 8;
  int subdivisions = 3;
  float radius = 0;  // 0: the rope's radius

  void Awake() override;
  void LateUpdate() override;
  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }

 private:
  std::shared_ptr<Mesh> mesh_;
  std::vector<Vector3> local_;
};

// Registers Rope, RopeCursor and RopeRenderer.
void RegisterRopeComponents();

}  // namespace sb
