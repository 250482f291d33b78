// What the game tells the sound: a cue by name at the moment something happens. Game code includes
// this header only; the mixer, the synthesised sounds and the outputs live behind it
// (platform/audio/audio_system.h). With nothing attached a cue does nothing, so game code never
// checks whether sound is available. Main thread only.
#pragma once

#include <optional>
#include <string_view>

namespace sb {

enum class SoundCue {
  Spray,       // loop: the water jet while the joystick is held
  Shatter,     // a breakable cut into fragments
  Coin,        // money paid: a fragment, a level bar tick (the mixer spaces these out)
  Purchase,    // an upgrade bought on the panel
  ZoneFill,    // a buy-zone filling while the player stands in it
  ZoneOpen,    // a buy-zone bought
  Gift,        // a gift box picked up
  LowWater,    // the tank warning (repeats at most every 1.5 s while called)
  OutOfWater,  // the tank ran dry
  Finish,      // the level is done: fanfare
};
inline constexpr int kSoundCueCount = 10;
std::string_view SoundCueName(SoundCue cue);
std::optional<SoundCue> SoundCueFromName(std::string_view name);

class SoundListener {
 public:
  virtual ~SoundListener() = default;
  virtual void Play(SoundCue cue) = 0;
  virtual void Hold(SoundCue cue, bool on) = 0;
  virtual void SetEnabled(bool on) = 0;
};

class Sound {
 public:
  // A one-shot.
  static void Play(SoundCue cue);
  // A loop that sounds while held: call with the current state every frame or on each change;
  // it fades in and out, so switching it every frame never clicks.
  static void Hold(SoundCue cue, bool on);
  // The sound switch of this run (true: sound on). Its stored value belongs to whoever shows the
  // switch; listeners only hear about changes.
  static bool Enabled();
  static void SetEnabled(bool on);

  // The caller keeps ownership and detaches before destroying the listener.
  static void Attach(SoundListener* listener);
  static void Detach(SoundListener* listener);
};

}  // namespace sb
