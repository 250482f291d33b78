// Position-based rope: a chain of particles joined by inextensible distance limits, solved with
// small substeps (one projection pass per substep), which converges far better than many
// iterations of one large step. Pure simulation: no objects, no physics world. Collision against
// static geometry goes through a RopeCollision the caller supplies.
//
// Particle 0 is the attached end (the reel on the tank): it is always pinned, and the length
// cursor adds and removes particles next to it, so the rest of the chain keeps its shape and
// velocity when the length changes. The last particle can be pinned too (the nozzle) or free.
#pragma once

#include <optional>
#include <vector>

#include "platform/core/math.h"

namespace sb {

// Static geometry seen by a rope during one step. Implementations must be deterministic.
class RopeCollision {
 public:
  virtual ~RopeCollision() = default;
  // Called once per step with a box holding every position the rope may reach in this step.
  // Returning false says nothing static is in it, and Resolve is not called this step.
  virtual bool Prepare(const Bounds& /*sweptBounds*/) { return true; }
  // A sphere of `radius` moves from `from` (outside all geometry) to `to`. Moves `to` to a
  // position outside all geometry, reached from `from` without passing through any surface,
  // and returns true with the contact normal when it changed `to`.
  virtual bool Resolve(Vector3 from, Vector3& to, float radius, Vector3& normal) = 0;
};

struct RopeSettings {
  float segmentLength = 0.5f;  // nominal particle spacing (the head segment varies around it)
  float radius = 0.06f;        // collision radius of each particle; also the tube radius
  Vector3 gravity{0, -9.81f, 0};
  float drag = 1.0f;           // share of the velocity lost per second (air)
  float internalDamping = 6;   // share of the neighbours' relative velocity lost per second:
                               // calms swings and jitter without slowing a fall
  int substeps = 8;
  bool hasGround = true;
  float groundHeight = 0;
  float friction = 0.4f;       // share of the tangential motion removed at a contact
  float maxSpeed = 30;         // no particle moves faster; keeps length changes and pinned
                               // jumps from flinging the chain
  float minLength = 1;
  float maxLength = 60;
};

class RopeSolver {
 public:
  RopeSettings settings;

  // A straight chain from start to end with the given rest length (clamped to the settings'
  // range), at rest. The end particle is pinned at `end` when endPinned.
  // segmentLength must not change afterwards.
  void Reset(Vector3 start, Vector3 end, float restLength, bool endPinned);

  // Total rest length of the chain (exactly the last value set).
  float RestLength() const { return restLength_; }
  // Changes the rest length at the attached end, clamped to [minLength, maxLength]; takes
  // effect at once (RestLength() returns the clamped value). Particles are split from or
  // merged into the head segment only, on the line they already span, so the chain neither
  // jumps nor gains energy. Calls may repeat any number of times between steps.
  void SetRestLength(float length);

  // Targets for the pinned ends at the end of the next step; the ends move in a straight line
  // over the substeps. The end target is ignored when the end is free.
  void SetStartTarget(Vector3 p) { startTarget_ = p; }
  void SetEndTarget(Vector3 p) { endTarget_ = p; }
  void SetEndPinned(bool pinned);
  bool endPinned() const { return endPinned_; }

  // Advances by dt seconds. collision may be null (ground only).
  void Step(float dt, RopeCollision* collision = nullptr);

  int ParticleCount() const { return static_cast<int>(pos_.size()); }
  const std::vector<Vector3>& Positions() const { return pos_; }
  Vector3 Velocity(int i) const { return vel_[i]; }
  // Rest length of segment i (between particles i and i + 1): the head segment (0) carries
  // what the others, all segmentLength long, leave over.
  float SegmentRestLength(int i) const { return i == 0 ? head_ : settings.segmentLength; }
  // Sum of the current distances between neighbours.
  float CurrentLength() const;
  // Moves a free particle (tests, teleports); its velocity is kept.
  void SetPosition(int i, Vector3 p) { pos_[i] = p; }
  // Contacts found in the last step (ground and static geometry).
  int LastContactCount() const { return contacts_; }

 private:
  void Normalise();
  bool IsPinned(int i) const { return i == 0 || (endPinned_ && i + 1 == ParticleCount()); }

  std::vector<Vector3> pos_;
  std::vector<Vector3> vel_;
  float restLength_ = 0;
  float head_ = 0;
  std::vector<Vector3> start_;  // positions at the start of a substep
  Vector3 startTarget_;
  Vector3 endTarget_;
  bool endPinned_ = true;
  int contacts_ = 0;
};

}  // namespace sb
