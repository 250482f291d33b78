// Feedback that makes play read at a glance: coins that fly from a paid fragment to the money
// counter (which punches as each lands), and a small camera shake on a demolition. Neither
// touches the game's state: the money is counted where it is paid, the shake moves only the
// camera's view (Camera::viewOffset), never its transform, so the follow rule is undisturbed.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace sb {

template <class T>
class TypeBuilder;
class Camera;
class Image;
class UIRect;

// On a screen-space canvas object. Keeps a pool of `poolSize` coin images (made at start, under
// this object, with `coinSprite`); each Pop takes a free one, so a shower of payouts costs no
// allocation and at most poolSize coins fly at once (further payouts in that moment show none).
// A coin rises from where the fragment is on screen, then flies to `counter` in `flightTime`
// seconds; on landing `punchTarget` (the counter's panel) swells by `punchScale` and eases back.
class CoinFlight : public Component {
  SB_COMPONENT(CoinFlight)
 public:
  static void Describe(TypeBuilder<CoinFlight>& t);
  Ref<GameObject> counter;      // where coins land (the counter's coin icon)
  Ref<GameObject> punchTarget;  // what punches (the counter's panel); the counter when unset
  std::string coinSprite = "Coin";  // a packaged sprite's name (assets/sprites/NAME.png)
  int poolSize = 24;
  float coinSize = 72;          // canvas units
  float flightTime = 0.55f;
  float punchScale = 1.18f;
  float punchTime = 0.18f;

  // A coin from world point p (seen by the main camera) to the counter, on the live instance.
  // False when there is none, the point is behind the camera, or every coin is in flight.
  static bool Pop(Vector3 world);
  bool PopFrom(Vector2 screen);
  int coinsInFlight() const;
  int landed() const { return landed_; }
  float punch() const { return punch_; }

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct Coin {
    Ref<GameObject> object;
    Vector2 from;  // canvas units from the canvas's bottom-left
    float age = -1;  // < 0: free
  };
  Vector2 CounterPoint() const;  // canvas units
  float CanvasScale() const;
  std::vector<Coin> coins_;
  float punch_ = 0;  // 0..1, the punch's progress envelope
  int landed_ = 0;
  Vector3 punchBase_{1, 1, 1};
};

// On the main camera. Kick(strength) adds shake that dies out over `decay` seconds; the view is
// offset across and up the screen by at most `amplitude` world units times the shake left.
class CameraShake : public Component {
  SB_COMPONENT(CameraShake)
 public:
  static void Describe(TypeBuilder<CameraShake>& t);
  float amplitude = 0.12f;
  float decay = 0.35f;
  float frequency = 31;  // Hz of the wobble

  // Shakes the live instance (no effect without one). strength 0..1 adds up to at most 1.
  static void Kick(float strength = 1);
  float shake() const { return shake_; }

  void Start() override;
  void LateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  Ref<Camera> camera_;
  float shake_ = 0;
  float time_ = 0;
};

}  // namespace sb
