// Small display helpers of the gameplay scene: the tutorial hand that follows the finger, the
// camera follow, the level bar's driver, and VibrationControl, which has no behaviour.
#pragma once

#include "flow/level_bar.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/scene/sprite.h"

namespace sb {

template <class T>
class TypeBuilder;
class Camera;
class Image;

// Moves the on-screen hand beside the pointer every frame and swaps its picture while the
// primary button is pressed ("HandTouch") and when it is lifted ("Hand").
class HandTutorial : public Component {
  SB_COMPONENT(HandTutorial)
 public:
  static void Describe(TypeBuilder<HandTutorial>& t);

  Ref<GameObject> Hand;  // its child 0 carries the image; may be absent

  // Loads the two pictures and hands them to the renderer, so the first press sends nothing.
  void Start() override;
  void Update() override;
  // The press/release step. Press is handled before release, so a press and a release within
  // one frame leave the "Hand" picture.
  void handTutorial();

 private:
  std::shared_ptr<Sprite> idle_, pressed_;  // "Hand" and "HandTouch", loaded at start
};

// While a level is played, eases the main camera toward (x - 8, 10, z) of this object, a new
// 1 s move every physics step. The camera's rotation is never touched.
class CamManager : public Component {
  SB_COMPONENT(CamManager)
 public:
  static void Describe(TypeBuilder<CamManager>& t);

  Ref<Camera> mainCam;  // looked up when the component starts

  void Start() override;
  void FixedUpdate() override;
};

// No behaviour: start, frame and trigger-enter are empty.
class VibrationControl : public Component {
  SB_COMPONENT(VibrationControl)
};

// Drives the fill of the level bar image on its own object: the share of the finish object's
// container still standing, counted from the container's size when the level starts down to the
// finish condition, so the bar is empty when the level is done. The fill eases toward that share,
// down only, at most kStep per frame, so the bar ticks of the level controller pay as it runs
// down. The rule it shares with the level controller, and the order of the two, are in
// flow/level_bar.h.
class LevelBarDriver : public Component {
  SB_COMPONENT(LevelBarDriver)
 public:
  static constexpr float kStep = level_bar::kStep;
  static void Describe(TypeBuilder<LevelBarDriver>& t);

  void Start() override;
  void Update() override;

  // The share (0..1) for a container that started with `initial` pieces and now has `left`.
  static float ShareLeft(int initial, int left) { return level_bar::ShareLeft(initial, left); }

 private:
  Ref<Image> bar_;
  Ref<GameObject> finish_;
  int initial_ = 0;
};

}  // namespace sb
