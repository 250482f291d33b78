#include "authoring/editor/orbit_camera.h"

#include <algorithm>
#include <cmath>

namespace sb {

void OrbitCamera::Orbit(float dx, float dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  yaw = std::fmod(yaw + dx * kDegreesPerPixel, 360.0f);
  pitch = std::clamp(pitch + dy * kDegreesPerPixel, -89.0f, 89.0f);
}

void OrbitCamera::Pan(float dx, float dy, float viewportHeight) {
  if (viewportHeight <= 0 || !std::isfinite(dx) || !std::isfinite(dy)) return;
  // World units per pixel at the target's depth.
  float perPixel = 2 * distance * std::tan(fieldOfView * 0.5f * kDeg2Rad) / viewportHeight;
  Quaternion r = Rotation();
  Vector3 right = r * Vector3::Right(), up = r * Vector3::Up();
  // The scene follows the pointer, so the camera (and its target) moves the other way. Screen y
  // grows downward.
  target = target - right * (dx * perPixel) + up * (dy * perPixel);
}

void OrbitCamera::Zoom(float steps) {
  if (!std::isfinite(steps)) return;
  distance = std::clamp(distance * std::pow(0.85f, steps), kMinDistance, kMaxDistance);
}

void OrbitCamera::Frame(const Bounds& box) {
  target = box.center;
  float radius = std::max(box.extents.Magnitude(), 1.0f);
  distance = std::clamp(radius / std::sin(fieldOfView * 0.5f * kDeg2Rad), kMinDistance, kMaxDistance);
}

}  // namespace sb
