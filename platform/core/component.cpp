/*
 * Turns changes of a component's enabled flag into lifecycle callbacks and runs registered
 * operations by name. SetEnabled calls Awake, OnEnable and OnDisable directly, with flags that
 * remember which have run. Call looks the operation up through the type registry and checks the
 * argument's kind before running it.
 */
#include "platform/core/component.h"

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/scene.h"

namespace sb {

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

uint32_t Component::activationEpoch() const { return gameObject_ ? gameObject_->activationEpoch_ : 0; }

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!gameObject_ || destroyed_) return;
  Scene* s = gameObject_->scene();
  // The flag is already stored, so during a build only the state changes and no callback runs.
  if (s && s->building()) return;
  if (!gameObject_->activeInHierarchy()) return;
  LogScope scope(TypeName());
  if (enabled) {
    if (!awoken_) {
      awoken_ = true;
      Awake();
    }
    // Awake may itself have disabled or destroyed this component, or toggled it so that a nested
    // call already ran OnEnable, so test again.
    if (!enabledCalled_ && enabled_ && !destroyed_) {
      enabledCalled_ = true;
      OnEnable();
    }
  } else if (enabledCalled_) {
    // A component whose OnEnable has not run gets no OnDisable.
    enabledCalled_ = false;
    OnDisable();
  }
}

const ComponentType* Component::Type() const { return ComponentRegistry::Get().Find(TypeName()); }

bool Component::Call(std::string_view operation) { return Call(operation, CallArg::None()); }

bool Component::Call(std::string_view operation, const CallArg& arg) {
  LogScope scope(TypeName());
  const ComponentType* type = Type();
  const OperationInfo* op = type ? type->FindOperation(operation) : nullptr;
  if (!op) {
    Log::Error("no operation \"" + std::string(operation) + "\" on " + std::string(TypeName()));
    return false;
  }
  if (op->arg != arg.kind) {
    // An int given where a float is taken is fine; anything else is a binding mistake.
    if (op->arg == CallArg::Kind::Float && arg.kind == CallArg::Kind::Int) {
      op->call(*this, CallArg::Float(static_cast<float>(arg.i)));
      return true;
    }
    Log::Error("operation \"" + std::string(operation) + "\" on " + std::string(TypeName()) +
               " called with the wrong kind of argument");
    return false;
  }
  op->call(*this, arg);
  return true;
}

}  // namespace sb
