// Booting and scene loading: the boot scene's Loading component brings the publisher SDK up and,
// once it is ready, loads the gameplay scene asynchronously while its overlay fades in. The same
// reload sequence serves the level controller whenever the gameplay scene is reloaded.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/sequence.h"

namespace sb {

template <class T>
class TypeBuilder;
class Image;

// The reload sequence: asks for an asynchronous load of buildIndex and ends once the load
// reports completion (the engine switches scenes by itself). A refused load (a build index with
// no scene, a damaged scene file) is logged by the loader and the sequence ends at once.
Sequence ReloadSequence(int buildIndex);

// Asks for the asynchronous load of buildIndex now and, when it is accepted, runs the reload
// sequence on owner until it completes. Returns the operation; when the load was refused it has
// failed set and error saying why, the current scene stays, and no sequence was started.
std::shared_ptr<AsyncOperation> StartReload(Component& owner, int buildIndex);

// What the boot screen shows for a refused gameplay scene: a heading line, then the reason
// (cut when very long; the log has it whole).
std::string LoadErrorText(const std::string& error);

// Fades the image's alpha to 1 over the given seconds (the facility's default ease).
void FadeIn(Image* image, float seconds);

// The boot scene's one component. Its object's child 0 carries the overlay image; a child named
// "LoadError" with a Text, when present, shows why the gameplay scene could not be loaded (the
// boot scene then stays on screen).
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
  // Creates the reload sequence; always for build index 1, index is unused. A refused load shows
  // its reason on the "LoadError" child.
  void LoadSceneAsync(int index);

  inline static constexpr std::string_view kErrorObject = "LoadError";
};

// Present in scenes but without behaviour: start, frame and quit are all empty.
class Load : public Component {
  SB_COMPONENT(Load)
};

class Save : public Component {
  SB_COMPONENT(Save)
};

// A scene that opens behind a cover: the Image on this object starts opaque and fades to clear
// over `seconds` (then its object is hidden), so the overlay that faded in before a load is seen
// fading out on the other side even when the load took no time. It never takes a press.
class FadeOnStart : public Component {
  SB_COMPONENT(FadeOnStart)
 public:
  static void Describe(TypeBuilder<FadeOnStart>& t);
  float seconds = 0.45f;
  void Start() override;
  void Update() override;

 private:
  float elapsed_ = 0;
};

}  // namespace sb
