/*
 * Sends a configured message to a game object on a timer. Start schedules Fire by name, and each
 * firing sends the message.
 */
#include "economy/repeating_call.h"

#include "platform/core/log.h"
#include "platform/core/reflect.h"

namespace sb {

void RepeatingCall::Describe(TypeBuilder<RepeatingCall>& t) {
  t.Field("target", &RepeatingCall::target);
  t.Field("operation", &RepeatingCall::operation);
  t.Field("delay", &RepeatingCall::delay);
  t.Field("period", &RepeatingCall::period);
  t.Op("Fire", &RepeatingCall::Fire);
}

void RepeatingCall::Start() {
  if (operation.empty()) {
    Log::Error("RepeatingCall on " + gameObject()->name + ": no operation to call");
    return;
  }
  if (period > 0)
    InvokeRepeating("Fire", delay, period);
  else
    Invoke("Fire", delay);
}

void RepeatingCall::Fire() {
  // Resolved at each firing, so an unset target falls back to this component's own object.
  GameObject* t = target.Get() ? target.Get() : gameObject();
  t->SendMessage(operation);
}

}  // namespace sb
