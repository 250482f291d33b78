/*
 * Flips the global sound flag on a button press, stores the result, and redraws both icons from
 * the flag itself, so the same redraw serves scene start and every later press.
 */
#include "flow/sound_switch.h"

#include "platform/audio/sound.h"
#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/prefs/settings_file.h"

namespace sb {

void SoundSwitch::Describe(TypeBuilder<SoundSwitch>& t) { t.Op("SoundControl", &SoundSwitch::SoundControl); }

void SoundSwitch::Start() { ShowIcons(); }

void SoundSwitch::SoundControl() {
  const bool on = !Sound::Enabled();
  Sound::SetEnabled(on);
  Settings::SetBool(Settings::kSound, on);
  ShowIcons();
}

void SoundSwitch::ShowIcons() {
  const bool on = Sound::Enabled();
  if (Transform* c = transform()->GetChild(0)) c->gameObject()->SetActive(on);
  if (Transform* c = transform()->GetChild(1)) c->gameObject()->SetActive(!on);
}

}  // namespace sb
