/*
 * Feeds hand-built SDL events to HandleSdlEvent and checks which pointers come out. SDL measures y
 * downwards from the top and gives finger positions as fractions of the window, so the screen size
 * is set before the first event. The events form one sequence, each stage relying on the pointers
 * left down by the one before.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/input/sdl_input.h"

using namespace sb;

namespace {

SDL_Event MouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.which = which;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 1) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = touch;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

}  // namespace

TEST(SdlInput, MouseAndFingersBecomePointersWithTheOriginAtTheBottomLeft) {
  Engine engine;
  InputSystem input;
  engine.AddSystem(&input);
  input.SetScreenSize(390, 844);

  HandleSdlEvent(input, MouseButton(SDL_MOUSEBUTTONDOWN, 100, 44));
  // What SDL synthesises from the other device is skipped: one press is one pointer press.
  HandleSdlEvent(input, Finger(SDL_FINGERDOWN, 9, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));
  engine.RunFrame();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  // The y axis is flipped: 844 - 44 = 800.
  EXPECT_EQ(Input::mousePosition(), (Vector3{100, 800, 0}));
  EXPECT_EQ(Input::touchCount(), 1);

  // A finger while the mouse holds pointer 0 becomes pointer 1.
  HandleSdlEvent(input, Finger(SDL_FINGERDOWN, 5, 0.25f, 0.75f));
  engine.RunFrame();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  // Fractions are scaled, then y is flipped: 0.25 * 390 = 97.5 and 844 - 0.75 * 844 = 211.
  EXPECT_EQ(Input::GetTouch(1).position, (Vector2{97.5f, 211}));

  HandleSdlEvent(input, MouseButton(SDL_MOUSEBUTTONUP, 100, 44, SDL_TOUCH_MOUSEID));  // synthesised: skipped
  engine.RunFrame();
  // Still held, because only a release from the real mouse ends the press.
  EXPECT_TRUE(Input::GetMouseButton(0));
  HandleSdlEvent(input, MouseButton(SDL_MOUSEBUTTONUP, 100, 44));
  HandleSdlEvent(input, Finger(SDL_FINGERUP, 5, 0.25f, 0.75f));
  engine.RunFrame();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));

  // With no mouse held, the first finger is the primary pointer.
  HandleSdlEvent(input, Finger(SDL_FINGERDOWN, 6, 0.1f, 0.9f));
  engine.RunFrame();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  HandleSdlEvent(input, Finger(SDL_FINGERUP, 6, 0.1f, 0.9f));
  engine.RunFrame();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
}
