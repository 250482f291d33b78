// Facing and aim controllers: components that turn or carry their object by the on-screen
// joystick or by pointer drags. None is called by other code.
//
// Touch gate (JoystickRotation, JoystickPlayerExample2, JoystickPlayerExample3): the joystick part
// of a physics step runs only while pointer 0 is held or was pressed in the current frame;
// otherwise the rotation and movementDirection stay as they are.
#pragma once

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace sb {

template <class T>
class TypeBuilder;
class Joystick;

// Turns t's world rotation toward the direction d (world up kept up) by at most turnSpeed * the
// physics step in degrees; a target within that reach is taken exactly. Nothing happens for a
// zero direction.
void TurnToward(Transform* t, Vector3 d, float turnSpeed);
// Pointer 0 held, or pressed during this frame.
bool TouchGateOpen();

// The player's facing: on the body's child 0, turns the character toward (Horizontal, 0, Vertical).
// Switched off while the body climbs.
class JoystickRotation : public Component {
  SB_COMPONENT(JoystickRotation)
 public:
  static void Describe(TypeBuilder<JoystickRotation>& t);
  Ref<Joystick> joystick;
  float turnSpeed = 720;  // degrees per second
  Vector3 movementDirection;

  void FixedUpdate() override;
};

// Keeps its object on an anchor and pushes it one step ahead in (Vertical, 0, -Horizontal).
class JoystickPlayerExample2 : public Component {
  SB_COMPONENT(JoystickPlayerExample2)
 public:
  static void Describe(TypeBuilder<JoystickPlayerExample2>& t);
  Ref<Joystick> joystick;
  float speed = 5;  // world units per second at full deflection
  Vector3 movementDirection;
  Ref<GameObject> ddddd;  // the anchor

  void Start() override;
  void FixedUpdate() override;
};

// Glides its object to an anchor (a new 0.3 s move every step) and turns it toward
// (Vertical, 0, -Horizontal).
class JoystickPlayerExample3 : public Component {
  SB_COMPONENT(JoystickPlayerExample3)
 public:
  static void Describe(TypeBuilder<JoystickPlayerExample3>& t);
  Ref<Joystick> joystick;
  float turnSpeed = 720;
  Vector3 movementDirection;
  Ref<GameObject> ddddd;  // the anchor

  void Start() override;
  void FixedUpdate() override;
};

// Tilts its object about its local X axis by the "Mouse X" drag while pointer 0 is held, within
// [minimumY, maximumY]; the local Y angle is kept and the local Z angle forced to 0.
class Rotate2 : public Component {
  SB_COMPONENT(Rotate2)
 public:
  static void Describe(TypeBuilder<Rotate2>& t);
  float sensitivityY = 10;
  float minimumY = -60;
  float maximumY = 60;
  float rotationY = 0;

  void Update() override;
};

}  // namespace sb
