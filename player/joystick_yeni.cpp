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
#include "platform/physics/physics_world.h"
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
    displacement = ClimbDisplacement(rb->position(), m_VerticalValue * Speed * dt);
  } else {
    displacement = t->forward() * (m_VerticalValue * Speed * dt) + t->right() * (m_HorizontalValue * Speed * dt);
  }
  rb->MovePosition(rb->position() + displacement);
}

namespace {
// The top of the solid floor under (at.x, at.z) between the heights lo and hi, if there is one.
// The probe starts just above hi, so a solid that reaches higher there (the wall a ladder leans
// on) is no floor; a probe starting inside one finds nothing or its start, above hi.
bool FloorTop(Vector3 at, float lo, float hi, float* top) {
  RaycastHit hit;
  if (!Physics::Raycast({at.x, hi + 0.05f, at.z}, {0, -1, 0}, hi - lo + 0.05f, kAllLayers, &hit)) return false;
  if (hit.point.y > hi) return false;
  *top = hit.point.y;
  return true;
}
}  // namespace

// Climbing moves the body along its up axis, with two ends where a person steps off:
// - At the top: once the body's lowest point has risen to a floor in front of it (a floor above
//   the one the climb began from, within reach of the body's front), the climb carries it forward
//   over the ledge onto that floor, at that floor's height, instead of further up. The body is
//   still kinematic there, so it crosses the ledge without being thrown back; it leaves the ladder
//   volume across its far side standing on the floor. Climbing straight on instead left the
//   volume through its top beside the ledge: the body turned dynamic, fell back in, climbed
//   again (enter, exit, enter ...) until its forward pushes had carried it onto the ledge, or into
//   the ledge's corner, whose push-out could throw it several units up.
// - At the bottom: climbing down onto a floor, the body stops on it and steps back, out of the
//   ladder volume, instead of sinking through the floor (it is kinematic: nothing stops it).
Vector3 JoystickYeni::ClimbDisplacement(Vector3 p, float climb) const {
  const Transform* t = transform();
  const Vector3 up = t->up();
  Vector3 forward = t->forward() - up * Vector3::Dot(t->forward(), up);
  if (forward.Magnitude() < 1e-4f) return up * climb;
  forward = forward.Normalized();
  const Collider* c = gameObject()->GetComponent<Collider>();
  float feet = p.y, half = 0;
  if (c && c->HasShape()) {
    const Bounds b = c->bounds();
    feet = b.Min().y;
    half = std::max(b.extents.x, b.extents.z);
  }
  float top = 0;
  if (climb > 0) {
    for (float d = half + 0.05f; d <= half + 1.25f; d += 0.1f)
      if (FloorTop(p + forward * d, feet - 0.3f, feet + climb, &top) && top > climbFrom_ + 0.5f)
        return forward * climb + up * std::max(0.0f, top - feet);
    return up * climb;
  }
  if (climb < 0) {
    const Vector3 right = Vector3::Cross(up, forward);
    for (Vector3 side : {forward, -forward, right, -right})
      if (FloorTop(p + side * (half + 0.05f), feet + climb - 0.01f, feet + 0.05f, &top))
        return forward * climb + up * (top - feet);
  }
  return up * climb;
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
  climbFrom_ = transform()->position().y;
  if (Collider* c = gameObject()->GetComponent<Collider>(); c && c->HasShape()) climbFrom_ = c->bounds().Min().y;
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
    OpenTarget(z);
    AnimControl = true;
  }
  Destroy(z.holder->gameObject());
}

// What a purchase opens: the ladder (its material, a hop, its climbing collider on), the boat (its
// material, a hop, the banks made triggers; the zone's group becomes the boat to board) or the
// bridge (its material, the gap made a trigger, a hop).
void JoystickYeni::OpenTarget(const BuyZone& z) {
  Transform* target = z.target();
  if (!target) return;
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
