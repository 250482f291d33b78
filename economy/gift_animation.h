// GiftAnimation: makes a gift box bob. When it starts, its object's world height tweens to 0.8
// over 0.4 s (OutQuad) and back, without end, for as long as the object lives.
#pragma once

#include "platform/core/component.h"

namespace sb {

class GiftAnimation : public Component {
  SB_COMPONENT(GiftAnimation)
 public:
  void Start() override;
};

}  // namespace sb
