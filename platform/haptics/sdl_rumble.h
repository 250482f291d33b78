// Haptic pulses as rumble on the first game controller present, or else on the first SDL haptic
// device (a phone's vibrator is one). Opens SDL's game-controller and haptic subsystems itself
// (harmless when the app already has). With neither a pulse does nothing; a controller plugged in
// later is picked up at the next pulse.
#pragma once

#include "platform/haptics/haptics.h"

struct _SDL_GameController;
struct _SDL_Haptic;

namespace sb {

class SdlRumbleHaptics final : public HapticsBackend {
 public:
  SdlRumbleHaptics();
  ~SdlRumbleHaptics() override;
  void Pulse(HapticPulse pulse, int64_t frame) override;
  bool hasController();
  // Rumble strength (0..65535, low and high frequency motors) and length of a pulse.
  struct Rumble {
    uint16_t low, high;
    uint32_t ms;
  };
  static Rumble RumbleFor(HapticPulse pulse);

 private:
  bool subsystemUp_ = false;
  _SDL_GameController* controller_ = nullptr;
  bool hapticUp_ = false;
  _SDL_Haptic* haptic_ = nullptr;  // opened at the first pulse without a controller
};

}  // namespace sb
