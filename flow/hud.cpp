/*
 * Display behaviour in which each component works on its own. Start looks up what the component
 * needs and keeps it; the update methods then read live state (pointer, own position, piece count)
 * and turn it into a position, a picture or a fill. An update skips its work for that frame when
 * an object it needs is missing.
 */
#include "flow/hud.h"

#include <algorithm>

#include "flow/game_manager.h"
#include "platform/core/reflect.h"
#include "platform/core/tween.h"
#include "platform/input/input.h"
#include "platform/render/render_components.h"
#include "platform/scene/resources.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace sb {

void HandTutorial::Describe(TypeBuilder<HandTutorial>& t) {
  t.Field("Hand", &HandTutorial::Hand);
  t.Op("handTutorial", &HandTutorial::handTutorial);
}

void HandTutorial::Start() {
  idle_ = Resources::LoadSprite("Hand");
  pressed_ = Resources::LoadSprite("HandTouch");
  if (UiSystem* ui = UiSystem::Current()) {
    ui->PrepareSprite(idle_);
    ui->PrepareSprite(pressed_);
  }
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
  // The load is a fallback for a null pressed_, as it is until Start has run.
  if (Input::GetMouseButtonDown(0)) picture->SetSprite(pressed_ ? pressed_ : Resources::LoadSprite("HandTouch"));
  if (Input::GetMouseButtonUp(0)) picture->SetSprite(idle_ ? idle_ : Resources::LoadSprite("Hand"));
}

void CamManager::Describe(TypeBuilder<CamManager>& t) { t.Field("mainCam", &CamManager::mainCam); }

void CamManager::Start() { mainCam = Camera::main(); }

void CamManager::FixedUpdate() {
  // This only withholds new moves; one already under way is not cancelled here.
  if (!GameManager::gameStatus) return;
  Camera* cam = mainCam.Get();
  if (!cam) return;
  const Vector3 q = transform()->position();
  tween::Move(cam->transform(), Vector3(q.x - 8.0f, 10.0f, q.z), 1.0f);
}

void LevelBarDriver::Describe(TypeBuilder<LevelBarDriver>&) {}

void LevelBarDriver::Start() {
  bar_ = gameObject()->GetComponent<Image>();
  finish_ = level_bar::FindFinishObject();
  // Counted once, because later shares are measured against this starting size.
  if (Transform* pieces = level_bar::Pieces(finish_.Get())) initial_ = pieces->childCount();
}

void LevelBarDriver::Update() {
  Image* bar = bar_.Get();
  Transform* pieces = level_bar::Pieces(finish_.Get());
  if (!bar || !pieces) return;
  // With 12 pieces at the start and 7 left, the target is (7 - 2) / (12 - 2) = 0.5.
  const float target = level_bar::ShareLeft(initial_, pieces->childCount());
  // The max stops the last step from overshooting: from 0.501 a full step would give 0.4995, so
  // the fill lands on 0.5.
  if (bar->fillAmount() > target) bar->SetFillAmount(std::max(target, bar->fillAmount() - kStep));
}

}  // namespace sb
