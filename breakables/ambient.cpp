/*
 * Moves level props by changing their own transforms. AnimationScriptM and Rotate take a step each
 * frame, BreakerAnim leaves its motion to an endless tween, and ColliderControl only removes an
 * orphan. AnimationScriptM's three motions are independent, each with its own flag under
 * isAnimated.
 */
#include "breakables/ambient.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/core/tween.h"

namespace sb {

// The timers and direction flags are described beside the settings, so a starting phase can be
// given as data.
void AnimationScriptM::Describe(TypeBuilder<AnimationScriptM>& t) {
  t.Field("isAnimated", &AnimationScriptM::isAnimated);
  t.Field("isRotating", &AnimationScriptM::isRotating);
  t.Field("isFloating", &AnimationScriptM::isFloating);
  t.Field("isScaling", &AnimationScriptM::isScaling);
  t.Field("rotationAngle", &AnimationScriptM::rotationAngle);
  t.Field("rotationSpeed", &AnimationScriptM::rotationSpeed);
  t.Field("floatSpeed", &AnimationScriptM::floatSpeed);
  t.Field("goingUp", &AnimationScriptM::goingUp);
  t.Field("floatRate", &AnimationScriptM::floatRate);
  t.Field("floatTimer", &AnimationScriptM::floatTimer);
  t.Field("startScale", &AnimationScriptM::startScale);
  t.Field("endScale", &AnimationScriptM::endScale);
  t.Field("scalingUp", &AnimationScriptM::scalingUp);
  t.Field("scaleSpeed", &AnimationScriptM::scaleSpeed);
  t.Field("scaleRate", &AnimationScriptM::scaleRate);
  t.Field("scaleTimer", &AnimationScriptM::scaleTimer);
}

void AnimationScriptM::Update() {
  // The timers stand still while this is off, so a motion resumes where it stopped.
  if (!isAnimated) return;
  const float dt = Time::deltaTime();
  Transform* t = transform();
  if (isRotating) t->Rotate(rotationAngle * rotationSpeed * dt);
  if (isFloating) {
    floatTimer += dt;
    // forward() is read after this frame's rotation, so the bob follows the turned axis.
    t->Translate(t->forward() * floatSpeed);
    if (floatTimer >= floatRate) {
      if (goingUp) {
        goingUp = false;
        // The overshoot is dropped, not carried over: with floatRate 0.5 and frames of 0.2 s, the
        // switch comes at 0.6 s.
        floatTimer = 0;
        floatSpeed = -floatSpeed;
      } else {
        goingUp = true;
        floatTimer = 0;
      }
    }
  }
  if (isScaling) {
    scaleTimer += dt;
    const Vector3 target = scalingUp ? endScale : startScale;
    // Without the clamp a long frame would overshoot: scaleSpeed 5 and dt 0.3 give 1.5, which
    // becomes 1 and lands on the target.
    const float k = std::clamp(scaleSpeed * dt, 0.0f, 1.0f);
    const Vector3 s = t->localScale();
    t->SetLocalScale(s + (target - s) * k);
    if (scaleTimer >= scaleRate) {
      scaleTimer = 0;
      scalingUp = !scalingUp;
    }
  }
}

void Rotate::Describe(TypeBuilder<Rotate>& t) {
  t.Field("speed", &Rotate::speed);
  t.Field("eulerAngles", &Rotate::eulerAngles);
}

void Rotate::Update() { transform()->Rotate(eulerAngles * speed * Time::deltaTime()); }

void BreakerAnim::Start() { tween::LocalMoveZ(transform(), 0.55f, 0.16f).SetLoops(-1, LoopType::Yoyo); }

void ColliderControl::Start() {
  if (!transform()->parent()) Destroy(gameObject());
}

}  // namespace sb
