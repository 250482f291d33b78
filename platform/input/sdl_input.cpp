/*
 * Turns one SDL event into at most one queued InputEvent. HandleSdlEvent switches on the event
 * type, settles which pointer is meant, converts the position (window units for the mouse, 0..1
 * for fingers) and queues the result on the InputSystem. The mouse shares pointer 0 with fingers,
 * so the busy and finger-held checks decide which may drive it. A finger takes its pointer at
 * finger-down and gives it back at finger-up.
 */
#include "platform/input/sdl_input.h"

#include <SDL.h>

#include "platform/input/input.h"

namespace sb {
namespace {

// Window coordinates (top-left origin, window units) to screen pixels (bottom-left origin).
Vector2 FromWindow(const InputSystem& input, Uint32 windowId, int x, int y) {
  // An unknown window leaves ww and wh at the screen size, so both scales are 1. Example: a
  // 540x960 window on a 1080x1920 screen scales by 2, so (270, 240) becomes (540, 1920 - 480 =
  // 1440).
  int ww = input.screenWidth(), wh = input.screenHeight();
  if (SDL_Window* w = SDL_GetWindowFromID(windowId)) SDL_GetWindowSize(w, &ww, &wh);
  float sx = ww > 0 ? static_cast<float>(input.screenWidth()) / ww : 1.0f;
  float sy = wh > 0 ? static_cast<float>(input.screenHeight()) / wh : 1.0f;
  return {x * sx, input.screenHeight() - y * sy};
}

Vector2 FromNormalised(const InputSystem& input, float x, float y) {
  return {x * input.screenWidth(), (1.0f - y) * input.screenHeight()};
}

}  // namespace

void HandleSdlEvent(InputSystem& input, const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
      Vector2 p = FromWindow(input, e.button.windowID, e.button.x, e.button.y);
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        // A finger may already hold pointer 0; the mouse then waits for it.
        if (input.PointerBusy(0)) return;
        input.Queue(InputEvent::Down(0, p));
      } else if (!input.FingerHolds(0)) {
        // The mouse's release is dropped while a finger holds pointer 0, or it would end the
        // finger's press.
        input.Queue(InputEvent::Up(0, p));
      }
      return;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID || input.FingerHolds(0)) return;
      Vector2 p = FromWindow(input, e.motion.windowID, e.motion.x, e.motion.y);
      input.Queue(InputEvent::Move(0, p));
      return;
    }
    case SDL_FINGERDOWN: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
      int ptr = input.AssignPointerForFinger(e.tfinger.fingerId);
      if (ptr < 0) return;
      input.Queue(InputEvent::Down(ptr, FromNormalised(input, e.tfinger.x, e.tfinger.y)));
      return;
    }
    case SDL_FINGERMOTION: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
      int ptr = input.PointerForFinger(e.tfinger.fingerId);
      if (ptr < 0) return;
      input.Queue(InputEvent::Move(ptr, FromNormalised(input, e.tfinger.x, e.tfinger.y)));
      return;
    }
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
      int ptr = input.PointerForFinger(e.tfinger.fingerId);
      if (ptr < 0) return;
      input.Queue(InputEvent::Up(ptr, FromNormalised(input, e.tfinger.x, e.tfinger.y)));
      // Released last: the pointer has to be looked up while the finger still holds it.
      input.ReleaseFinger(e.tfinger.fingerId);
      return;
    }
    case SDL_TEXTINPUT: {
      InputEvent t;
      t.type = InputEventType::TextTyped;
      t.text = e.text.text;
      input.Queue(std::move(t));
      return;
    }
    // Other keys are ignored here because typed characters arrive as SDL_TEXTINPUT. Key repeats
    // are not filtered, so holding backspace queues one event per repeat.
    case SDL_KEYDOWN: {
      InputEvent k;
      if (e.key.keysym.sym == SDLK_BACKSPACE) k.type = InputEventType::Backspace;
      else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) k.type = InputEventType::Submit;
      else return;
      input.Queue(std::move(k));
      return;
    }
    default:
      return;
  }
}

void HandleSdlEvent(const SDL_Event& e) {
  if (InputSystem* in = InputSystem::Current()) HandleSdlEvent(*in, e);
}

}  // namespace sb
