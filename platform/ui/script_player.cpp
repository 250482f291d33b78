/*
 * Replays scripted input through the UI's input system and records live UI input as the same kind
 * of steps. The player is registered as an input source: Feed applies the steps that are due, and
 * Apply turns each into queued events after finding the named button, field or joystick. The first
 * failure stops the playback for good. The recorder observes the UI and appends steps in canvas
 * units, dropping events that would change nothing. Both hold a reference to the UI system and
 * deregister in their destructors, so the UI system must outlive them.
 */
#include "platform/ui/script_player.h"

#include <cmath>
#include <set>

#include "platform/core/log.h"

namespace sb {

ScriptPlayer::ScriptPlayer(UiSystem& ui, std::vector<ScriptStep> steps) : ui_(ui), steps_(std::move(steps)) {
  ui_.input().AddSource(this);
}

ScriptPlayer::~ScriptPlayer() { ui_.input().RemoveSource(this); }

void ScriptPlayer::Feed(InputSystem& input, int64_t frame) {
  // Steps run in list order, and one whose frame has already passed still runs. A step with an
  // early frame placed after a later one waits for that later one.
  while (!failed_ && next_ < steps_.size() && steps_[next_].frame <= frame) {
    Apply(input, steps_[next_]);
    ++next_;
  }
}

void ScriptPlayer::Fail(const ScriptStep& s, const std::string& what) {
  // Stops the loop in Feed. The step number is right because next_ moves on only after Apply
  // returns: index 0 is reported as step 1.
  failed_ = true;
  error_ = "script: step " + std::to_string(next_ + 1) + " (frame " + std::to_string(s.frame) + "): " + what;
  Log::Error(error_);
  if (Engine::Exists()) Engine::Get().Quit();
}

// A full name match beats a match on the part before the first space: "Buy" picks the object "Buy"
// if there is one, otherwise "Buy (1)". Two candidates of the same rank are an error, not a guess.
Button* ScriptPlayer::ResolveTap(const ScriptStep& s) {
  std::vector<GameObject*> exact, bare;
  for (Button* b : ui_.ActiveButtons()) {
    GameObject* o = b->gameObject();
    if (o->name == s.name) {
      // An object carrying several buttons must count once, or it would look ambiguous.
      if (std::find(exact.begin(), exact.end(), o) == exact.end()) exact.push_back(o);
    } else if (o->name.substr(0, o->name.find(' ')) == s.name) {
      if (std::find(bare.begin(), bare.end(), o) == bare.end()) bare.push_back(o);
    }
  }
  const std::vector<GameObject*>& found = exact.empty() ? bare : exact;
  if (found.empty()) {
    Fail(s, "tap: no active button named \"" + s.name + "\"");
    return nullptr;
  }
  if (found.size() > 1) {
    std::string names;
    for (GameObject* o : found) names += (names.empty() ? "\"" : ", \"") + o->name + "\"";
    Fail(s, "tap: \"" + s.name + "\" matches " + std::to_string(found.size()) + " active buttons (" + names +
                "); name one in full");
    return nullptr;
  }
  return found[0]->GetComponent<Button>();
}

bool ScriptPlayer::PressJoystick(InputSystem& input, const ScriptStep& s) {
  Joystick* j = ui_.ActiveJoystick();
  if (!j) {
    Fail(s, "joystick: no active joystick");
    return false;
  }
  if (std::optional<Vector2> p = ui_.JoystickPressPoint(*j)) {
    input.Queue(InputEvent::Down(0, *p));
    joystickHeld_ = true;
    joystick_ = j;
    // Later joystick steps are measured from this point, which Joystick::Press takes as the
    // stick's centre.
    joystickAnchor_ = joystickFinger_ = *p;
    return true;
  }
  Fail(s, "joystick: its area is covered; no point of it takes a press");
  return false;
}

void ScriptPlayer::Apply(InputSystem& input, const ScriptStep& s) {
  using A = ScriptStep::Action;
  // The hit tests and centres below read laid-out rectangles, so these are brought up to date
  // before every step.
  ui_.Layout();
  switch (s.action) {
    case A::Tap: {
      Button* b = ResolveTap(s);
      if (!b) return;
      auto* r = b->gameObject()->GetComponent<UIRect>();
      if (!r) {
        Fail(s, "tap: button \"" + b->gameObject()->name + "\" has no UIRect");
        return;
      }
      Vector2 p = r->WorldCenter();
      // A covered button only earns a warning. The tap is still queued at that point, as a real
      // finger's would be.
      if (Component* top = ui_.PressTargetAt(p); top != b)
        Log::Warning("script: step " + std::to_string(next_ + 1) + ": the centre of \"" + b->gameObject()->name +
                     "\" is covered" + (top ? " by \"" + top->gameObject()->name + "\"" : ""));
      // The lowest free pointer is used, so a finger already held, such as the joystick's, is left
      // alone.
      int pointer = 0;
      while (pointer < InputSystem::kMaxPointers && input.PointerBusy(pointer)) ++pointer;
      if (pointer == InputSystem::kMaxPointers) {
        Fail(s, "tap: every pointer is down");
        return;
      }
      input.Queue(InputEvent::Down(pointer, p));
      input.Queue(InputEvent::Up(pointer, p));
      return;
    }
    case A::Down:
      input.Queue(InputEvent::Down(s.pointer, ui_.CanvasToScreen(s.point)));
      return;
    case A::Move:
      input.Queue(InputEvent::Move(s.pointer, ui_.CanvasToScreen(s.point)));
      return;
    case A::Up:
      input.Queue(InputEvent::Up(s.pointer, ui_.CanvasToScreen(s.point)));
      return;
    case A::Joystick: {
      if (s.release) {
        // The finger lifts where it last was; a release with nothing held does nothing.
        if (joystickHeld_) input.Queue(InputEvent::Up(0, joystickFinger_));
        joystickHeld_ = false;
        joystick_ = nullptr;
        return;
      }
      Joystick* live = joystick_.Get();
      if (joystickHeld_ && (!live || !live->isActiveAndEnabled() || !live->isHeld())) {
        // The joystick that had the finger is gone (a scene load) or hidden: lift and press anew.
        input.Queue(InputEvent::Up(0, joystickFinger_));
        joystickHeld_ = false;
      }
      if (!joystickHeld_ && !PressJoystick(input, s)) return;
      Joystick* j = joystick_.Get();
      // Joystick::Drag divides by this same product. With radius 100 and handleRange 1, point
      // (0.5, 0) moves the finger 50 pixels right and reads back as 0.5.
      float reach = j->RadiusPixels() * j->handleRange;
      joystickFinger_ = joystickAnchor_ + s.point * reach;
      input.Queue(InputEvent::Move(0, joystickFinger_));
      return;
    }
    case A::Text: {
      if (!ui_.FindField(s.name)) {
        Fail(s, "text: no active text field named \"" + s.name + "\"");
        return;
      }
      InputEvent e;
      e.type = InputEventType::SetText;
      e.field = s.name;
      e.text = s.text;
      input.Queue(std::move(e));
      return;
    }
  }
}

// ---- Recorder ----

namespace {
// A canvas coordinate c with c * scale == px exactly, so that a replay at the same screen size
// lands on the very same pixel.
float ExactCanvas(float px, float scale) {
  float c = px / scale;
  if (c * scale == px) return c;
  float up = c, down = c;
  // Rounding can leave c a few float steps off, so the neighbours on both sides are tried, nearest
  // first. If none of them fits, the plain quotient is returned.
  for (int i = 0; i < 8; ++i) {
    up = std::nextafter(up, INFINITY);
    down = std::nextafter(down, -INFINITY);
    if (up * scale == px) return up;
    if (down * scale == px) return down;
  }
  return c;
}
}  // namespace

Recorder::Recorder(UiSystem& ui) : ui_(ui) { ui_.AddObserver(this); }
Recorder::~Recorder() { ui_.RemoveObserver(this); }

// Positions are stored divided by the canvas scale, the unit in which Apply reads them back.
void Recorder::OnPointerEvent(const InputEvent& e) {
  ScriptStep s;
  s.frame = ui_.input().frame();
  s.pointer = e.pointer;
  float scale = ui_.CanvasScale();
  s.point = {ExactCanvas(e.position.x, scale), ExactCanvas(e.position.y, scale)};
  s.action = e.type == InputEventType::PointerDown ? ScriptStep::Action::Down
             : e.type == InputEventType::PointerUp ? ScriptStep::Action::Up
                                                   : ScriptStep::Action::Move;
  // Presses of a pointer already down and releases of one that is not change nothing.
  if (s.action == ScriptStep::Action::Down) {
    if (down_[e.pointer]) return;
    down_[e.pointer] = true;
  } else if (s.action == ScriptStep::Action::Up) {
    if (!down_[e.pointer]) return;
    down_[e.pointer] = false;
  }
  // Moves of one pointer in a row within a frame: only the last one matters.
  if (s.action == ScriptStep::Action::Move && !steps_.empty()) {
    // Only the newest step is compared, so a press, release or other pointer's move in between
    // keeps both moves and their order.
    ScriptStep& last = steps_.back();
    if (last.action == ScriptStep::Action::Move && last.frame == s.frame && last.pointer == s.pointer) {
      last.point = s.point;
      return;
    }
  }
  steps_.push_back(s);
}

// Stores the field's whole text after the edit, not the change, so a replay needs only the field's
// name.
void Recorder::OnFieldEdited(InputField& field) {
  ScriptStep s;
  s.frame = ui_.input().frame();
  s.action = ScriptStep::Action::Text;
  s.name = field.gameObject()->name;
  s.text = field.text();
  steps_.push_back(std::move(s));
}

}  // namespace sb
