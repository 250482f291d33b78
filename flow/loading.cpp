#include "flow/loading.h"

#include "flow/progress_keys.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/prefs/prefs_store.h"
#include "platform/scene/scene_manager.h"
#include "platform/sdk/publisher_sdk.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace sb {

Sequence ReloadSequence(int buildIndex) {
  std::shared_ptr<AsyncOperation> op = SceneManager::LoadSceneAsync(buildIndex);
  if (!op) co_return;
  co_await op;
  while (!op->isDone) co_await NextFrame();
}

void FadeIn(Image* image, float seconds) {
  if (!image) return;
  Ref<Image> ref(image);
  tween::Float(
      image, [ref] { return ref ? ref->alpha() : 0.0f; },
      [ref](float a) {
        if (Image* i = ref.Get()) i->SetAlpha(a);
      },
      1.0f, seconds);
}

void Loading::Describe(TypeBuilder<Loading>& t) {
  t.Op("OnQuilloraReady", &Loading::OnQuilloraReady);
  t.Op("Load", &Loading::Load);
  t.Op("LoadSceneAsync", &Loading::LoadSceneAsync);
}

void Loading::Awake() {
  Ref<Loading> self(this);
  Sdk::AddReadyListener(
      [self] {
        if (self.IsAlive()) self->OnQuilloraReady();
      },
      this);
  Sdk::Initialize();
}

void Loading::OnQuilloraReady() { Load(PlayerPrefs::GetInt(keys::CurrentLevel)); }

void Loading::Load(int index) {
  LoadSceneAsync(1);
  Transform* child = transform()->GetChild(0);
  Image* overlay = child ? child->gameObject()->GetComponent<Image>() : nullptr;
  if (!overlay) {
    Log::Line("Loading: no overlay image on child 0; loading without the fade");
    return;
  }
  FadeIn(overlay, 1.0f);
}

void Loading::LoadSceneAsync(int index) { StartCoroutine(ReloadSequence(1)); }

}  // namespace sb
