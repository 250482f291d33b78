// Input scripts: the file format of --script and --record (an outside contract).
//
// A script is a JSON array of steps. Each step has "frame" (zero-based: frame F is the frame whose
// game time is F/60 s) or "t" (seconds, rounded to the nearest frame at 60 frames per second),
// and exactly one action:
//   {"tap":"PlayButton"}         press and release the centre of that UI button in one frame
//   {"down":[x,y]} {"move":[x,y]} {"up":[x,y]}
//                                pointer in canvas units (1080 wide reference, origin bottom-left);
//                                optional "pointer": N (0..9, default 0) for further fingers
//   {"joystick":[h,v]}           hold the on-screen joystick at that deflection with the finger
//                                down until the next joystick step; [0,0] with "release":true lifts
//   {"text":["CheatLevel","3"]}  the text field on the object of that name gets that text
// Steps are applied at the start of their frame, in file order; frames never go backwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace sb {

inline constexpr double kScriptFramesPerSecond = 60.0;

struct ScriptStep {
  enum class Action { Tap, Down, Move, Up, Joystick, Text };
  int64_t frame = 0;
  Action action = Action::Tap;
  std::string name;      // Tap: button; Text: field object
  std::string text;      // Text
  Vector2 point;         // Down/Move/Up: canvas units; Joystick: deflection
  int pointer = 0;       // Down/Move/Up
  bool release = false;  // Joystick
  bool operator==(const ScriptStep&) const = default;
};

struct ScriptLoad {
  bool ok = false;
  std::string error;  // one line naming the file, the step and the problem
  std::vector<ScriptStep> steps;
};

// Parses and validates a whole script before anything runs. source names it in errors.
ScriptLoad ParseScript(const std::string& json, const std::string& source);
ScriptLoad LoadScript(const std::string& path);

// One step a line; ParseScript of the result gives back the same steps.
std::string WriteScript(const std::vector<ScriptStep>& steps);
// Writes atomically (a temporary file renamed over path). False with *error on failure.
bool SaveScript(const std::string& path, const std::vector<ScriptStep>& steps, std::string* error);

}  // namespace sb
