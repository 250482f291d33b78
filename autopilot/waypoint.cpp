/*
 * Ties the waypoint's fields to text names and enters the type in the shared component registry.
 */
#include "autopilot/waypoint.h"

#include "platform/core/reflect.h"

namespace sb {

// A field added to the class needs its own line here; the builder learns only these.
void AutopilotWaypoint::Describe(TypeBuilder<AutopilotWaypoint>& t) {
  t.Field("order", &AutopilotWaypoint::order);
  t.Field("action", &AutopilotWaypoint::action);
  t.Field("radius", &AutopilotWaypoint::radius);
  t.Field("seconds", &AutopilotWaypoint::seconds);
  t.Field("target", &AutopilotWaypoint::target);
  t.Field("button", &AutopilotWaypoint::button);
}

void RegisterAutopilotComponents() { ComponentRegistry::Get().Register<AutopilotWaypoint>(); }

}  // namespace sb
