#include "platform/haptics/web_vibration.h"

#include <emscripten.h>

namespace sb {

WebVibrationHaptics::WebVibrationHaptics() { Haptics::Attach(this); }
WebVibrationHaptics::~WebVibrationHaptics() { Haptics::Detach(this); }

std::vector<int> WebVibrationHaptics::PatternFor(HapticPulse pulse) {
  switch (pulse) {
    case HapticPulse::Light: return {12};
    case HapticPulse::Medium: return {30};
    case HapticPulse::Failure: return {40, 60, 40};
  }
  return {12};
}

void WebVibrationHaptics::Pulse(HapticPulse pulse, int64_t) {
  std::vector<int> p = PatternFor(pulse);
  // The page counts pulses (Module.sbVibrations) so that a test can see them without a device.
  EM_ASM(
      {
        var pattern = [];
        for (var i = 0; i < $1; i++) pattern.push(HEAP32[($0 >> 2) + i]);
        Module.sbVibrations = (Module.sbVibrations || 0) + 1;
        // Before the page's first touch the browser refuses (and logs an error): skip it.
        var active = !navigator.userActivation || navigator.userActivation.hasBeenActive;
        if (active && navigator.vibrate) {
          try {
            navigator.vibrate(pattern);
          } catch (e) {
          }
        }
      },
      p.data(), static_cast<int>(p.size()));
}

}  // namespace sb
