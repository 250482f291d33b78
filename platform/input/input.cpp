/*
 * Collects input events between frames and turns them into per-pointer state once per frame. Queue
 * only stores events; BeginFrame lets the sources add theirs, applies the whole queue in order,
 * then tells the listeners, so they see a finished frame. The queries and the static Input facade
 * read that state and don't change until the next BeginFrame. A separate table maps device fingers
 * to pointer ids, and callers keep it up to date through AssignPointerForFinger and ReleaseFinger.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <set>

#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/core/time.h"

namespace sb {
namespace {
InputSystem* g_current = nullptr;
}

InputSystem::InputSystem() : previous_(g_current) { g_current = this; }

InputSystem::~InputSystem() {
  // Hands back to the instance that was current when this one was built, but only if no newer one
  // has taken over.
  if (g_current == this) g_current = previous_;
}

InputSystem* InputSystem::Current() { return g_current; }

void InputSystem::SetScreenSize(int width, int height) {
  // An empty size is ignored, so Screen keeps its last usable one.
  if (width <= 0 || height <= 0) return;
  Screen::Set(width, height, Screen::pixelsPerPoint());
}
int InputSystem::screenWidth() const { return Screen::width(); }
int InputSystem::screenHeight() const { return Screen::height(); }

void InputSystem::Queue(InputEvent e) {
  if (e.IsPointer()) {
    // The only range check for pointer ids: BeginFrame indexes pointers_ with them unchecked.
    if (e.pointer < 0 || e.pointer >= kMaxPointers) return;
    // Follows the newest queued event, so a queued down and up leave it false. PointerBusy needs
    // this to see a press that has not been applied yet.
    if (e.type == InputEventType::PointerDown) queuedDown_[e.pointer] = true;
    if (e.type == InputEventType::PointerUp) queuedDown_[e.pointer] = false;
  }
  queue_.push_back(std::move(e));
}

void InputSystem::AddSource(InputSource* s) {
  if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}
void InputSystem::RemoveSource(InputSource* s) { std::erase(sources_, s); }
void InputSystem::AddListener(InputListener* l) {
  if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}
void InputSystem::RemoveListener(InputListener* l) { std::erase(listeners_, l); }

void InputSystem::BeginFrame() {
  // The engine's count already includes the frame being started, hence the minus one. Without an
  // engine the count goes up from -1, so the first frame is 0 either way.
  frame_ = Engine::Exists() ? Engine::Get().frameCount() - 1 : frame_ + 1;
  // Sources run before the queue is taken, so what they queue applies in this same frame. Looping
  // by index stays valid if Feed adds a source.
  for (size_t i = 0; i < sources_.size(); ++i) sources_[i]->Feed(*this, frame_);

  for (Pointer& p : pointers_) {
    p.pressed = p.released = false;
    // Saved before any event is applied, so the delta covers the whole frame: from x 100, moves to
    // 110 and then 130 give 30.
    p.frameStart = p.position;
  }
  frameEvents_.clear();
  // Leaves queue_ empty, so anything a listener queues below waits for the next frame.
  frameEvents_.swap(queue_);
  for (const InputEvent& e : frameEvents_) {
    if (!e.IsPointer()) continue;
    Pointer& p = pointers_[e.pointer];
    p.position = e.position;
    // A down for a pointer already down only moves it and is no second press; an up for a pointer
    // not down is treated the same way. Neither branch clears the other's flag, so a quick tap
    // sets both.
    if (e.type == InputEventType::PointerDown && !p.down) {
      p.down = true;
      p.pressed = true;
    } else if (e.type == InputEventType::PointerUp && p.down) {
      p.down = false;
      p.released = true;
    }
  }
  for (int i = 0; i < kMaxPointers; ++i) queuedDown_[i] = pointers_[i].down;

  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->OnInputFrame(*this);
}

bool InputSystem::IsDown(int pointer) const {
  return pointer >= 0 && pointer < kMaxPointers && pointers_[pointer].down;
}
bool InputSystem::PressedThisFrame(int pointer) const {
  return pointer >= 0 && pointer < kMaxPointers && pointers_[pointer].pressed;
}
bool InputSystem::ReleasedThisFrame(int pointer) const {
  return pointer >= 0 && pointer < kMaxPointers && pointers_[pointer].released;
}
Vector2 InputSystem::PointerPosition(int pointer) const {
  if (pointer < 0 || pointer >= kMaxPointers) return {};
  return pointers_[pointer].position;
}
Vector2 InputSystem::PointerDelta() const { return pointers_[0].position - pointers_[0].frameStart; }

std::vector<Touch> InputSystem::Touches() const {
  std::vector<Touch> out;
  for (int i = 0; i < kMaxPointers; ++i) {
    const Pointer& p = pointers_[i];
    // A lifted finger stays in the list for the frame of its release, so that its end can be seen.
    if (!p.down && !p.released) continue;
    Touch t;
    t.fingerId = i;
    t.position = p.position;
    t.deltaPosition = p.position - p.frameStart;
    // Began wins when press and release fall in the same frame.
    if (p.pressed) t.phase = TouchPhase::Began;
    else if (p.released) t.phase = TouchPhase::Ended;
    else if (t.deltaPosition == Vector2{}) t.phase = TouchPhase::Stationary;
    else t.phase = TouchPhase::Moved;
    out.push_back(t);
  }
  return out;
}

bool InputSystem::PointerBusy(int pointer) const {
  return pointer >= 0 && pointer < kMaxPointers && (pointers_[pointer].down || queuedDown_[pointer]);
}

int InputSystem::AssignPointerForFinger(int64_t deviceFinger) {
  if (int p = PointerForFinger(deviceFinger); p >= 0) return p;
  for (int i = 0; i < kMaxPointers; ++i) {
    // Both checks are needed: a pointer can be held without a finger entry, and a finger can keep
    // its entry after its pointer went up, until ReleaseFinger. The lowest id that passes both is
    // taken.
    bool taken = PointerBusy(i);
    for (auto& f : fingers_) taken = taken || f.second == i;
    if (!taken) {
      fingers_.push_back({deviceFinger, i});
      return i;
    }
  }
  return -1;
}

int InputSystem::PointerForFinger(int64_t deviceFinger) const {
  for (auto& f : fingers_)
    if (f.first == deviceFinger) return f.second;
  return -1;
}

void InputSystem::ReleaseFinger(int64_t deviceFinger) {
  // Forgets the mapping only; it queues no up event, so the pointer's state is unchanged.
  std::erase_if(fingers_, [&](const auto& f) { return f.first == deviceFinger; });
}

bool InputSystem::FingerHolds(int pointer) const {
  for (auto& f : fingers_)
    if (f.second == pointer) return true;
  return false;
}

// ---- facade ----

bool Input::GetMouseButton(int button) { return g_current && button == 0 && g_current->IsDown(0); }
bool Input::GetMouseButtonDown(int button) {
  return g_current && button == 0 && g_current->PressedThisFrame(0);
}
bool Input::GetMouseButtonUp(int button) {
  return g_current && button == 0 && g_current->ReleasedThisFrame(0);
}
Vector3 Input::mousePosition() {
  if (!g_current) return {};
  Vector2 p = g_current->PointerPosition(0);
  return {p.x, p.y, 0};
}

float Input::GetAxis(std::string_view name) {
  if (!g_current) return 0;
  if (name == "Mouse X") return g_current->PointerDelta().x * kPointerAxisScale;
  if (name == "Mouse Y") return g_current->PointerDelta().y * kPointerAxisScale;
  // Shared by all instances and kept until the program ends, so a name is logged once per run, not
  // once per InputSystem.
  static std::set<std::string, std::less<>> reported;
  if (reported.insert(std::string(name)).second) Log::Error("Input axis " + std::string(name) + " is not set up");
  return 0;
}

int Input::touchCount() { return g_current ? static_cast<int>(g_current->Touches().size()) : 0; }
Touch Input::GetTouch(int index) {
  if (!g_current) return {};
  // The index counts listed touches in pointer order and is not a finger id: with only pointers 1
  // and 2 down, index 0 has fingerId 1.
  auto t = g_current->Touches();
  if (index < 0 || index >= static_cast<int>(t.size())) return {};
  return t[index];
}
int Input::screenWidth() { return g_current ? g_current->screenWidth() : 0; }
int Input::screenHeight() { return g_current ? g_current->screenHeight() : 0; }

}  // namespace sb
