// Ambient motions of level props. None of them reads or writes game state.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace sb {

template <class T>
class TypeBuilder;

// A configurable rotate / bob / pulse animator, run every frame with the frame time dt:
// - rotation about its own axes by rotationAngle * rotationSpeed * dt;
// - bobbing along its own z by floatSpeed per frame (not scaled by dt). Every floatRate seconds
//   it switches; the sign of floatSpeed flips only on the switch from goingUp to not goingUp, so
//   successive periods go +, -, -, +, +, -, ...;
// - pulsing: the local scale approaches endScale (scalingUp) or startScale by a factor
//   scaleSpeed * dt (clamped to 0..1) each frame, switching every scaleRate seconds.
class AnimationScriptM final : public Component {
  SB_COMPONENT(AnimationScriptM)
 public:
  static void Describe(TypeBuilder<AnimationScriptM>& t);

  bool isAnimated = false;
  bool isRotating = false;
  bool isFloating = false;
  bool isScaling = false;

  Vector3 rotationAngle;
  float rotationSpeed = 0;

  float floatSpeed = 0;
  bool goingUp = true;
  float floatRate = 0;
  float floatTimer = 0;

  Vector3 startScale = Vector3::One();
  Vector3 endScale = Vector3::One();
  bool scalingUp = true;
  float scaleSpeed = 0;
  float scaleRate = 0;
  float scaleTimer = 0;

  void Update() override;
};

// Turns its object about its own axes by eulerAngles * speed degrees per second.
class Rotate final : public Component {
  SB_COMPONENT(Rotate)
 public:
  static void Describe(TypeBuilder<Rotate>& t);
  float speed = 0;
  Vector3 eulerAngles;
  void Update() override;
};

// Pushes its object back and forth along local z forever: to z = 0.55 over 0.16 s and back, with
// the tweening facility's default ease.
class BreakerAnim final : public Component {
  SB_COMPONENT(BreakerAnim)
 public:
  static void Describe(TypeBuilder<BreakerAnim>&) {}
  void Start() override;
};

// Destroys its object at start when it has no parent (left over at the scene root).
class ColliderControl final : public Component {
  SB_COMPONENT(ColliderControl)
 public:
  static void Describe(TypeBuilder<ColliderControl>&) {}
  void Start() override;
};

}  // namespace sb
