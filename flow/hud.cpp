#include "flow/hud.h"

#include <algorithm>

#include "flow/game_manager.h"
#include "platform/core/reflect.h"
#include "platform/core/tween.h"
#include "platform/input/input.h"
#include "platform/render/render_components.h"
#include "platform/scene/resources.h"
#include "platform/ui/ui.h"

namespace sb {

namespace {
// The finish condition of the level controller: the container is down to this many pieces.
constexpr int kFinishedPieces = 2;
}  // namespace

void HandTutorial::Describe(TypeBuilder<HandTutorial>& t) {
  t.Field("Hand", &HandTutorial::Hand);
  t.Op("handTutorial", &HandTutorial::handTutorial);
}

void HandTutorial::Update() { handTutorial(); }

void HandTutorial::handTutorial() {
  GameObject* hand = Hand.Get();
  if (!hand) return;
  const Vector3 p = Input::mousePosition();
  hand->transform()->SetPosition(Vector3(p.x + 11.0f, p.y - 0.48f, p.z - 1.84f));
  Transform* child = hand->transform()->GetChild(0);
  Image* picture = child ? child->gameObject()->GetComponent<Image>() : nullptr;
  if (!picture) return;
  if (Input::GetMouseButtonDown(0)) picture->SetSprite(Resources::LoadSprite("HandTouch"));
  if (Input::GetMouseButtonUp(0)) picture->SetSprite(Resources::LoadSprite("Hand"));
}

void CamManager::Describe(TypeBuilder<CamManager>& t) { t.Field("mainCam", &CamManager::mainCam); }

void CamManager::Start() { mainCam = Camera::main(); }

void CamManager::FixedUpdate() {
  if (!GameManager::gameStatus) return;
  Camera* cam = mainCam.Get();
  if (!cam) return;
  const Vector3 q = transform()->position();
  tween::Move(cam->transform(), Vector3(q.x - 8.0f, 10.0f, q.z), 1.0f);
}

void LevelBarDriver::Describe(TypeBuilder<LevelBarDriver>&) {}

float LevelBarDriver::ShareLeft(int initial, int left) {
  if (initial <= kFinishedPieces) return 0.0f;
  const float share = float(left - kFinishedPieces) / float(initial - kFinishedPieces);
  return std::clamp(share, 0.0f, 1.0f);
}

void LevelBarDriver::Start() {
  bar_ = gameObject()->GetComponent<Image>();
  finish_ = GameObject::FindWithTag("FinishObject");
  if (GameObject* f = finish_.Get())
    if (Transform* container = f->transform()->GetChild(1)) initial_ = container->childCount();
}

void LevelBarDriver::Update() {
  Image* bar = bar_.Get();
  GameObject* finish = finish_.Get();
  if (!bar || !finish) return;
  Transform* container = finish->transform()->GetChild(1);
  if (!container) return;
  const float target = ShareLeft(initial_, container->childCount());
  if (bar->fillAmount() > target) bar->SetFillAmount(std::max(target, bar->fillAmount() - kStep));
}

}  // namespace sb
