// Haptic pulses as the browser's vibration call (navigator.vibrate), for the WebAssembly build.
// Browsers without the call (desktop Safari, Firefox on desktop) ignore pulses silently, and so
// does a page that has not had a touch yet (browsers refuse vibration before the first one).
// Attaches itself while it lives.
#pragma once

#include <vector>

#include "platform/haptics/haptics.h"

namespace sb {

class WebVibrationHaptics final : public HapticsBackend {
 public:
  WebVibrationHaptics();
  ~WebVibrationHaptics() override;
  void Pulse(HapticPulse pulse, int64_t frame) override;
  // The vibration pattern of a pulse: on, off, on ... in milliseconds.
  static std::vector<int> PatternFor(HapticPulse pulse);
};

}  // namespace sb
