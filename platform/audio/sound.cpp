/*
 * Passes cues and the sound switch from game code to whichever listeners are attached. Each call
 * goes straight to the listeners in the order they attached, and nothing is stored for later
 * except the switch itself.
 */
#include "platform/audio/sound.h"

#include <algorithm>
#include <array>
#include <vector>

namespace sb {
namespace {
// Built on first use, so attaching works even during static initialisation.
std::vector<SoundListener*>& Listeners() {
  static std::vector<SoundListener*> l;
  return l;
}
bool g_enabled = true;

// Indexed by the enum's value, so the order must match SoundCue.
constexpr std::array<std::string_view, kSoundCueCount> kNames = {
    "Spray", "Shatter", "Coin", "Purchase", "ZoneFill", "ZoneOpen", "Gift", "LowWater", "OutOfWater", "Finish"};
}  // namespace

std::string_view SoundCueName(SoundCue cue) {
  const auto i = static_cast<size_t>(cue);
  return i < kNames.size() ? kNames[i] : "Spray";
}

std::optional<SoundCue> SoundCueFromName(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<SoundCue>(i);
  return std::nullopt;
}

void Sound::Play(SoundCue cue) {
  auto now = Listeners();  // a listener may detach itself
  for (SoundListener* l : now) l->Play(cue);
}

void Sound::Hold(SoundCue cue, bool on) {
  auto now = Listeners();
  for (SoundListener* l : now) l->Hold(cue, on);
}

bool Sound::Enabled() { return g_enabled; }

void Sound::SetEnabled(bool on) {
  // Set before the listeners are told, so one that asks Enabled() sees the new state.
  g_enabled = on;
  auto now = Listeners();
  for (SoundListener* l : now) l->SetEnabled(on);
}

void Sound::Attach(SoundListener* listener) {
  auto& l = Listeners();
  // Attaching twice has no effect; otherwise each cue would reach that listener twice.
  if (listener && std::find(l.begin(), l.end(), listener) == l.end()) l.push_back(listener);
}

void Sound::Detach(SoundListener* listener) { std::erase(Listeners(), listener); }

}  // namespace sb
