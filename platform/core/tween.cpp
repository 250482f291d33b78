/*
 * Animates floats, vectors and rotations from a captured start to a given end through getter and
 * setter functions. The functions in the tween namespace build a record and hand it to
 * TweenManager, which gives it an id; a TweenHandle holds that id and looks the record up on each
 * use, so it does nothing once the tween is gone. Tick advances the records, applies eased values
 * and runs completion callbacks. Killed and finished tweens are marked dead and stay in the list
 * until the end of a Tick.
 */
#include "platform/core/tween.h"

#include <cmath>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace sb {

// Each curve takes 0 to 0 and 1 to 1, up to rounding, so a finished tween lands on its end value.
// The Back curves leave that range on the way: OutBack at 0.5 gives about 1.088.
float Evaluate(Ease e, float t) {
  switch (e) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return -t * (t - 2);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { float u = t - 1; return u * u * u + 1; }
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1);
    case Ease::InBack: { const float s = 1.70158f; return t * t * ((s + 1) * t - s); }
    case Ease::OutBack: { const float s = 1.70158f; float u = t - 1; return u * u * ((s + 1) * u + s) + 1; }
    case Ease::OutBounce: {
      // The four arcs meet without a jump: 2.75 squared is 7.5625, so the first reaches exactly 1
      // at t = 1/2.75, where the second also starts at 1.
      if (t < 1 / 2.75f) return 7.5625f * t * t;
      if (t < 2 / 2.75f) { t -= 1.5f / 2.75f; return 7.5625f * t * t + 0.75f; }
      if (t < 2.5f / 2.75f) { t -= 2.25f / 2.75f; return 7.5625f * t * t + 0.9375f; }
      t -= 2.625f / 2.75f;
      return 7.5625f * t * t + 0.984375f;
    }
  }
  return t;
}

// Matches exact, case-sensitive names; for an unknown name it returns false and leaves *out alone.
bool EaseFromName(std::string_view name, Ease* out) {
  static const std::pair<const char*, Ease> names[] = {
      {"Linear", Ease::Linear},       {"InQuad", Ease::InQuad},       {"OutQuad", Ease::OutQuad},
      {"InOutQuad", Ease::InOutQuad}, {"InCubic", Ease::InCubic},     {"OutCubic", Ease::OutCubic},
      {"InOutCubic", Ease::InOutCubic}, {"InSine", Ease::InSine},     {"OutSine", Ease::OutSine},
      {"InOutSine", Ease::InOutSine}, {"InBack", Ease::InBack},       {"OutBack", Ease::OutBack},
      {"OutBounce", Ease::OutBounce}, {"Default", kDefaultEase},
  };
  for (auto& [n, e] : names)
    if (name == n) {
      *out = e;
      return true;
    }
  return false;
}

namespace {
TweenManager& M() { return Engine::Get().tweens(); }

// Finds the game object whose active state governs the tween. A null handle, as for a target that
// is neither object nor component, makes Tick skip the activity test.
Handle OwningObject(Object* target) {
  if (auto* go = dynamic_cast<GameObject*>(target)) return go->GetHandle();
  if (auto* c = dynamic_cast<Component*>(target)) return c->gameObject() ? c->gameObject()->GetHandle() : Handle{};
  return {};
}

TweenHandle AddVec(Transform* t, std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 end,
                   float duration) {
  TweenManager::Tween tw;
  tw.kind = TweenManager::Tween::Kind::Vec3;
  // A null Transform gives a null handle, which Add turns into a dead tween, so Tick never calls
  // the accessors that would dereference it.
  tw.target = t ? t->GetHandle() : Handle{};
  tw.targetObject = OwningObject(t);
  tw.getV = std::move(get);
  tw.setV = std::move(set);
  tw.endV = end;
  tw.duration = duration;
  return TweenHandle(M().Add(std::move(tw)));
}

TweenHandle AddQuat(Transform* t, std::function<Quaternion()> get, std::function<void(Quaternion)> set,
                    Quaternion end, float duration) {
  TweenManager::Tween tw;
  tw.kind = TweenManager::Tween::Kind::Quat;
  tw.target = t ? t->GetHandle() : Handle{};
  tw.targetObject = OwningObject(t);
  tw.getQ = std::move(get);
  tw.setQ = std::move(set);
  tw.endQ = end;
  tw.duration = duration;
  return TweenHandle(M().Add(std::move(tw)));
}

// Each tween applies its value at progress p (0..1 of one loop, before easing).
void Apply(TweenManager::Tween& t, float p) {
  float e = Evaluate(t.ease, p);
  switch (t.kind) {
    case TweenManager::Tween::Kind::Float: t.setF(t.startF + (t.endF - t.startF) * e); break;
    case TweenManager::Tween::Kind::Vec3: t.setV(t.startV + (t.endV - t.startV) * e); break;
    // Unclamped because the Back curves yield e below 0 or above 1, and the overshoot should show
    // in rotations too.
    case TweenManager::Tween::Kind::Quat: t.setQ(Quaternion::SlerpUnclamped(t.startQ, t.endQ, e)); break;
  }
}

// Runs when the tween first advances, after any delay, and not when it is created. The blend
// therefore starts from wherever the target is by then.
void CaptureStart(TweenManager::Tween& t) {
  switch (t.kind) {
    case TweenManager::Tween::Kind::Float: t.startF = t.getF(); break;
    case TweenManager::Tween::Kind::Vec3: t.startV = t.getV(); break;
    case TweenManager::Tween::Kind::Quat: t.startQ = t.getQ(); break;
  }
  t.started = true;
}

// Progress within the current loop, with Yoyo's odd loops running backwards.
float LoopProgress(const TweenManager::Tween& t, int loopIndex, float elapsed) {
  // A duration of zero or less counts as complete, which also avoids the division. In a Yoyo's
  // loop 1, a quarter of the way gives p = 0.75.
  float p = t.duration > 0 ? mathf::Clamp01(elapsed / t.duration) : 1.0f;
  if (t.loopType == LoopType::Yoyo && (loopIndex % 2) == 1) p = 1 - p;
  return p;
}
}  // namespace

TweenHandle& TweenHandle::SetEase(Ease e) {
  if (auto* t = M().Find(id_)) t->ease = e;
  return *this;
}
TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
  if (auto* t = M().Find(id_)) {
    // Zero is taken as one loop; a negative count repeats without end.
    t->loops = loops == 0 ? 1 : loops;
    t->loopType = type;
  }
  return *this;
}
TweenHandle& TweenHandle::SetDelay(float seconds) {
  // Tick counts this value down in place, so setting it on a running tween holds the tween until
  // the delay is used up.
  if (auto* t = M().Find(id_)) t->delay = seconds;
  return *this;
}
TweenHandle& TweenHandle::OnComplete(Component* owner, std::function<void()> fn) {
  if (auto* t = M().Find(id_)) {
    // With a null owner the callback always runs on finishing; with an owner it is dropped if that
    // owner has been destroyed.
    t->completeOwner = owner ? owner->GetHandle() : Handle{};
    t->onComplete = std::move(fn);
  }
  return *this;
}
// Ends the tween without calling onComplete. With complete set it first applies the value the last
// loop would end on: the end value, or the start value for a Yoyo with an even loop count. An
// endless tween is treated as ending its first loop.
void TweenHandle::Kill(bool complete) {
  if (auto* t = M().Find(id_)) {
    if (complete && Object::Resolve(t->target)) {
      // Apply blends from the start value, so a tween killed before its first step needs one now.
      if (!t->started) CaptureStart(*t);
      int last = t->loops < 0 ? 0 : t->loops - 1;
      Apply(*t, LoopProgress(*t, last, t->duration));
    }
    t->dead = true;
  }
}
bool TweenHandle::IsActive() const {
  // Checks that the engine exists first, so a handle can still be asked after the engine is gone.
  auto* t = Engine::Exists() ? M().Find(id_) : nullptr;
  return t && !t->dead;
}

namespace tween {
TweenHandle Scale(Transform* t, Vector3 end, float d) {
  return AddVec(t, [t] { return t->localScale(); }, [t](Vector3 v) { t->SetLocalScale(v); }, end, d);
}
TweenHandle Move(Transform* t, Vector3 end, float d) {
  return AddVec(t, [t] { return t->position(); }, [t](Vector3 v) { t->SetPosition(v); }, end, d);
}
TweenHandle MoveY(Transform* t, float end, float d) {
  // The setter rereads the position at each step and changes y alone, leaving x and z free for
  // other movement at the same time.
  return Float(t, [t] { return t->position().y; },
               [t](float y) { Vector3 p = t->position(); p.y = y; t->SetPosition(p); }, end, d);
}
TweenHandle LocalMove(Transform* t, Vector3 end, float d) {
  return AddVec(t, [t] { return t->localPosition(); }, [t](Vector3 v) { t->SetLocalPosition(v); }, end, d);
}
TweenHandle LocalMoveY(Transform* t, float end, float d) {
  return Float(t, [t] { return t->localPosition().y; },
               [t](float y) { Vector3 p = t->localPosition(); p.y = y; t->SetLocalPosition(p); }, end, d);
}
TweenHandle LocalMoveZ(Transform* t, float end, float d) {
  return Float(t, [t] { return t->localPosition().z; },
               [t](float z) { Vector3 p = t->localPosition(); p.z = z; t->SetLocalPosition(p); }, end, d);
}
TweenHandle Rotate(Transform* t, Vector3 endEuler, float d) {
  // The angles are converted once, here; the blend then runs between two quaternions, not angle by
  // angle.
  return AddQuat(t, [t] { return t->rotation(); }, [t](Quaternion q) { t->SetRotation(q); },
                 Quaternion::Euler(endEuler), d);
}
TweenHandle LocalRotate(Transform* t, Vector3 endEuler, float d) {
  return AddQuat(t, [t] { return t->localRotation(); }, [t](Quaternion q) { t->SetLocalRotation(q); },
                 Quaternion::Euler(endEuler), d);
}
TweenHandle Float(Object* target, std::function<float()> get, std::function<void(float)> set, float end,
                  float duration) {
  TweenManager::Tween tw;
  tw.kind = TweenManager::Tween::Kind::Float;
  // The target sets the tween's lifetime even if the accessors never touch it: once it is
  // destroyed, Tick drops the tween.
  tw.target = target ? target->GetHandle() : Handle{};
  tw.targetObject = OwningObject(target);
  tw.getF = std::move(get);
  tw.setF = std::move(set);
  tw.endF = end;
  tw.duration = duration;
  return TweenHandle(M().Add(std::move(tw)));
}

void Pause(const Object* target) {
  // Matches the exact target handle, so pausing a game object leaves tweens made on its Transform
  // running. A paused tween does not use up its delay either.
  for (auto& t : M().all())
    if (target && t.target == target->GetHandle()) t.paused = true;
}
void Resume(const Object* target) {
  for (auto& t : M().all())
    if (target && t.target == target->GetHandle()) t.paused = false;
}
void Kill(const Object* target, bool complete) {
  for (auto& t : M().all())
    if (target && !t.dead && t.target == target->GetHandle()) TweenHandle(t.id).Kill(complete);
}
int ActiveCount() {
  int n = 0;
  // Dead tweens can linger until Tick erases them, so the list size would count too many.
  for (auto& t : M().all())
    if (!t.dead) ++n;
  return n;
}
int CountOf(const Object* target) {
  int n = 0;
  for (auto& t : M().all())
    if (!t.dead && target && t.target == target->GetHandle()) ++n;
  return n;
}
}  // namespace tween

TweenManager::TweenManager() = default;
TweenManager::~TweenManager() = default;

// Drops tweens without end values or callbacks. nextId_ keeps counting, so an old handle cannot
// match a later tween.
void TweenManager::Clear() { tweens_.clear(); }

TweenManager::Tween* TweenManager::Find(uint64_t id) {
  // Ids grow with the position in the list: binary search.
  size_t lo = 0, hi = tweens_.size();
  // Finds the first id not below the one sought. For 7 in {3, 7, 9}, the range shrinks from [0,3)
  // to [0,1), then to [1,1), and index 1 matches.
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (tweens_[mid].id < id) lo = mid + 1; else hi = mid;
  }
  return lo < tweens_.size() && tweens_[lo].id == id ? &tweens_[lo] : nullptr;
}

uint64_t TweenManager::Add(Tween&& t) {
  t.id = nextId_++;
  // The tween still gets an id and a place in the list, so the caller's handle works but reports
  // inactive.
  if (t.target.IsNull()) t.dead = true;
  tweens_.push_back(std::move(t));
  return tweens_.back().id;
}

void TweenManager::Tick(float dt) {
  const size_t n = tweens_.size();  // tweens added during callbacks start next frame
  for (size_t i = 0; i < n; ++i) {
    Tween* t = &tweens_[i];
    if (t->dead || t->paused) continue;
    Object* target = Object::Resolve(t->target);
    if (!target || target->IsDestroyed()) {
      t->dead = true;
      continue;
    }
    if (!t->targetObject.IsNull()) {
      auto* go = static_cast<GameObject*>(Object::Resolve(t->targetObject));
      if (!go || go->IsDestroyed()) {
        t->dead = true;
        continue;
      }
      // Comes before the delay and elapsed time are touched, so a tween on an inactive object
      // freezes and later goes on from the same point.
      if (!go->activeInHierarchy()) continue;
    }
    float step = dt;
    if (t->delay > 0) {
      if (step < t->delay) {
        t->delay -= step;
        continue;
      }
      // Time beyond the delay counts toward the tween: with 0.01 s of delay left and a 0.02 s
      // step, it starts with 0.01 s elapsed.
      step -= t->delay;
      t->delay = 0;
    }
    if (!t->started) CaptureStart(*t);
    t->elapsed += step;
    bool finished = false;
    // Without a duration a tween finishes on its first step. An endless one instead stays alive
    // and reapplies its end value each tick, with elapsed held at 0.
    if (t->duration <= 0) {
      t->completedLoops = t->loops < 0 ? 0 : t->loops;
      finished = t->loops >= 0;
      if (!finished) t->elapsed = 0;
    } else {
      // One long step can cross several loops: with duration 0.5, 3 loops and 1.2 s elapsed, two
      // loops are completed and 0.2 s remains, so the third stands at p = 0.4.
      while (t->elapsed >= t->duration) {
        if (t->loops >= 0 && t->completedLoops + 1 >= t->loops) {
          finished = true;
          break;
        }
        t->elapsed -= t->duration;  // leftover carries into the next loop
        ++t->completedLoops;
      }
    }
    if (finished) {
      int last = t->loops < 0 ? 0 : t->loops - 1;
      // Passing the full duration as elapsed lands exactly on the last loop's final value, however
      // far the step ran past it.
      Apply(*t, LoopProgress(*t, last, t->duration));
      // Set before the callback, so code in it already sees this tween as inactive.
      t->dead = true;
      if (t->onComplete) {
        Object* owner = Object::Resolve(t->completeOwner);
        bool ownerOk = t->completeOwner.IsNull() ? true : (owner && !owner->IsDestroyed());
        if (ownerOk) {
          // Moved out first, because a tween added by the callback can reallocate tweens_ and move
          // the function while it runs.
          auto fn = std::move(t->onComplete);
          auto* component = dynamic_cast<Component*>(owner);
          LogScope scope(component ? component->TypeName() : std::string_view());
          fn();  // may add tweens: t is not used afterwards
        }
      }
      continue;
    }
    Apply(*t, LoopProgress(*t, t->completedLoops, t->elapsed));
  }
  // Erasing once, after the loop, keeps its indices valid, and erase_if preserves the id order
  // that Find depends on.
  std::erase_if(tweens_, [](const Tween& t) { return t.dead; });
}

}  // namespace sb
