// Component: the unit of game behaviour attached to a GameObject.
//
// Lifecycle, in the order the engine calls it (one thread, scene order within each phase):
//   Awake      once, when the object is first active in the hierarchy (after a scene's references
//              are resolved, for objects loaded from a file).
//   OnEnable   each time the component becomes enabled while its object is active.
//   Start      once, before the component's first FixedUpdate or Update, only while the object is
//              active and the component enabled.
//   FixedUpdate   each physics step (0.02 s), before the simulation; contact callbacks follow it.
//   Update        each frame; LateUpdate after every Update, sequence and tween of the frame.
//   OnDisable  when the component is disabled or its object leaves the active hierarchy or is
//              destroyed.
//   OnDestroy  once, at the end of the frame in which Destroy was called (only if Awake ran).
// A component marked destroyed, disabled, or on an inactive object receives no callback.
// Contact callbacks run after each physics step; visibility callbacks after rendering.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/object.h"

namespace sb {

class GameObject;
class Transform;
class Collider;     // platform/physics
struct Collision;   // platform/physics
struct ComponentType;
struct CallArg;
class Sequence;     // platform/core/sequence.h

class Component : public Object {
 public:
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, not destroyed, and the object is active in the hierarchy.
  bool isActiveAndEnabled() const;

  // The registered type name (SB_COMPONENT); used by scene files and call-by-name.
  virtual std::string_view TypeName() const = 0;
  const ComponentType* Type() const;
  // Whether the type has a FixedUpdate, Update or LateUpdate of its own (SB_COMPONENT answers for
  // each type). The scene's per-frame phases visit only components that do: colliders, bodies
  // and renderers, most of a level's components, cost those phases nothing.
  virtual bool TakesFrameCalls() const { return true; }

  // Calls a registered operation of this component by name. Unknown names and argument mismatches
  // log one error and change nothing. Returns whether the operation ran.
  bool Call(std::string_view operation);
  bool Call(std::string_view operation, const CallArg& arg);

  // Starts a timed sequence owned by this component (see platform/core/sequence.h).
  // Returns an id for StopCoroutine (already finished when the sequence ended at once), or 0 when
  // it could not start.
  uint64_t StartCoroutine(Sequence seq);
  void StopCoroutine(uint64_t id);
  void StopAllCoroutines();

  // Repeating and delayed calls of registered operations (seconds of game time). They run for as
  // long as the component lives, whether enabled or not.
  void Invoke(std::string_view operation, float delay);
  void InvokeRepeating(std::string_view operation, float delay, float period);
  void CancelInvoke();
  void CancelInvoke(std::string_view operation);
  bool IsInvoking(std::string_view operation) const;

  // Counts how often this component's object has left the active hierarchy; timed sequences
  // started before the latest change stop.
  uint32_t activationEpoch() const;

  // Once, when the component is added to an object of a scene outside a scene or prefab build
  // (by code, a tool or the editor; a component read from a file is not "added"), before its
  // Awake. Fields are at their defaults, so a component can set itself up for a new owner here.
  virtual void OnAdded() {}
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnCollisionExit(const Collision& /*collision*/) {}

  virtual void OnBecameVisible() {}
  virtual void OnBecameInvisible() {}

 private:
  friend class GameObject;
  friend class Scene;

  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not yet
};

// Declares the registered type name inside a component class:
//   class Rotate : public Component { SB_COMPONENT(Rotate) ... };
#define SB_COMPONENT(ClassName)                                                      \
 public:                                                                             \
  static constexpr std::string_view kTypeName = #ClassName;                          \
  std::string_view TypeName() const override { return kTypeName; }                  \
  bool TakesFrameCalls() const override {                                            \
    using Inherited = void (::sb::Component::*)();                                   \
    return !std::is_same_v<decltype(&ClassName::FixedUpdate), Inherited> ||          \
           !std::is_same_v<decltype(&ClassName::Update), Inherited> ||               \
           !std::is_same_v<decltype(&ClassName::LateUpdate), Inherited>;             \
  }                                                                                  \
                                                                                     \
 private:

}  // namespace sb
