#include "platform/haptics/sdl_rumble.h"

#include <SDL.h>

#include "platform/core/log.h"

namespace sb {

SdlRumbleHaptics::SdlRumbleHaptics() {
  subsystemUp_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!subsystemUp_) Log::Warning(std::string("haptics: no game-controller support: ") + SDL_GetError());
  Haptics::Attach(this);
}

SdlRumbleHaptics::~SdlRumbleHaptics() {
  Haptics::Detach(this);
  if (controller_) SDL_GameControllerClose(controller_);
  if (subsystemUp_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool SdlRumbleHaptics::hasController() {
  if (!subsystemUp_) return false;
  if (controller_ && !SDL_GameControllerGetAttached(controller_)) {
    SDL_GameControllerClose(controller_);
    controller_ = nullptr;
  }
  if (!controller_) {
    SDL_GameControllerUpdate();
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
  if (!hasController()) return;
  Rumble r = RumbleFor(pulse);
  // A controller without rumble answers -1; that is not worth a log line per pulse.
  SDL_GameControllerRumble(controller_, r.low, r.high, r.ms);
}

}  // namespace sb
