/*
 * Turns a JSON array of timed input steps into ScriptStep values, and writes such steps back as
 * JSON. LoadScript reads a file and passes its text to ParseScript, which takes the steps in
 * order: ReadStep checks one step by itself and throws StepError, then ParseScript checks it
 * against the steps before it. The first fault ends the parse with a message naming the source.
 * SaveScript stores the text that WriteScript builds.
 */
#include "platform/input/script.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/file_read.h"
#include "platform/core/file_replace.h"
#include "platform/core/json_text.h"

namespace sb {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Carries only the bare complaint; ParseScript catches it and puts the script and step number in
// front, so it does not leave this code.
struct StepError {
  std::string what;
};

std::string Kind(const Json& j) { return j.type_name(); }

// A number that stays finite as a float: 1e300 is a double but an infinite coordinate.
bool IsFloatNumber(const Json& j) { return j.is_number() && std::isfinite(static_cast<float>(j.get<double>())); }

// The last frame a script may name: a day of play, far beyond any run, and small enough that frame
// arithmetic (frame + 1, frame / 60.0 and back) stays exact.
constexpr double kMaxScriptFrame = 24.0 * 3600 * kScriptFramesPerSecond;

Vector2 ReadPair(const Json& j, const char* key) {
  // The key is used only for the message. The finite check comes before the casts below, so a huge
  // number is refused and does not become an infinite coordinate.
  if (!j.is_array() || j.size() != 2 || !IsFloatNumber(j[0]) || !IsFloatNumber(j[1]))
    throw StepError{std::string("\"") + key + "\" must be an array of two numbers, got " + JsonExcerpt(j)};
  return {static_cast<float>(j[0].get<double>()), static_cast<float>(j[1].get<double>())};
}

int64_t ReadFrame(const Json& step) {
  bool hasFrame = step.contains("frame"), hasT = step.contains("t");
  // Equal flags mean both keys or neither, and both cases are errors.
  if (hasFrame == hasT) throw StepError{"needs exactly one of \"frame\" and \"t\""};
  if (hasFrame) {
    const Json& f = step["frame"];
    // Any number with a whole value passes, so 12.0 is as good as 12 while 12.5 is refused. The
    // range test also keeps the cast to int64_t below within bounds.
    if (!f.is_number() || !(f.get<double>() >= 0 && f.get<double>() <= kMaxScriptFrame) ||
        std::floor(f.get<double>()) != f.get<double>())
      throw StepError{"\"frame\" must be a whole number from 0 to " + std::to_string(static_cast<int64_t>(kMaxScriptFrame)) +
                      ", got " + JsonExcerpt(f)};
    return static_cast<int64_t>(f.get<double>());
  }
  const Json& t = step["t"];
  // The limit is tested in frames, so both ways of giving the time end at the same last frame.
  if (!t.is_number() || !(t.get<double>() >= 0 && t.get<double>() * kScriptFramesPerSecond <= kMaxScriptFrame))
    throw StepError{"\"t\" must be a number of seconds from 0 to " +
                    std::to_string(static_cast<int64_t>(kMaxScriptFrame / kScriptFramesPerSecond)) + ", got " + JsonExcerpt(t)};
  // Rounds to the nearest frame: at 60 frames per second, 0.51 s is 30.6 and becomes frame 31.
  return std::llround(t.get<double>() * kScriptFramesPerSecond);
}

ScriptStep ReadStep(const Json& j) {
  if (!j.is_object()) throw StepError{"must be an object, got " + Kind(j)};
  static const char* kActions[] = {"tap", "down", "move", "up", "joystick", "text"};
  std::string action;
  // One pass over the keys finds the single action and refuses unknown keys, so a misspelt key is
  // an error and is not silently dropped. Whether "release" or "pointer" fits the action is
  // checked further down, once the action is known.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    bool isAction = false;
    for (const char* a : kActions) isAction = isAction || k == a;
    if (isAction) {
      // Json objects iterate in key order, so the message names the two actions alphabetically and
      // not as written in the file.
      if (!action.empty()) throw StepError{"has two actions, \"" + action + "\" and \"" + k + "\""};
      action = k;
    } else if (k != "frame" && k != "t" && k != "release" && k != "pointer") {
      throw StepError{"unknown key \"" + k + "\""};
    }
  }
  if (action.empty())
    throw StepError{"has no action (one of \"tap\", \"down\", \"move\", \"up\", \"joystick\", \"text\")"};

  ScriptStep s;
  s.frame = ReadFrame(j);
  const Json& v = j[action];
  if (action == "tap") {
    if (!v.is_string() || v.get<std::string>().empty())
      throw StepError{"\"tap\" must name a button, got " + JsonExcerpt(v)};
    s.action = ScriptStep::Action::Tap;
    s.name = v.get<std::string>();
  } else if (action == "down" || action == "move" || action == "up") {
    s.action = action == "down" ? ScriptStep::Action::Down
               : action == "move" ? ScriptStep::Action::Move
                                  : ScriptStep::Action::Up;
    // The action name is also the key, so the message quotes the right one.
    s.point = ReadPair(v, action.c_str());
  } else if (action == "joystick") {
    s.action = ScriptStep::Action::Joystick;
    s.point = ReadPair(v, "joystick");
  } else {
    // The field name must not be empty, but the text may be, which allows a step that sets a field
    // to nothing.
    if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_string() ||
        v[0].get<std::string>().empty())
      throw StepError{"\"text\" must be [field name, text], got " + JsonExcerpt(v)};
    s.action = ScriptStep::Action::Text;
    s.name = v[0].get<std::string>();
    s.text = v[1].get<std::string>();
  }

  if (j.contains("release")) {
    if (s.action != ScriptStep::Action::Joystick) throw StepError{"\"release\" belongs to joystick steps only"};
    if (!j["release"].is_boolean()) throw StepError{"\"release\" must be true or false"};
    s.release = j["release"].get<bool>();
    // Relies on the point having been read above. A release away from the centre is refused, so
    // the position and the flag cannot disagree.
    if (s.release && !(s.point == Vector2{0, 0})) throw StepError{"a joystick release must be at [0,0]"};
  }
  if (j.contains("pointer")) {
    bool pointerStep = s.action == ScriptStep::Action::Down || s.action == ScriptStep::Action::Move ||
                       s.action == ScriptStep::Action::Up;
    if (!pointerStep) throw StepError{"\"pointer\" belongs to down, move and up steps only"};
    const Json& p = j["pointer"];
    // Stricter than "frame": 1.0 is refused here because it is not an integer in JSON. The upper
    // bound keeps the value inside the ten-entry down array in ParseScript.
    if (!p.is_number_integer() || p.get<int64_t>() < 0 || p.get<int64_t>() > 9)
      throw StepError{"\"pointer\" must be a whole number from 0 to 9, got " + JsonExcerpt(p)};
    s.pointer = p.get<int>();
  }
  return s;
}

// The shortest decimal that reads back as the same float, as a double JSON keeps exactly.
double ShortFloat(float f) {
  char buf[32];
  // Tries 6 to 9 significant digits and stops at the first that reads back unchanged. The float
  // 0.1 is 0.10000000149 as a double, but six digits give "0.1", which matches, so the file shows
  // 0.1.
  for (int prec = 6; prec <= 9; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, static_cast<double>(f));
    if (std::strtof(buf, nullptr) == f) return std::strtod(buf, nullptr);
  }
  // Nine digits are enough for every finite float, so only NaN, which equals nothing, gets here.
  return f;
}

OrderedJson Pair(Vector2 p) { return OrderedJson::array({ShortFloat(p.x), ShortFloat(p.y)}); }

}  // namespace

// ok is set only after the last step has passed. On a fault, steps still holds those accepted
// before it, so callers should look at ok first.
ScriptLoad ParseScript(const std::string& text, const std::string& source) {
  ScriptLoad out;
  const std::string where = "script " + source + ": ";
  Json doc;
  JsonFault fault;
  if (!ParseJsonText(text, &doc, &fault)) {
    out.error = where + fault.After("not valid JSON");
    return out;
  }
  if (!doc.is_array()) {
    out.error = where + "must be a JSON array of steps, got " + Kind(doc);
    return out;
  }

  // Which pointers are held, and whether the joystick is, as of the step being checked. A script
  // may end with some still held; that is not an error.
  bool down[10] = {};
  bool joystick = false;
  int64_t lastFrame = 0;
  for (size_t i = 0; i < doc.size(); ++i) {
    // Steps are counted from 1 in messages, so the first array element is step 1.
    const std::string at = where + "step " + std::to_string(i + 1) + ": ";
    ScriptStep s;
    try {
      s = ReadStep(doc[i]);
    } catch (const StepError& e) {
      out.error = at + e.what;
      return out;
    }
    // For faults found after ReadStep succeeded, when the frame is known and can be added to the
    // message.
    auto fail = [&](const std::string& what) {
      out.error = at + what + " (frame " + std::to_string(s.frame) + ")";
      return out;
    };
    // Equal frames are allowed, so several steps can share a frame and keep their order in the
    // file.
    if (s.frame < lastFrame)
      return fail("frames go backwards: after frame " + std::to_string(lastFrame));
    lastFrame = s.frame;
    using A = ScriptStep::Action;
    switch (s.action) {
      case A::Down:
        if (down[s.pointer]) return fail("pointer " + std::to_string(s.pointer) + " is already down");
        // The joystick and pointer 0 exclude each other; the joystick case makes the same check
        // from the other side.
        if (s.pointer == 0 && joystick) return fail("the joystick holds pointer 0");
        down[s.pointer] = true;
        break;
      case A::Move:
        // A move needs no earlier down, so a script can move a pointer that is not pressed.
        if (s.pointer == 0 && joystick) return fail("the joystick holds pointer 0");
        break;
      case A::Up:
        if (!down[s.pointer]) return fail("pointer " + std::to_string(s.pointer) + " is not down");
        down[s.pointer] = false;
        break;
      case A::Joystick:
        if (down[0]) return fail("pointer 0 is down from a \"down\" step");
        if (s.release && !joystick) return fail("the joystick is not held");
        // More joystick steps while it is held are fine and leave it held; only a release step
        // ends it.
        joystick = !s.release;
        break;
      case A::Tap:
      // These two name an object instead of holding a pointer, so there is no state to check or
      // change.
      case A::Text:
        break;
    }
    out.steps.push_back(std::move(s));
  }
  out.ok = true;
  return out;
}

ScriptLoad LoadScript(const std::string& path) {
  std::string text, why;
  if (!ReadRegularFile(path, &text, &why)) {
    ScriptLoad out;
    // Has the same "script path: " start as the messages from ParseScript, so all load errors read
    // alike.
    out.error = "script " + path + ": " + why;
    return out;
  }
  return ParseScript(text, path);
}

std::string WriteScript(const std::vector<ScriptStep>& steps) {
  std::string out = "[";
  for (size_t i = 0; i < steps.size(); ++i) {
    const ScriptStep& s = steps[i];
    OrderedJson j;
    // Time is written as "frame" and not as "t", so reading it back involves no rounding. The
    // ordered JSON type keeps insertion order, which puts the frame first on each line.
    j["frame"] = s.frame;
    using A = ScriptStep::Action;
    switch (s.action) {
      case A::Tap: j["tap"] = s.name; break;
      case A::Down: j["down"] = Pair(s.point); break;
      case A::Move: j["move"] = Pair(s.point); break;
      case A::Up: j["up"] = Pair(s.point); break;
      case A::Joystick:
        j["joystick"] = Pair(s.point);
        if (s.release) j["release"] = true;
        break;
      case A::Text: j["text"] = OrderedJson::array({s.name, s.text}); break;
    }
    bool pointerStep = s.action == A::Down || s.action == A::Move || s.action == A::Up;
    // Pointer 0 is left out to keep the common case short, just as "release" is written only when
    // true.
    if (pointerStep && s.pointer != 0) j["pointer"] = s.pointer;
    // Puts one step on each line, with the comma before every step but the first. No steps at all
    // give "[]" and a newline.
    out += (i ? ",\n " : "\n ") + j.dump();
  }
  out += steps.empty() ? "]\n" : "\n]\n";
  return out;
}

bool SaveScript(const std::string& path, const std::vector<ScriptStep>& steps, std::string* error) {
  std::string why;
  switch (ReplaceFileContent(path, WriteScript(steps), ".tmp", &why)) {
    case FileReplaceFailure::None: return true;
    // A failed write gets this fixed wording in place of anything in why; a failed rename keeps
    // the text from the call.
    case FileReplaceFailure::Write: why = "cannot be written"; break;
    case FileReplaceFailure::Rename: break;
  }
  // error may be null when the caller only wants the result.
  if (error) *error = "recording " + path + ": " + why;
  return false;
}

}  // namespace sb
