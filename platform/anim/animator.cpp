/*
 * Turns raised parameters into a current state and that state's clip into a pose on the rig.
 * SetBool and SetTrigger stamp a parameter from one shared counter; Evaluate picks the state with
 * the newest stamp, advances the clip times, blends if a change is under way, and writes the
 * result to the bound parts. Parameter lookups go through BuildParams first, so declarations added
 * late are still found.
 */
#include "platform/anim/animator.h"

#include <algorithm>

#include "platform/anim/character_rig.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"

namespace sb {

void Animator::Describe(TypeBuilder<Animator>& t) {
  t.Field("boolParameters", &Animator::boolParameters);
  t.Field("triggerParameters", &Animator::triggerParameters);
  t.Field("states", &Animator::states);
  t.Field("clips", &Animator::clips);
  t.Field("entryState", &Animator::entryState);
  t.Field("speed", &Animator::speed);
  t.Field("crossFade", &Animator::crossFade);
}

// Growth is noticed by list length alone, so declare new names by appending, not by replacing one
// in place. Entries are not removed from params_.
void Animator::BuildParams() {
  // The declarations are plain fields that code may fill after the component was added; take in
  // whatever was declared since the last call.
  if (declaredBools_ == boolParameters.size() && declaredTriggers_ == triggerParameters.size()) return;
  auto known = [this](const std::string& n) {
    for (const Param& p : params_)
      if (p.name == n) return true;
    return false;
  };
  // Bools go in first and known names are skipped, so a name in both lists stays a bool, and
  // existing entries keep their value and stamp.
  for (const std::string& n : boolParameters)
    if (!known(n)) params_.push_back({n, false, false, 0});
  for (const std::string& n : triggerParameters)
    if (!known(n)) params_.push_back({n, true, false, 0});
  declaredBools_ = boolParameters.size();
  declaredTriggers_ = triggerParameters.size();
}

// The pointer leads into params_ and holds only until a later call takes in new declarations.
Animator::Param* Animator::FindParam(std::string_view name) {
  BuildParams();
  for (Param& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}

const Animator::Param* Animator::FindParam(std::string_view name) const {
  return const_cast<Animator*>(this)->FindParam(name);
}

void Animator::Unknown(std::string_view name) const {
  if (std::find(warned_.begin(), warned_.end(), name) != warned_.end()) return;
  warned_.emplace_back(name);
  Log::Warning("Animator on " + (gameObject() ? gameObject()->name : std::string("?")) + ": no parameter \"" +
               std::string(name) + "\"");
}

void Animator::SetBool(std::string_view name, bool value) {
  Param* p = FindParam(name);
  if (!p || p->isTrigger) return Unknown(name);
  // Only a change from false to true gets a new stamp. If Run was raised at 1 and Idle at 2,
  // setting Run to true again leaves Idle the winner.
  if (value && !p->value) p->raisedAt = ++raiseCounter_;
  p->value = value;
}

bool Animator::GetBool(std::string_view name) const {
  const Param* p = FindParam(name);
  return p && !p->isTrigger && p->value;
}

void Animator::SetTrigger(std::string_view name) {
  Param* p = FindParam(name);
  if (!p) return Unknown(name);
  // A rise is recorded even when the value already holds: a trigger always asks for its state.
  p->raisedAt = ++raiseCounter_;
  p->value = true;
}

void Animator::ResetTrigger(std::string_view name) {
  Param* p = FindParam(name);
  if (!p) return Unknown(name);
  if (p->isTrigger) p->value = false;
}

bool Animator::IsTriggerSet(std::string_view name) const {
  const Param* p = FindParam(name);
  return p && p->isTrigger && p->value;
}

// Only the winning trigger is cleared. A trigger stamped 4 that loses to a bool stamped 5 stays
// set, and can win once that bool drops. Stamps start at 1 and are not shared between parameters,
// so a tie means two states of the same name, and the first is kept.
std::string Animator::PickState() {
  Param* best = nullptr;
  size_t bestState = 0;
  for (size_t i = 0; i < states.size(); ++i) {
    Param* p = FindParam(states[i]);
    if (!p || !p->value) continue;
    if (!best || p->raisedAt > best->raisedAt) {
      best = p;
      bestState = i;
    }
  }
  if (!best) return {};
  if (best->isTrigger) best->value = false;
  return states[bestState];
}

void Animator::BindRig() {
  // Binding is retried each frame until some part is found, since the model may appear later.
  // After that it must not run again: the parts are already posed, and that pose would be recorded
  // as their rest placement.
  if (rig_.bound && rig_.partCount() > 0) return;
  rig_.Bind(transform());
}

void Animator::Awake() { BuildParams(); }

void Animator::LateUpdate() { Evaluate(Time::deltaTime()); }

void Animator::Evaluate(float dt) {
  BuildParams();
  if (!started_) {
    started_ = true;
    current_ = !entryState.empty() ? entryState : (states.empty() ? std::string() : states.front());
  }
  std::string want = PickState();
  // Asking for the state already playing does not restart its clip.
  if (!want.empty() && want != current_) {
    previous_ = current_;
    previousTime_ = stateTime_;
    current_ = want;
    stateTime_ = 0;
    // Starting at 1 when there is no fade also skips the division by crossFade below.
    blend_ = crossFade > 0 ? 0.0f : 1.0f;
  }
  stateTime_ += dt * speed;
  if (blend_ < 1.0f) {
    previousTime_ += dt * speed;
    // With a crossFade of 0.15 and frames of 0.03 seconds, each frame adds 0.2, so a blend takes
    // about five frames, counting the one that changed state.
    blend_ = std::min(1.0f, blend_ + dt / crossFade);
  }

  BindRig();
  auto clipOf = [this](const std::string& state) -> const ClipFn* {
    // A state beyond the end of clips, or one naming an unregistered clip, yields null, and the
    // pose then keeps its default offsets.
    for (size_t i = 0; i < states.size() && i < clips.size(); ++i)
      if (states[i] == state) return ClipLibrary::Get().Find(clips[i]);
    return nullptr;
  };
  Pose now;
  if (const ClipFn* f = clipOf(current_)) (*f)(stateTime_, now);
  if (blend_ < 1.0f) {
    Pose before;
    if (const ClipFn* f = clipOf(previous_)) (*f)(previousTime_, before);
    now = Pose::Lerp(before, now, blend_);
  }
  rig_.Apply(now);
}

void RegisterAnimComponents() {
  ComponentRegistry::Get().Register<Animator>();
  ComponentRegistry::Get().Register<CharacterRig>();
}

}  // namespace sb
