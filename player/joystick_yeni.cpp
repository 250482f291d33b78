#include "player/joystick_yeni.h"

#include <algorithm>
#include <string>

#include "flow/game_manager.h"
#include "flow/money.h"
#include "platform/anim/animator.h"
#include "platform/audio/sound.h"
#include "platform/core/log.h"
#include "platform/core/number_text.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/core/tween.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"
#include "player/buy_zone.h"
#include "player/facing.h"

namespace sb {
namespace {

// Money and the zone's price; false (with the failure logged) when the label is missing or does
// not hold a number.
bool MoneyAndPrice(const BuyZone& z, int* money, int* price) {
  Text* label = z.priceLabel();
  if (!label) {
    Log::Line("buy-zone " + z.trigger->gameObject()->name + ": no price label");
    return false;
  }
  if (!ParseTypedInt(label->GetText(), price)) {
    Log::Line("buy-zone price \"" + label->GetText() + "\" is not a whole number");
    return false;
  }
  *money = Money::Amount();
  return true;
}

void SetMaterial(Transform* t, const std::shared_ptr<Material>& m) {
  if (MeshRenderer* r = t->gameObject()->GetComponent<MeshRenderer>()) r->sharedMaterial = m;
}

// Up 2 and back down: 0.2 s each way.
void Hop(Transform* t) {
  tween::LocalMoveY(t, t->localPosition().y + 2.0f, 0.2f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo);
}

void MakeTrigger(Transform* t) {
  if (!t) return;
  if (BoxCollider* c = t->gameObject()->GetComponent<BoxCollider>()) c->isTrigger = true;
}
}  // namespace

void JoystickYeni::Describe(TypeBuilder<JoystickYeni>& t) {
  t.Field("Speed", &JoystickYeni::Speed);
  t.Field("m_Joystick", &JoystickYeni::m_Joystick);
  t.Field("CharacterAnim", &JoystickYeni::CharacterAnim);
  t.Field("GameManagerObject", &JoystickYeni::GameManagerObject);
  t.Field("LadderMaterial", &JoystickYeni::LadderMaterial);
  t.Field("BoatMaterial", &JoystickYeni::BoatMaterial);
  t.Op("Move", &JoystickYeni::Move);
  t.Op("FalseAnim", &JoystickYeni::FalseAnim);
  t.Op("OpenLadder", &JoystickYeni::OpenLadder);
}

void JoystickYeni::Awake() {
  if (!gameObject()->GetComponent<JoystickYeniContacts>()) gameObject()->AddComponent<JoystickYeniContacts>();
}

void JoystickYeni::Start() {
  m_Rigidbody = gameObject()->GetComponent<Rigidbody>();
  StartCoroutine(CalcVelocity());
  StairsAnim = false;
  AnimControl = false;
  BoatStatus = false;
}

void JoystickYeni::Update() {
  Joystick* j = m_Joystick.Get();
  m_VerticalValue = j ? j->Vertical() : 0.0f;
  m_HorizontalValue = j ? j->Horizontal() : 0.0f;
}

void JoystickYeni::FixedUpdate() {
  if (!GameManager::gameStatus) return;
  Move();
  ChooseAnimation();
}

void JoystickYeni::ChooseAnimation() {
  Animator* anim = CharacterAnim.Get();
  if (!anim) return;
  FalseAnim();
  if (StairsAnim) {
    anim->SetBool("Climb", true);
    anim->speed = characterSpeed < 0.1f ? 0.0f : 1.0f;
  } else if (BoatStatus) {
    anim->SetBool("Idle", true);
    anim->speed = 1.0f;
  } else if (characterSpeed > 3.0f) {
    anim->SetBool("Run", true);
    anim->speed = 1.5f;
  } else if (characterSpeed >= 0.1f) {
    anim->SetBool("Run", true);
    anim->speed = characterSpeed / 2.2f;
  } else {
    anim->SetBool("Idle", true);
    anim->speed = 1.0f;
  }
}

void JoystickYeni::Move() {
  Rigidbody* rb = m_Rigidbody.Get();
  if (!rb) return;
  const float dt = Time::fixedDeltaTime();
  Transform* t = transform();
  Vector3 displacement;
  if (StairsAnim) {
    displacement = t->up() * (m_VerticalValue * Speed * dt);
  } else {
    displacement = t->forward() * (m_VerticalValue * Speed * dt) + t->right() * (m_HorizontalValue * Speed * dt);
  }
  rb->MovePosition(rb->position() + displacement);
}

void JoystickYeni::FalseAnim() {
  Animator* anim = CharacterAnim.Get();
  if (!anim) return;
  anim->SetBool("Idle", false);
  anim->SetBool("Run", false);
  anim->SetBool("Climb", false);
}

Sequence JoystickYeni::CalcVelocity() {
  for (;;) {
    lastPosition = transform()->position();
    co_await NextFixedStep();
    characterSpeed = Vector3::Distance(transform()->position(), lastPosition) / Time::fixedDeltaTime();
  }
}

void JoystickYeni::SetKinematic(bool on) {
  if (Rigidbody* rb = m_Rigidbody.Get()) rb->isKinematic = on;
}

void JoystickYeni::SetFacingEnabled(bool on) {
  if (Transform* c = transform()->GetChild(0))
    if (JoystickRotation* r = c->gameObject()->GetComponent<JoystickRotation>()) r->SetEnabled(on);
}

void JoystickYeni::OpenLadder() {
  StairsAnim = true;
  SetKinematic(true);
  SetFacingEnabled(false);
  Log::Line("Ladder Giris");
}

void JoystickYeni::HandleTriggerEnter(Collider& other) {
  GameObject* o = other.gameObject();
  Transform* model = transform()->GetChild(0);
  GameObject* boat = TemporaryBoat.IsAlive() ? TemporaryBoat.Get() : nullptr;

  if (o->CompareTag("Trigger")) {
    BuyZone z = BuyZone::Of(o);
    int money = 0, price = 0;
    if (MoneyAndPrice(z, &money, &price) && money > price) {
      Log::Line("TRRRRRRRR");
      if (Transform* sign = z.sign()) tween::Scale(sign, {1.15f, 1.15f, 1.15f}, 0.2f).SetEase(Ease::Linear);
    }
  }
  if (o->CompareTag("Water") && model && model->childCount() == 1 && boat) {
    if (Rigidbody* rb = m_Rigidbody.Get()) rb->constraints = kFreezePositionY | kFreezeRotation;
    boat->transform()->SetParent(model, true);
    Transform* carried = model->GetChild(1);
    tween::LocalMove(carried, {-0.1f, -0.7f, -1.0f}, 0.3f);
    tween::LocalRotate(carried, {0, 180, 0}, 0.3f);
    Log::Line("bindi");
    BoatStatus = true;
  }
  if (o->CompareTag("TriggerBoat") && model && model->childCount() == 2 && boat) {
    if (Rigidbody* rb = m_Rigidbody.Get()) rb->constraints = kFreezeRotation;
    boat->transform()->SetParent(o->transform()->parent(), true);
    BoatStatus = false;
    Log::Line("indi");
  }
  if (o->CompareTag("TriggerBoatControl")) SetKinematic(false);
  if (o->CompareTag("Ladder")) OpenLadder();
  if (o->layer == 8) SetKinematic(false);
  if (o->CompareTag("FinishTrigger")) {
    FalseAnim();
    if (Transform* c = transform()->GetChild(1))
      if (GameManager* gm = c->gameObject()->GetComponent<GameManager>()) gm->StartCoroutine(gm->Wait());
    if (Transform* fx = o->transform()->GetChild(0))
      if (ParticleSystem* ps = fx->gameObject()->GetComponent<ParticleSystem>()) ps->Play();
  }
}

void JoystickYeni::HandleTriggerStay(Collider& other) {
  GameObject* o = other.gameObject();
  if (!o->CompareTag("Trigger")) return;
  BuyZone z = BuyZone::Of(o);
  int money = 0, price = 0;
  if (!MoneyAndPrice(z, &money, &price)) return;
  if (!(money > price) || Input::GetMouseButton(0)) return;
  AnimControl = false;
  Image* fill = z.fill();
  if (!fill) return;
  Sound::Play(SoundCue::ZoneFill);
  Ref<Image> image = fill;
  Ref<GameObject> zone = o;
  tween::Float(
      fill, [image] { return image.IsAlive() ? image->fillAmount() : 0.0f; },
      [image](float v) {
        if (image.IsAlive()) image->SetFillAmount(v);
      },
      1.0f, 0.6f)
      .SetEase(Ease::Linear)
      .OnComplete(this, [this, zone] {
        if (zone.IsAlive()) OpenTrigger(zone.Get());
      });
}

void JoystickYeni::OpenTrigger(GameObject* g) {
  // Many fills drive one zone; only the first to complete buys it, and nothing touches a zone
  // whose holder is already gone.
  if (!g || g->IsDestroyed()) return;
  if (std::find(purchased_.begin(), purchased_.end(), g->GetHandle()) != purchased_.end()) return;
  BuyZone z = BuyZone::Of(g);
  if (!z.holder || z.holder->IsDestroyed() || !z.group) return;
  int money = 0, price = 0;
  if (!MoneyAndPrice(z, &money, &price)) return;
  purchased_.push_back(g->GetHandle());
  Sound::Play(SoundCue::ZoneOpen);
  // The purchase bursts from the pad (the holder goes away with the purchase; the burst stays).
  if (Transform* fx = z.group->Find("PurchaseBurst"))
    if (auto* burst = fx->gameObject()->GetComponent<ParticleSystem>()) {
      fx->SetPosition(z.holder->position());
      burst->Play();
    }

  Money::Spend(price);

  if (!AnimControl) {
    if (Transform* target = z.target()) {
      GameObject* to = target->gameObject();
      if (to->CompareTag("Ladder")) {
        SetMaterial(target, LadderMaterial);
        Log::Line("animm");
        Hop(target);
        if (BoxCollider* c = to->GetComponent<BoxCollider>()) c->SetEnabled(true);
      } else if (to->CompareTag("Boat")) {
        SetMaterial(target, BoatMaterial);
        Hop(target);
        TemporaryBoat = z.group->gameObject();
        MakeTrigger(z.bank(0));
        MakeTrigger(z.bank(1));
      } else if (to->CompareTag("Bridge")) {
        SetMaterial(target, BoatMaterial);
        MakeTrigger(z.bridgeGap());
        Hop(target);
      }
    }
    AnimControl = true;
  }
  Destroy(z.holder->gameObject());
}

void JoystickYeni::HandleTriggerExit(Collider& other) {
  GameObject* o = other.gameObject();
  if (o->CompareTag("Ladder")) {
    StairsAnim = false;
    SetKinematic(false);
    SetFacingEnabled(true);
    Log::Line("Ladder Cıkıs");
  }
  if (o->CompareTag("Trigger")) {
    if (Transform* sign = BuyZone::Of(o).sign()) tween::Scale(sign, Vector3::One(), 0.2f).SetEase(Ease::Linear);
  }
  if (o->CompareTag("UpFloors")) SetKinematic(false);
}

void JoystickYeni::HandleCollisionEnter(const Collision& collision) {
  if (!collision.gameObject || !collision.gameObject->CompareTag("RestartFloor")) return;
  if (GameObject* g = GameManagerObject.Get())
    if (GameManager* gm = g->GetComponent<GameManager>()) gm->Load(0);
}

JoystickYeni* JoystickYeniContacts::Target() const { return gameObject()->GetComponent<JoystickYeni>(); }

void JoystickYeniContacts::OnTriggerEnter(Collider& other) {
  if (JoystickYeni* j = Target()) j->HandleTriggerEnter(other);
}
void JoystickYeniContacts::OnTriggerStay(Collider& other) {
  if (JoystickYeni* j = Target()) j->HandleTriggerStay(other);
}
void JoystickYeniContacts::OnTriggerExit(Collider& other) {
  if (JoystickYeni* j = Target()) j->HandleTriggerExit(other);
}
void JoystickYeniContacts::OnCollisionEnter(const Collision& collision) {
  if (JoystickYeni* j = Target()) j->HandleCollisionEnter(collision);
}

void WaterControl::OnTriggerEnter(Collider& other) {
  GameObject* o = other.gameObject();
  if (!o->CompareTag("CharacterRG")) return;
  if (Rigidbody* rb = o->GetComponent<Rigidbody>()) rb->isKinematic = false;
}

}  // namespace sb
