// Tweens: animate one value of a target to an end value over a duration.
//
//   tween::Scale(transform(), {1.2f, 1.2f, 1.2f}, 0.2f).SetLoops(2, LoopType::Yoyo);
//   tween::LocalMoveY(t, 2.0f, 1.0f).SetEase(Ease::Linear).OnComplete(this, [this] { ... });
//
// Tweens advance once per frame (after Update and the frame's sequences) by the frame time, and
// carry leftover time from one loop into the next. The start value is read on the first tick.
// A tween whose target is destroyed is dropped without touching it; one whose target object is
// outside the active hierarchy holds still until it is back. A completion callback runs only while
// the component it was registered with is alive.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace sb {

class Transform;
class Component;

enum class Ease {
  Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InSine, OutSine, InOutSine,
  InBack, OutBack, OutBounce,
};
// The facility's default ease.
inline constexpr Ease kDefaultEase = Ease::OutQuad;
float Evaluate(Ease e, float t);
// By name ("Linear", "OutQuad", ...); false when unknown.
bool EaseFromName(std::string_view name, Ease* out);

enum class LoopType { Restart, Yoyo };

class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(uint64_t id) : id_(id) {}
  TweenHandle& SetEase(Ease e);
  // loops: how many times to play; -1 without end. Yoyo plays every second loop backwards.
  TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
  TweenHandle& SetDelay(float seconds);
  // fn runs once the last loop ends, only if owner is still alive then.
  TweenHandle& OnComplete(Component* owner, std::function<void()> fn);
  void Kill(bool complete = false);
  bool IsActive() const;
  uint64_t id() const { return id_; }

 private:
  uint64_t id_ = 0;
};

namespace tween {
TweenHandle Scale(Transform* t, Vector3 end, float duration);
TweenHandle Move(Transform* t, Vector3 end, float duration);
TweenHandle MoveY(Transform* t, float end, float duration);
TweenHandle LocalMove(Transform* t, Vector3 end, float duration);
TweenHandle LocalMoveY(Transform* t, float end, float duration);
TweenHandle LocalMoveZ(Transform* t, float end, float duration);
// To the rotation of the given Euler angles (degrees), the shortest way.
TweenHandle Rotate(Transform* t, Vector3 endEuler, float duration);
TweenHandle LocalRotate(Transform* t, Vector3 endEuler, float duration);
// Any float through a getter and a setter; target is the object whose life bounds the tween.
TweenHandle Float(Object* target, std::function<float()> get, std::function<void(float)> set, float end,
                  float duration);

void Pause(const Object* target);
void Resume(const Object* target);
// Kills every tween of target; with complete, each jumps to its end value first (no callbacks).
void Kill(const Object* target, bool complete = false);
int ActiveCount();
int CountOf(const Object* target);
}  // namespace tween

class TweenManager {
 public:
  struct Tween;
  TweenManager();
  ~TweenManager();
  void Tick(float dt);
  void Clear();
  Tween* Find(uint64_t id);
  uint64_t Add(Tween&& t);
  std::vector<Tween>& all() { return tweens_; }

 private:
  std::vector<Tween> tweens_;
  uint64_t nextId_ = 1;
};

struct TweenManager::Tween {
  enum class Kind { Float, Vec3, Quat } kind = Kind::Float;
  uint64_t id = 0;
  Handle target;
  Handle targetObject;  // the GameObject the target belongs to, for the active check
  std::function<float()> getF;
  std::function<void(float)> setF;
  std::function<Vector3()> getV;
  std::function<void(Vector3)> setV;
  std::function<Quaternion()> getQ;
  std::function<void(Quaternion)> setQ;
  float startF = 0, endF = 0;
  Vector3 startV, endV;
  Quaternion startQ, endQ;
  float duration = 0;
  float delay = 0;
  float elapsed = 0;
  int loops = 1;
  int completedLoops = 0;
  LoopType loopType = LoopType::Restart;
  Ease ease = kDefaultEase;
  bool started = false;
  bool paused = false;
  bool dead = false;
  Handle completeOwner;
  std::function<void()> onComplete;
};

}  // namespace sb
