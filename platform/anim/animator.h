// Animator: the animation controller of a character. Game code talks to it through parameters and
// the playback speed only; which clip plays follows from them.
//
// The controller is scene data: `states[i]` plays the procedural clip `clips[i]` (platform/anim/
// clips.h) and is entered when the parameter of the same name is raised. Parameters are declared as
// bools (`boolParameters`) or triggers (`triggerParameters`).
//
// Choosing the state, once per frame (LateUpdate, after every Update, sequence and tween):
//   - a bool state is wanted while its bool is true; a trigger state when its trigger is set;
//   - among the wanted states the one whose parameter was raised last wins (as transitions from any
//     state that fire when their condition turns true); a trigger is consumed by entering its state;
//   - when no state is wanted the current state holds.
// So `FalseAnim(); SetBool("Run", true)` runs, and raising "Idle" while "Run" is still true idles.
// SetTrigger on a bool parameter raises that bool (scenes use one name for both).
//
// Playback: the state's clip time advances by the frame time times `speed` (0 freezes the pose). A
// change of state blends from the old pose to the new one over `crossFade` seconds of frame time
// (not scaled by speed, so a frozen clip is still blended into).
//
// Unknown parameter names log one warning per name and change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/clips.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace sb {

template <class T>
class TypeBuilder;

class Animator : public Component {
  SB_COMPONENT(Animator)
 public:
  static void Describe(TypeBuilder<Animator>& t);

  // Controller (scene data).
  std::vector<std::string> boolParameters;
  std::vector<std::string> triggerParameters;
  std::vector<std::string> states;
  std::vector<std::string> clips;
  std::string entryState;  // the state before any parameter is raised; empty: the first state
  float speed = 1.0f;      // playback speed
  float crossFade = 0.15f; // seconds

  // Parameters.
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  void SetSpeed(float s) { speed = s; }

  // Playback state, as of the last evaluation.
  const std::string& currentState() const { return current_; }
  float stateTime() const { return stateTime_; }  // seconds of clip time in the current state
  bool inTransition() const { return blend_ < 1.0f; }

  // Evaluates the state machine and the pose for a frame of dt seconds (LateUpdate does this with
  // the frame time). Public for tools that scrub a character without running the loop.
  void Evaluate(float dt);

  void Awake() override;
  void LateUpdate() override;

 private:
  struct Param {
    std::string name;
    bool isTrigger = false;
    bool value = false;
    uint64_t raisedAt = 0;  // order of the last rise
  };
  Param* FindParam(std::string_view name);
  const Param* FindParam(std::string_view name) const;
  void Unknown(std::string_view name) const;
  void BuildParams();
  std::string PickState();
  void BindRig();

  std::vector<Param> params_;
  size_t declaredBools_ = 0, declaredTriggers_ = 0;
  uint64_t raiseCounter_ = 0;
  mutable std::vector<std::string> warned_;

  std::string current_;
  std::string previous_;
  float stateTime_ = 0;
  float previousTime_ = 0;
  float blend_ = 1.0f;  // 0..1 from the previous pose to the current one
  bool started_ = false;

  RigBinding rig_;
};

// Registers Animator and CharacterRig. Registering twice is harmless.
void RegisterAnimComponents();

}  // namespace sb
