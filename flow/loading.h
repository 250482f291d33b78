// Booting and scene loading: the boot scene's Loading component brings the publisher SDK up and,
// once it is ready, loads the gameplay scene asynchronously while its overlay fades in. The same
// reload sequence serves the level controller whenever the gameplay scene is reloaded.
#pragma once

#include "platform/core/component.h"
#include "platform/schedule/sequence.h"

namespace sb {

template <class T>
class TypeBuilder;
class Image;

// The reload sequence: asks for an asynchronous load of buildIndex and ends once the load
// reports completion (the engine switches scenes by itself). A build index with no scene is
// logged by the loader and the sequence ends at once.
Sequence ReloadSequence(int buildIndex);

// Fades the image's alpha to 1 over the given seconds (the facility's default ease).
void FadeIn(Image* image, float seconds);

// The boot scene's one component. Its object's child 0 carries the overlay image.
class Loading : public Component {
  SB_COMPONENT(Loading)
 public:
  static void Describe(TypeBuilder<Loading>& t);

  // Registers the readiness listener, then initialises the SDK (before any component starts).
  void Awake() override;
  // Called by the SDK when it is ready: Load with the stored "CurrentLevel".
  void OnQuilloraReady();
  // Starts the reload sequence for the gameplay scene, then fades the overlay in; index is unused.
  void Load(int index);
  // Creates the reload sequence; always for build index 1, index is unused.
  void LoadSceneAsync(int index);
};

// Present in scenes but without behaviour: start, frame and quit are all empty.
class Load : public Component {
  SB_COMPONENT(Load)
};

class Save : public Component {
  SB_COMPONENT(Save)
};

}  // namespace sb
