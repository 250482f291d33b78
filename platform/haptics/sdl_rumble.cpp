/*
 * Plays each pulse on a game controller if one is present, and otherwise on SDL haptic device 0.
 * Pulse calls hasController every time, which drops an unplugged controller and looks for another,
 * so the choice of device can change between pulses. Both devices are opened lazily and kept open
 * for later pulses.
 */
#include "platform/haptics/sdl_rumble.h"

#include <SDL.h>

#include <algorithm>

#include "platform/core/log.h"

namespace sb {

SdlRumbleHaptics::SdlRumbleHaptics() {
  subsystemUp_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!subsystemUp_) Log::Warning(std::string("haptics: no game-controller support: ") + SDL_GetError());
  hapticUp_ = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;  // none on many desktops: not worth a line
  Haptics::Attach(this);
}

SdlRumbleHaptics::~SdlRumbleHaptics() {
  Haptics::Detach(this);
  if (controller_) SDL_GameControllerClose(controller_);
  if (haptic_) SDL_HapticClose(haptic_);
  // SDL counts subsystem inits, so this gives back only the constructor's own one. The devices are
  // closed first because they depend on their subsystems.
  if (subsystemUp_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (hapticUp_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

bool SdlRumbleHaptics::hasController() {
  if (!subsystemUp_) return false;
  if (controller_ && !SDL_GameControllerGetAttached(controller_)) {
    SDL_GameControllerClose(controller_);
    controller_ = nullptr;
  }
  if (!controller_) {
    SDL_GameControllerUpdate();
    // Stops at the first controller that opens; one that fails to open leaves the pointer null and
    // the search goes on.
    for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i)
      if (SDL_IsGameController(i)) controller_ = SDL_GameControllerOpen(i);
  }
  return controller_ != nullptr;
}

SdlRumbleHaptics::Rumble SdlRumbleHaptics::RumbleFor(HapticPulse pulse) {
  switch (pulse) {
    case HapticPulse::Light: return {0x2000, 0x5000, 25};
    case HapticPulse::Medium: return {0x5000, 0x9000, 50};
    case HapticPulse::Failure: return {0xC000, 0xFFFF, 200};
  }
  return {0, 0, 0};
}

void SdlRumbleHaptics::Pulse(HapticPulse pulse, int64_t) {
  const Rumble r = RumbleFor(pulse);
  if (hasController()) {
    // A controller without rumble answers -1; that is not worth a log line per pulse.
    SDL_GameControllerRumble(controller_, r.low, r.high, r.ms);
    return;
  }
  if (!hapticUp_) return;
  if (!haptic_ && SDL_NumHaptics() > 0) {
    haptic_ = SDL_HapticOpen(0);
    if (haptic_ && SDL_HapticRumbleInit(haptic_) != 0) {
      SDL_HapticClose(haptic_);
      haptic_ = nullptr;
      hapticUp_ = false;  // a device that cannot rumble: stop asking
    }
  }
  // This call takes one strength from 0 to 1, so the stronger motor value is used: Medium gives
  // 0x9000 = 36864, and 36864 / 65535 is about 0.56.
  if (haptic_) SDL_HapticRumblePlay(haptic_, static_cast<float>(std::max(r.low, r.high)) / 65535.0f, r.ms);
}

}  // namespace sb
