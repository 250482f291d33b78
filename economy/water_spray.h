// WaterSpray: the jet's water particles. While a level is played and the on-screen joystick is
// held, the particle system on this object sprays from here toward the jet's impact zone; otherwise
// it stops (drops in the air run out their lives).
#pragma once

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace sb {

template <class T>
class TypeBuilder;
class Joystick;
class ParticleSystem;

class WaterSpray : public Component {
  SB_COMPONENT(WaterSpray)
 public:
  static void Describe(TypeBuilder<WaterSpray>& t);
  Ref<GameObject> source;      // the nozzle; the spray starts there (this object when not set)
  Ref<GameObject> target;      // where the jet lands (the Activator)
  Ref<Joystick> joystick;      // found in the scene at start when not set

  void Start() override;
  void Update() override;

 private:
  Ref<ParticleSystem> particles_;
};

}  // namespace sb
