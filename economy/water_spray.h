// WaterSpray: the jet's water. While a level is played and the on-screen joystick is held, drops
// leave the nozzle on arcs under gravity that come down on the jet's impact zone (the Activator,
// in front of the player), spread over its width, and splash where they land: on the ground or
// on top of what stands in the zone (the particle system's death burst). The drops are particles
// of the system on this object (no physics bodies); one ray a frame finds the landing height.
//
// The hose's rest length is how far the jet reaches: the impact zone sits reachPerLength further
// ahead for every unit the hose is longer than it was when the component started, so every
// Length purchase moves the zone (and the drops' landing point) forward.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace sb {

template <class T>
class TypeBuilder;
class Joystick;
class ParticleSystem;
class Rope;

class WaterSpray : public Component {
  SB_COMPONENT(WaterSpray)
 public:
  static void Describe(TypeBuilder<WaterSpray>& t);
  Ref<GameObject> source;      // the nozzle; the spray starts there (this object when not set)
  Ref<GameObject> target;      // where the jet lands (the Activator)
  Ref<Joystick> joystick;      // found in the scene at start when not set
  Ref<Rope> rope;              // the hose; its rest length sets the reach
  Ref<GameObject> wideSpray;   // while active (the size gift), its x-scale is the spray's width
  float dropsPerSecond = 90;
  float flightTime = 0.28f;        // seconds in the air for a landing point at the nozzle...
  float flightTimePerUnit = 0.025f;  // ...plus this much per unit of distance
  float reachPerLength = 0.1f;     // impact zone units forward per unit of extra hose
  float lengthJitter = 0.35f;      // drops land this far before or beyond the zone's centre

  void Start() override;
  void Update() override;

  // The start velocity that carries a drop from `from` to `to` in t seconds under `gravity`
  // (downward acceleration, units/s^2).
  static Vector3 LaunchVelocity(Vector3 from, Vector3 to, float t, float gravity);
  bool spraying() const { return spraying_; }

 private:
  float Random01();
  void PlaceImpactZone();

  Ref<ParticleSystem> particles_;
  bool spraying_ = false;
  float emitDebt_ = 0;
  uint64_t rng_ = 0x5EED5EEDull;
  float startLength_ = -1;
  float startZ_ = 0;
};

}  // namespace sb
