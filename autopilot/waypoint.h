// AutopilotWaypoint: one point of the route the autopilot follows through a level. The level
// places these (data only, no behaviour in play); the autopilot sorts them by `order` and works
// through them one by one, steering the player's body with the on-screen joystick.
//
// Actions:
//   "walk"   steer to the waypoint's position until within `radius` (ground plane).
//   "wait"   stand still for `seconds`.
//   "zone"   walk onto the buy-zone pad at the waypoint and stand still until the zone under
//            `target` (its group, or an object above it) is bought; the price is read from the
//            zone's price label so that upgrades never spend the money the zone needs.
//   "climb"  hold the joystick forward until the body is at the waypoint's height.
//   "sweep"  walk back and forth between the waypoint and `target`'s position for `seconds`
//            (the finish building); ends early once the level is finishing.
//   "tap"    tap the UI button named `button`.
// `seconds` on walk, zone and climb is a time limit: after it the autopilot moves on.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace sb {

template <class T>
class TypeBuilder;

class AutopilotWaypoint : public Component {
  SB_COMPONENT(AutopilotWaypoint)
 public:
  static void Describe(TypeBuilder<AutopilotWaypoint>& t);

  int order = 0;
  std::string action = "walk";
  float radius = 0.6f;
  float seconds = 0;
  Ref<GameObject> target;
  std::string button;
};

// Registers AutopilotWaypoint. Registering twice is harmless.
void RegisterAutopilotComponents();

}  // namespace sb
