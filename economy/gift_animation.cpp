/*
 * Sets up one endless tween at start, with no per-frame code here.
 */
#include "economy/gift_animation.h"

#include "platform/core/game_object.h"
#include "platform/core/tween.h"

namespace sb {

void GiftAnimation::Start() {
  tween::MoveY(transform(), 0.8f, 0.4f).SetEase(Ease::OutQuad).SetLoops(-1, LoopType::Yoyo);
}

}  // namespace sb
