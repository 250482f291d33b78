// A buy-zone's parts, reached from its trigger volume T (tag "Trigger") by child index; the one
// description of the layout, used by the player's zone handlers and by whatever checks a level.
//
//   H = T's parent: the holder, which the purchase removes; H/0 its sign
//   G = H's parent: the group
//   G/0/0/0/0  the price label (a Text of plain decimal digits)
//   G/0/0/1    the fill image
//   G/1        the target, tagged "Ladder", "Boat" or "Bridge"
//   G/2        the bridge's gap collider
//   G's parent's children 0 and 1: the boat's bank colliders
//
// A zone is found from its trigger (Of), its group (OfGroup: T a trigger on one of G's children
// that is not destroyed) or its target (OfTarget: G is the target's parent); the purchase destroys H with T, so a
// zone whose trigger reads null is bought.
//
// The handlers do not check the layout beyond skipping what is missing: every part reads null
// when anything on its way is missing.
#pragma once

#include "platform/core/game_object.h"
#include "platform/ui/ui.h"

namespace sb {

struct BuyZone {
  Transform* trigger = nullptr;  // T
  Transform* holder = nullptr;   // H
  Transform* group = nullptr;    // G

  static BuyZone Of(GameObject* triggerObject) {
    BuyZone z;
    z.trigger = triggerObject ? triggerObject->transform() : nullptr;
    z.holder = Parent(z.trigger);
    z.group = Parent(z.holder);
    return z;
  }

  // The zone whose target is `targetObject` (G/1): its trigger and holder stay null when G holds
  // no live trigger any more (bought), or when the target has no parent.
  static BuyZone OfTarget(GameObject* targetObject) {
    return OfGroup(targetObject ? Parent(targetObject->transform()) : nullptr);
  }

  // The zone of group G: its trigger is the first live "Trigger" on one of G's children.
  static BuyZone OfGroup(Transform* group) {
    BuyZone z;
    z.group = group;
    if (!z.group) return z;
    for (Transform* h : z.group->children())
      for (Transform* t : h->children())
        if (t->gameObject()->CompareTag("Trigger") && !t->gameObject()->IsDestroyed()) {
          z.trigger = t;
          z.holder = h;
          return z;
        }
    return z;
  }

  Transform* sign() const { return Child(holder, 0); }
  Text* priceLabel() const { return TextOn(Child(Child(Child(Child(group, 0), 0), 0), 0)); }
  Image* fill() const {
    Transform* t = Child(Child(Child(group, 0), 0), 1);
    return t ? t->gameObject()->GetComponent<Image>() : nullptr;
  }
  Transform* target() const { return Child(group, 1); }
  Transform* bridgeGap() const { return Child(group, 2); }
  // Bank i (0 or 1) of the boat's crossing.
  Transform* bank(int i) const { return Child(Parent(group), i); }

 private:
  static Transform* Child(Transform* t, int i) { return t ? t->GetChild(i) : nullptr; }
  static Transform* Parent(Transform* t) { return t ? t->parent() : nullptr; }
  static Text* TextOn(Transform* t) { return t ? t->gameObject()->GetComponent<Text>() : nullptr; }
};

}  // namespace sb
