/*
 * Turns, carries and tilts objects from joystick and pointer input. The joystick components work
 * in FixedUpdate: those with an anchor follow it first, then a closed touch gate ends the step,
 * otherwise the stick sets movementDirection, which turns or pushes the object. Rotate2 works in
 * Update from the pointer drag alone.
 */
#include "player/facing.h"

#include <algorithm>

#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/core/tween.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace sb {

// The step is applied as a fraction of the remaining angle: 720 degrees per second with a
// deltaTime of 0.02 allows 14.4 degrees, so a target 90 degrees away gets a factor of 0.16. The
// cap at 1 prevents overshooting.
void TurnToward(Transform* t, Vector3 d, float turnSpeed) {
  if (d.SqrMagnitude() < 9.99999944e-11f) return;
  Quaternion target = Quaternion::LookRotation(d, Vector3::Up());
  float maxStep = turnSpeed * Time::deltaTime();
  Quaternion current = t->rotation();
  float angle = Quaternion::Angle(current, target);
  // Keeps the division by angle below from dividing by zero.
  if (angle == 0.0f) {
    t->SetRotation(target);
    return;
  }
  t->SetRotation(Quaternion::SlerpUnclamped(current, target, std::min(1.0f, maxStep / angle)));
}

bool TouchGateOpen() { return Input::GetMouseButton(0) || Input::GetMouseButtonDown(0); }

namespace {
// A missing joystick reads as centred, which turns and moves nothing.
Vector2 Read(const Ref<Joystick>& j) {
  Joystick* s = j.Get();
  return s ? Vector2{s->Horizontal(), s->Vertical()} : Vector2{};
}
}  // namespace

void JoystickRotation::Describe(TypeBuilder<JoystickRotation>& t) {
  t.Field("joystick", &JoystickRotation::joystick);
  t.Field("turnSpeed", &JoystickRotation::turnSpeed);
}

void JoystickRotation::FixedUpdate() {
  if (!TouchGateOpen()) return;
  Vector2 in = Read(joystick);
  movementDirection = {in.x, 0, in.y};
  TurnToward(transform(), movementDirection, turnSpeed);
}

void JoystickPlayerExample2::Describe(TypeBuilder<JoystickPlayerExample2>& t) {
  t.Field("joystick", &JoystickPlayerExample2::joystick);
  t.Field("speed", &JoystickPlayerExample2::speed);
  t.Field("ddddd", &JoystickPlayerExample2::ddddd);
}

void JoystickPlayerExample2::Start() {
  if (GameObject* a = ddddd.Get()) transform()->SetPosition(a->transform()->position());
}

void JoystickPlayerExample2::FixedUpdate() {
  // Returning to the anchor first keeps the pushes from adding up over the steps; without an
  // anchor they do add up.
  if (GameObject* a = ddddd.Get()) transform()->SetPosition(a->transform()->position());
  if (!TouchGateOpen()) return;
  Vector2 in = Read(joystick);
  // Stick up (0, 1) gives (1, 0, 0); stick right (1, 0) gives (0, 0, -1).
  movementDirection = {in.y, 0, -in.x};
  transform()->Translate(movementDirection * (speed * Time::deltaTime()));
}

void JoystickPlayerExample3::Describe(TypeBuilder<JoystickPlayerExample3>& t) {
  t.Field("joystick", &JoystickPlayerExample3::joystick);
  t.Field("turnSpeed", &JoystickPlayerExample3::turnSpeed);
  t.Field("ddddd", &JoystickPlayerExample3::ddddd);
}

void JoystickPlayerExample3::Start() {
  if (GameObject* a = ddddd.Get()) transform()->SetPosition(a->transform()->position());
}

void JoystickPlayerExample3::FixedUpdate() {
  if (GameObject* a = ddddd.Get()) tween::Move(transform(), a->transform()->position(), 0.3f);
  if (!TouchGateOpen()) return;
  Vector2 in = Read(joystick);
  movementDirection = {in.y, 0, -in.x};
  TurnToward(transform(), movementDirection, turnSpeed);
}

void Rotate2::Describe(TypeBuilder<Rotate2>& t) {
  t.Field("sensitivityY", &Rotate2::sensitivityY);
  t.Field("minimumY", &Rotate2::minimumY);
  t.Field("maximumY", &Rotate2::maximumY);
}

void Rotate2::Update() {
  if (!Input::GetMouseButton(0)) return;
  // The total is stored clamped, so drag beyond a limit is not remembered: with a maximum of 60,
  // 55 plus 10 becomes 60, and dragging back by 10 gives 50 at once.
  rotationY += Input::GetAxis("Mouse X") * sensitivityY;
  // Two comparisons in this order, so limits set the wrong way round (minimum above maximum)
  // still give one defined result: the maximum.
  if (rotationY < minimumY) rotationY = minimumY;
  if (rotationY > maximumY) rotationY = maximumY;
  transform()->SetLocalEulerAngles({rotationY, transform()->localEulerAngles().y, 0});
}

}  // namespace sb
