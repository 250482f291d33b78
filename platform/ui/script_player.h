// Playing input scripts and recording a run's input as one (format: platform/input/script.h).
//
//   ScriptLoad s = LoadScript(path);            // validate up front; on !s.ok print s.error, exit 2
//   ScriptPlayer player(ui, std::move(s.steps));
//   Recorder recorder(ui);  ... run ...  recorder.Save(path, &error);
//
// The player queues each step's input at the start of the step's frame, so the step is seen by
// everything in that frame. Taps and text steps name UI objects, resolved when the step is due;
// when nothing matches, the run fails: the player logs one error, asks the engine to quit, and
// failed() is true. The recorder writes what reached the UI: pointer events as down/move/up in
// canvas units and text field edits as text steps, so a recording replays to the same events.
#pragma once

#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/script.h"
#include "platform/ui/ui_system.h"

namespace sb {

class ScriptPlayer : public InputSource {
 public:
  ScriptPlayer(UiSystem& ui, std::vector<ScriptStep> steps);
  ~ScriptPlayer() override;
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;

  void Feed(InputSystem& input, int64_t frame) override;

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  // Every step has been applied.
  bool finished() const { return next_ >= steps_.size(); }

 private:
  void Apply(InputSystem& input, const ScriptStep& s);
  void Fail(const ScriptStep& s, const std::string& what);
  Button* ResolveTap(const ScriptStep& s);
  bool PressJoystick(InputSystem& input, const ScriptStep& s);

  UiSystem& ui_;
  std::vector<ScriptStep> steps_;
  size_t next_ = 0;
  bool failed_ = false;
  std::string error_;
  // The scripted joystick finger (pointer 0) while held.
  bool joystickHeld_ = false;
  Ref<Joystick> joystick_;
  Vector2 joystickAnchor_;
  Vector2 joystickFinger_;
};

class Recorder : public UiObserver {
 public:
  explicit Recorder(UiSystem& ui);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  const std::vector<ScriptStep>& steps() const { return steps_; }
  bool Save(const std::string& path, std::string* error) const { return SaveScript(path, steps_, error); }

  void OnPointerEvent(const InputEvent& e) override;
  void OnFieldEdited(InputField& field) override;

 private:
  UiSystem& ui_;
  std::vector<ScriptStep> steps_;
  bool down_[InputSystem::kMaxPointers] = {};
};

}  // namespace sb
