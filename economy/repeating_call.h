// RepeatingCall: a scene-placed invoker. From `delay` seconds after it starts, and then every
// `period` seconds for as long as it lives, it calls `operation` by name on the components of
// `target` (its own object when unset). The gameplay scene drives the tank drain with it.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace sb {

template <class T>
class TypeBuilder;

class RepeatingCall : public Component {
  SB_COMPONENT(RepeatingCall)
 public:
  static void Describe(TypeBuilder<RepeatingCall>& t);
  Ref<GameObject> target;
  std::string operation;
  float delay = 0;
  float period = 1;  // seconds; a period of 0 or less calls once, after the delay

  void Start() override;
  // One call of `operation` on the target.
  void Fire();
};

}  // namespace sb
