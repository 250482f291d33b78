// Game time as the loop sees it. Inside FixedUpdate and contact callbacks deltaTime is the fixed
// step; elsewhere it is the frame time.
#pragma once

#include <cstdint>

namespace sb {

struct Time {
  static float time();             // seconds of game time at the start of this frame (or step)
  static float deltaTime();
  static float fixedDeltaTime();   // 0.02
  static float unscaledTime();     // wall-clock seconds since the engine started
  static int64_t frameCount();
  static bool inFixedStep();
};

}  // namespace sb
