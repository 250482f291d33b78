// Pointer input: the mouse and touch fingers, unified.
//
// Coordinates are screen pixels with the origin at the bottom-left corner of the window, x right,
// y up (the engine's convention; the UI canvas places its objects in the same pixels).
// Pointer 0 is the primary pointer: the mouse's left button, or the first finger down while no
// mouse button is held. Further fingers get ids 1, 2, ...
//
// Events (from SDL, from a script, from a test) are queued between frames and applied together
// at the start of the next frame (InputSystem::BeginFrame), in the order they were queued. So a
// press and a release that both land within one frame are both visible in that frame:
// GetMouseButtonDown(0) and GetMouseButtonUp(0) are then both true and GetMouseButton(0) is false.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace sb {

enum class InputEventType {
  PointerDown,
  PointerMove,
  PointerUp,
  TextTyped,   // text: UTF-8 typed into the focused text field
  Backspace,   // deletes the last character of the focused text field
  Submit,      // Return: ends editing of the focused text field
  SetText,     // scripted: field's text becomes text (field names the object)
};

struct InputEvent {
  InputEventType type = InputEventType::PointerMove;
  int pointer = 0;          // pointer events
  Vector2 position;         // pointer events, screen pixels
  std::string text;         // TextTyped, SetText
  std::string field;        // SetText

  static InputEvent Down(int pointer, Vector2 p) { return {InputEventType::PointerDown, pointer, p, {}, {}}; }
  static InputEvent Move(int pointer, Vector2 p) { return {InputEventType::PointerMove, pointer, p, {}, {}}; }
  static InputEvent Up(int pointer, Vector2 p) { return {InputEventType::PointerUp, pointer, p, {}, {}}; }
  bool IsPointer() const {
    return type == InputEventType::PointerDown || type == InputEventType::PointerMove ||
           type == InputEventType::PointerUp;
  }
};

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
  int fingerId = 0;
  Vector2 position;       // screen pixels
  Vector2 deltaPosition;  // since the previous frame
  TouchPhase phase = TouchPhase::Stationary;
};

class InputSystem;

// Something that queues events at the start of each frame before they are applied (a script).
class InputSource {
 public:
  virtual ~InputSource() = default;
  // frame: the zero-based index of the frame being started (Time::frameCount() - 1).
  virtual void Feed(InputSystem& input, int64_t frame) = 0;
};

// Told once per frame, right after the frame's events were applied (the UI).
class InputListener {
 public:
  virtual ~InputListener() = default;
  virtual void OnInputFrame(InputSystem& input) = 0;
};

// The input service. Add it to the engine before the systems that read input. One instance is
// current at a time (the newest); the static Input facade reads it.
class InputSystem : public EngineSystem {
 public:
  static constexpr int kMaxPointers = 10;

  InputSystem();
  ~InputSystem() override;
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  // The current instance, or null.
  static InputSystem* Current();

  // Size of the drawn picture in screen pixels: the renderer's Screen (the window's drawable
  // size, updated on resize; 390x844 when nothing is attached). SetScreenSize sets Screen.
  void SetScreenSize(int width, int height);
  int screenWidth() const;
  int screenHeight() const;

  // Queues an event for the start of the next frame. Pointer ids outside 0..kMaxPointers-1 are
  // dropped.
  void Queue(InputEvent e);

  void AddSource(InputSource* s);
  void RemoveSource(InputSource* s);
  void AddListener(InputListener* l);
  void RemoveListener(InputListener* l);

  void BeginFrame() override;

  // State as of this frame.
  bool IsDown(int pointer) const;
  bool PressedThisFrame(int pointer) const;
  bool ReleasedThisFrame(int pointer) const;
  Vector2 PointerPosition(int pointer) const;
  // Pointer 0 movement since the previous frame, screen pixels.
  Vector2 PointerDelta() const;
  // Fingers down this frame or lifted in it, by id.
  std::vector<Touch> Touches() const;
  // Every event applied this frame, in order.
  const std::vector<InputEvent>& FrameEvents() const { return frameEvents_; }
  // The zero-based index of the frame whose events are current (-1 before the first).
  int64_t frame() const { return frame_; }

  // Finger ids from a device (SDL finger ids) to pointer ids; -1 when all pointers are in use.
  int AssignPointerForFinger(int64_t deviceFinger);
  int PointerForFinger(int64_t deviceFinger) const;
  void ReleaseFinger(int64_t deviceFinger);
  bool FingerHolds(int pointer) const;
  // True when pointer is down or queued to go down before the next frame.
  bool PointerBusy(int pointer) const;

 private:
  struct Pointer {
    bool down = false;
    bool pressed = false;
    bool released = false;
    Vector2 position;
    Vector2 frameStart;
  };
  Pointer pointers_[kMaxPointers];
  bool queuedDown_[kMaxPointers] = {};
  std::vector<std::pair<int64_t, int>> fingers_;  // device finger -> pointer
  std::vector<InputEvent> queue_;
  std::vector<InputEvent> frameEvents_;
  std::vector<InputSource*> sources_;
  std::vector<InputListener*> listeners_;
  int64_t frame_ = -1;
  InputSystem* previous_ = nullptr;
};

// Read-only facade over the current InputSystem; all false or zero when there is none.
struct Input {
  // button 0: the primary pointer. Other buttons are never pressed.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  // Pointer 0 position in screen pixels (z is 0); it stays where the pointer last was.
  static Vector3 mousePosition();
  // "Mouse X" / "Mouse Y": pointer 0 movement this frame in screen pixels times 0.1.
  // Unknown axis names log an error once and read 0.
  static float GetAxis(std::string_view name);
  static int touchCount();
  static Touch GetTouch(int index);  // index into the touches of this frame
  static int screenWidth();
  static int screenHeight();
};

// Pointer-axis scale: axis units per screen pixel.
inline constexpr float kPointerAxisScale = 0.1f;

}  // namespace sb
