#include "flow/loading.h"

#include "flow/progress_keys.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/core/tween.h"
#include "platform/prefs/prefs_store.h"
#include "platform/scene/scene_manager.h"
#include "platform/sdk/publisher_sdk.h"
#include "platform/ui/ui.h"

namespace sb {

namespace {
// Waits for an accepted load until the engine has switched scenes.
Sequence WaitForLoad(std::shared_ptr<AsyncOperation> op) {
  co_await op;
  while (!op->isDone) co_await NextFrame();
}

// The boot screen is small (390 points wide in portrait): a reason longer than this is cut, the
// log keeps it whole.
constexpr size_t kShownErrorLength = 220;
}  // namespace

Sequence ReloadSequence(int buildIndex) {
  std::shared_ptr<AsyncOperation> op = SceneManager::LoadSceneAsync(buildIndex);
  if (!op || op->failed) co_return;
  co_await op;
  while (!op->isDone) co_await NextFrame();
}

std::shared_ptr<AsyncOperation> StartReload(Component& owner, int buildIndex) {
  std::shared_ptr<AsyncOperation> op = SceneManager::LoadSceneAsync(buildIndex);
  if (!op->failed) owner.StartCoroutine(WaitForLoad(op));
  return op;
}

std::string LoadErrorText(const std::string& error) {
  std::string shown = error;
  if (shown.size() > kShownErrorLength) {
    size_t cut = kShownErrorLength;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    shown = shown.substr(0, cut) + "...";
  }
  return "The level could not be loaded:\n" + shown;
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
  sdk::AddReadyListener(
      [self] {
        if (self.IsAlive()) self->OnQuilloraReady();
      },
      this);
  sdk::Initialize();
}

void Loading::OnQuilloraReady() { Load(PlayerPrefs::GetInt(keys::CurrentLevel)); }

void Loading::Load(int) {
  LoadSceneAsync(1);
  Transform* child = transform()->GetChild(0);
  Image* overlay = child ? child->gameObject()->GetComponent<Image>() : nullptr;
  if (!overlay) {
    Log::Line("Loading: no overlay image on child 0; loading without the fade");
    return;
  }
  FadeIn(overlay, 1.0f);
}

void Loading::LoadSceneAsync(int) {
  std::shared_ptr<AsyncOperation> op = StartReload(*this, 1);
  if (!op->failed) return;
  // The loader has logged the reason once; the boot scene stays and says it.
  Transform* shown = transform()->Find(kErrorObject);
  Text* text = shown ? shown->gameObject()->GetComponent<Text>() : nullptr;
  if (!text) return;
  text->SetText(LoadErrorText(op->error));
  shown->gameObject()->SetActive(true);
}

void FadeOnStart::Describe(TypeBuilder<FadeOnStart>& t) { t.Field("seconds", &FadeOnStart::seconds); }

void FadeOnStart::Start() {
  elapsed_ = 0;
  if (Image* i = gameObject()->GetComponent<Image>()) {
    i->raycastTarget = false;
    i->SetAlpha(1);
  }
}

// Per frame of game time (not a tween: nothing pauses it, and it ends on its own frame count).
void FadeOnStart::Update() {
  Image* i = gameObject()->GetComponent<Image>();
  if (!i) return;
  elapsed_ += Time::deltaTime();
  const float k = seconds > 0 ? elapsed_ / seconds : 1;
  if (k >= 1) {
    i->SetAlpha(0);
    gameObject()->SetActive(false);
    return;
  }
  i->SetAlpha((1 - k) * (1 - k));
}

}  // namespace sb
