// The editor's view: a camera orbiting a target point. Plain math; the editor UI
// turns mouse motion into these calls and places its view camera at Position() / Rotation().
#pragma once

#include "platform/core/math.h"

namespace sb {

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit
};

class OrbitCamera {
 public:
  Vector3 target;
  float yaw = 45;       // degrees about y; 0 looks along +z
  float pitch = 30;     // degrees; positive looks down, kept within +-89
  float distance = 30;  // from the target, kept within kMinDistance .. kMaxDistance
  float fieldOfView = 60;

  static constexpr float kMinDistance = 0.5f;
  static constexpr float kMaxDistance = 5000;
  static constexpr float kDegreesPerPixel = 0.3f;

  Quaternion Rotation() const { return Quaternion::Euler(pitch, yaw, 0); }
  Vector3 Position() const { return target - Rotation() * Vector3::Forward() * distance; }

  // Turns about the target by pointer motion in pixels (right: yaw grows; down: pitch grows).
  void Orbit(float dxPixels, float dyPixels);
  // Moves the target across the view so that a point at the target's depth follows the pointer:
  // dragging right by d pixels moves the scene right by d pixels. viewportHeight in pixels.
  void Pan(float dxPixels, float dyPixels, float viewportHeight);
  // steps > 0 moves closer (each step 15 %), < 0 away.
  void Zoom(float steps);
  // Looks at the box from a distance that shows all of it.
  void Frame(const Bounds& box);
};

}  // namespace sb
