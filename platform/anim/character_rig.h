// CharacterRig: the low-poly character made of primitives, built under its object when the scene
// starts. It makes one child, "Model" (turned by `modelYaw` about y, so a model can face along its
// parent's +x or +z), holding the parts the clips move: Hips, with LegL and LegR hanging from the
// hip joints and Torso above, which carries Head, ArmL and ArmR at the shoulders, and a water tank
// on the back. Each part's pivot is its joint; the visible box or sphere is a child of the pivot.
// The character stands on its object's origin, about 1.8 units tall, facing the model's +z.
//
// If a child named "Model" already exists (a scene that brings its own model), nothing is built.
#pragma once

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace sb {

template <class T>
class TypeBuilder;

class CharacterRig : public Component {
  SB_COMPONENT(CharacterRig)
 public:
  static void Describe(TypeBuilder<CharacterRig>& t);

  Color skinColor = Color::Hex(0xf2c29b);
  Color shirtColor = Color::Hex(0x2f80ed);
  Color pantsColor = Color::Hex(0x33415c);
  Color tankColor = Color::Hex(0xf2c94c);
  float modelYaw = 0;  // degrees

  void Awake() override;
  // Builds the model now if it is not there; returns the "Model" object.
  GameObject* Build();
};

}  // namespace sb
