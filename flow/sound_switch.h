// The sound switch of the gameplay scene, beside the vibration switch: on the button object
// itself, whose child 0 is the icon shown while sound is on and child 1 the icon shown while it
// is off. SoundControl flips the sound for this run and stores the choice in the settings file
// (platform/prefs/settings_file.h), which outlives clears of the progress store.
#pragma once

#include "platform/core/component.h"

namespace sb {

template <class T>
class TypeBuilder;

class SoundSwitch : public Component {
  SB_COMPONENT(SoundSwitch)
 public:
  static void Describe(TypeBuilder<SoundSwitch>& t);

  void Start() override;
  // The button's operation: sound on <-> off.
  void SoundControl();

 private:
  void ShowIcons();
};

}  // namespace sb
