/*
 * Queues pointer events by hand and checks what the static Input calls report frame by frame.
 * Queued events take effect only when the next engine frame runs, so the tests alternate Queue and
 * RunFrame and read in between. The down and up flags, the axes and the touch phases describe that
 * one frame, while the held state carries over until a release.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/input/input.h"

using namespace sb;

namespace {

// Holds the three button reads in the order held, down, up, so one comparison checks them
// together. For example, {false, true, true} is a press and release inside a single frame.
struct Flags {
  bool held, down, up;
  bool operator==(const Flags&) const = default;
};

Flags Read() { return {Input::GetMouseButton(0), Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0)}; }

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { engine.AddSystem(&input); }
  Engine engine;
  InputSystem input;
};

}  // namespace

TEST_F(InputTest, PressAndReleaseWithinOneFrameAreBothSeenThatFrameThenClear) {
  input.Queue(InputEvent::Down(0, {10, 20}));
  input.Queue(InputEvent::Up(0, {10, 20}));
  engine.RunFrame();
  EXPECT_EQ(Read(), (Flags{false, true, true}));
  engine.RunFrame();
  EXPECT_EQ(Read(), (Flags{false, false, false}));
}

TEST_F(InputTest, ReleaseThenPressWithinOneFrameLeavesTheButtonHeld) {
  input.Queue(InputEvent::Down(0, {1, 1}));
  engine.RunFrame();
  EXPECT_EQ(Read(), (Flags{true, true, false}));
  engine.RunFrame();
  EXPECT_EQ(Read(), (Flags{true, false, false}));
  // Held before and after this frame, the button still reports both edges, so a quick second press
  // is not lost.
  input.Queue(InputEvent::Up(0, {1, 1}));
  input.Queue(InputEvent::Down(0, {2, 2}));
  engine.RunFrame();
  EXPECT_EQ(Read(), (Flags{true, true, true}));
}

TEST_F(InputTest, EventsQueuedDuringAFrameWaitForTheNextFrame) {
  engine.RunFrame();
  input.Queue(InputEvent::Down(0, {5, 5}));
  EXPECT_FALSE(Input::GetMouseButton(0));  // not applied before the frame starts
  engine.RunFrame();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
}

TEST_F(InputTest, MouseAxesFollowPointerZeroMovementPerFrame) {
  input.Queue(InputEvent::Move(0, {100, 200}));
  engine.RunFrame();
  input.Queue(InputEvent::Move(0, {130, 190}));
  input.Queue(InputEvent::Move(0, {150, 180}));
  engine.RunFrame();
  // The axis is the net movement since the previous frame: x goes 100 to 150, giving 50, and y
  // goes 200 to 180, giving -20. The stop at (130, 190) drops out.
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 50 * kPointerAxisScale);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -20 * kPointerAxisScale);
  EXPECT_EQ(Input::mousePosition(), (Vector3{150, 180, 0}));
  engine.RunFrame();  // no movement
  EXPECT_EQ(Input::GetAxis("Mouse X"), 0);
  // A second finger moving does not move the pointer axes.
  input.Queue(InputEvent::Down(1, {0, 0}));
  input.Queue(InputEvent::Move(1, {300, 300}));
  engine.RunFrame();
  EXPECT_EQ(Input::GetAxis("Mouse X"), 0);
}

TEST_F(InputTest, TouchesListFingersWithTheirPhases) {
  input.Queue(InputEvent::Down(0, {10, 10}));
  input.Queue(InputEvent::Down(1, {50, 50}));
  engine.RunFrame();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  input.Queue(InputEvent::Move(1, {60, 50}));
  engine.RunFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(1).deltaPosition, (Vector2{10, 0}));
  // A lifted finger stays listed for the frame it ends in, so the count is still 2. One frame
  // later it is gone and finger 1 moves to index 0, which is why an index must not be kept as a
  // finger's identity.
  input.Queue(InputEvent::Up(0, {10, 10}));
  engine.RunFrame();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  engine.RunFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
  // Only pointer 0 drives the mouse button.
  EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(InputTest, FingersTakePointerZeroOnlyWhenItIsFree) {
  EXPECT_EQ(input.AssignPointerForFinger(77), 0);
  input.Queue(InputEvent::Down(0, {1, 1}));
  EXPECT_EQ(input.AssignPointerForFinger(78), 1);
  // Pointer 0 is claimed by finger 77 and also pressed by the queued Down, so the test gives up
  // both before finger 79 asks for it. Finger 78 keeps pointer 1 even though 0 became free.
  input.ReleaseFinger(77);
  input.Queue(InputEvent::Up(0, {1, 1}));
  engine.RunFrame();
  EXPECT_EQ(input.AssignPointerForFinger(79), 0);
  EXPECT_EQ(input.PointerForFinger(78), 1);
}

TEST(InputFacade, ReadsNothingWithoutAnInputSystem) {
  Engine engine;
  engine.RunFrame();
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::GetAxis("Mouse X"), 0);
  EXPECT_EQ(Input::touchCount(), 0);
}
