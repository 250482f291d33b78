// Mount: carries a prefab's object on another object. When it starts, its object becomes a child
// of `target` with its local placement kept, so that placement is the offset from the target (the
// hose gear rides on the player's body this way). Without a target it stays where it is.
#pragma once

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace sb {

template <class T>
class TypeBuilder;

class Mount : public Component {
  SB_COMPONENT(Mount)
 public:
  static void Describe(TypeBuilder<Mount>& t);
  Ref<GameObject> target;

  void Start() override;
};

}  // namespace sb
