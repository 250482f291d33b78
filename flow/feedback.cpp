/*
 * Runs two visual effects, each reached through a static call that goes to the most recently
 * started instance. A coin popped at a world point is converted to canvas units, takes a free pool
 * entry and is moved by Update until it lands, which counts it and restarts the punch. Kicks raise
 * one shared shake level, which LateUpdate lowers and turns into a camera view offset. Both
 * classes clear their live pointer on destruction only if it still names them, so a newer instance
 * is not disconnected.
 */
#include "flow/feedback.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/destruction/destruction.h"
#include "platform/core/time.h"
#include "platform/render/render_components.h"
#include "platform/scene/resources.h"
#include "platform/ui/ui.h"

namespace sb {

namespace {
CoinFlight*& LiveCoins() {
  static CoinFlight* c = nullptr;
  return c;
}
CameraShake*& LiveShake() {
  static CameraShake* s = nullptr;
  return s;
}
// Smoothstep: 0 and 1 map to themselves with zero slope there, so motion starts and stops gently;
// 0.25 gives about 0.156.
float EaseInOut(float t) { return t * t * (3 - 2 * t); }
}  // namespace

// ---------------- CoinFlight ----------------

void CoinFlight::Describe(TypeBuilder<CoinFlight>& t) {
  t.Field("counter", &CoinFlight::counter);
  t.Field("punchTarget", &CoinFlight::punchTarget);
  t.Field("coinSprite", &CoinFlight::coinSprite);
  t.Field("poolSize", &CoinFlight::poolSize);
  t.Field("coinSize", &CoinFlight::coinSize);
  t.Field("flightTime", &CoinFlight::flightTime);
  t.Field("punchScale", &CoinFlight::punchScale);
  t.Field("punchTime", &CoinFlight::punchTime);
}

void CoinFlight::Start() {
  LiveCoins() = this;
  std::shared_ptr<Sprite> sprite = Resources::LoadSprite(coinSprite);
  const int n = std::clamp(poolSize, 0, 256);
  for (int i = 0; i < n; ++i) {
    GameObject* o = Engine::Get().scene().CreateObject("FlyingCoin", transform());
    auto* r = o->AddComponent<UIRect>();
    // Anchoring to the bottom-left corner makes anchoredPosition use the same origin as screen
    // pixels and CounterPoint.
    r->SetAnchors({0, 0}, {0, 0}, {0.5f, 0.5f});
    r->sizeDelta = {coinSize, coinSize, 0};
    auto* img = o->AddComponent<Image>();
    img->sprite = sprite;
    img->raycastTarget = false;
    o->SetActive(false);
    coins_.push_back({o, {}, -1});
  }
  // The resting scale is taken once, before any punch; each swell multiplies this value, so
  // repeated punches can't accumulate.
  if (GameObject* p = (punchTarget ? punchTarget : counter).Get()) punchBase_ = p->transform()->localScale();
}

void CoinFlight::OnDestroy() {
  if (LiveCoins() == this) LiveCoins() = nullptr;
}

// Screen pixels per canvas unit; a zero or negative scale falls back to 1 because callers divide
// by it.
float CoinFlight::CanvasScale() const {
  const float s = transform()->lossyScale().x;
  return s > 1e-6f ? s : 1;
}

// The canvas's rectangle starts at its bottom-left corner, screen pixel (0, 0).
Vector2 CoinFlight::CounterPoint() const {
  GameObject* c = counter.Get();
  UIRect* r = c ? c->GetComponent<UIRect>() : nullptr;
  if (!r) return {};
  return r->WorldCenter() * (1 / CanvasScale());
}

bool CoinFlight::Pop(Vector3 world) {
  CoinFlight* live = LiveCoins();
  Camera* cam = Camera::main();
  if (!live || !cam || !live->isActiveAndEnabled()) return false;
  const Vector3 s = cam->WorldToScreenPoint(world);
  // Points at or behind the camera plane still project to some x and y, so depth has to be checked
  // before those are used.
  if (!(s.z > 0)) return false;
  return live->PopFrom({s.x, s.y});
}

bool CoinFlight::PopFrom(Vector2 screen) {
  for (Coin& c : coins_) {
    if (c.age >= 0) continue;
    GameObject* o = c.object.Get();
    if (!o) continue;
    c.age = 0;
    // At a canvas scale of 2, screen x = 300 becomes 150 canvas units.
    c.from = screen * (1 / CanvasScale());
    o->SetActive(true);
    if (auto* r = o->GetComponent<UIRect>()) r->anchoredPosition = {c.from.x, c.from.y, 0};
    return true;
  }
  return false;
}

int CoinFlight::coinsInFlight() const {
  return static_cast<int>(std::count_if(coins_.begin(), coins_.end(), [](const Coin& c) { return c.age >= 0; }));
}

void CoinFlight::Update() {
  const float dt = Time::deltaTime();
  // Read again every frame, so coins already in flight follow a counter that moves.
  const Vector2 to = CounterPoint();
  const float total = std::max(0.05f, flightTime);
  const float rise = 0.25f;  // share of the flight spent popping up from the fragment
  for (Coin& c : coins_) {
    if (c.age < 0) continue;
    GameObject* o = c.object.Get();
    if (!o) {
      // The coin's object is gone; freeing the entry keeps it out of coinsInFlight, and PopFrom
      // skips it.
      c.age = -1;
      continue;
    }
    c.age += dt;
    const float k = std::min(1.0f, c.age / total);
    Vector2 at;
    float size = coinSize;
    if (k < rise) {
      const float u = k / rise;
      // A quarter sine wave lifts the coin 90 units, slowing at the top, where the second phase
      // starts. Size grows from 0.6 to 1.2 of coinSize, then shrinks to 0.7, so the phases join
      // without a jump.
      at = c.from + Vector2{0, 90 * std::sin(u * kPi * 0.5f)};
      size = coinSize * (0.6f + 0.6f * u);
    } else {
      const float u = EaseInOut((k - rise) / (1 - rise));
      const Vector2 start = c.from + Vector2{0, 90};
      // A bow away from the straight line, so a shower fans out instead of queueing.
      const Vector2 mid = (start + to) * 0.5f + Vector2{-(to.y - start.y), to.x - start.x} * 0.15f;
      // Quadratic Bezier curve: it starts at start, ends at to, and is only pulled towards mid.
      // The sideways bow is therefore at most half of mid's 15% offset, 7.5% of the distance.
      at = start * ((1 - u) * (1 - u)) + mid * (2 * u * (1 - u)) + to * (u * u);
      size = coinSize * (1.2f - 0.5f * u);
    }
    if (auto* r = o->GetComponent<UIRect>()) {
      r->anchoredPosition = {at.x, at.y, 0};
      r->sizeDelta = {size, size, 0};
    }
    if (k >= 1) {
      c.age = -1;
      o->SetActive(false);
      ++landed_;
      punch_ = 1;
    }
  }
  GameObject* p = (punchTarget ? punchTarget : counter).Get();
  if (p && punch_ > 0) {
    punch_ = std::max(0.0f, punch_ - dt / std::max(0.01f, punchTime));
    // The swell is largest right after a landing and falls back as punch_ runs down; at 0 the sine
    // is 0, so the last pass restores punchBase_ exactly.
    const float swell = 1 + (punchScale - 1) * std::sin(punch_ * kPi * 0.5f);
    p->transform()->SetLocalScale(punchBase_ * swell);
  }
}

// ---------------- CameraShake ----------------

void CameraShake::Describe(TypeBuilder<CameraShake>& t) {
  t.Field("amplitude", &CameraShake::amplitude);
  t.Field("decay", &CameraShake::decay);
  t.Field("frequency", &CameraShake::frequency);
}

void CameraShake::Start() {
  LiveShake() = this;
  camera_ = gameObject()->GetComponent<Camera>();
  // A whole breakable cut gives a small jolt; each piece of the finish building adds a little,
  // so its collapse rumbles.
  SetBreakHook([](Vector3, bool whole) { Kick(whole ? 0.35f : 0.12f); });
}

// Negative strengths count as 0 and the sum stops at 1: three whole breaks in quick succession,
// 0.35 each, reach the cap.
void CameraShake::Kick(float strength) {
  if (CameraShake* s = LiveShake(); s && s->isActiveAndEnabled())
    s->shake_ = std::min(1.0f, s->shake_ + std::max(0.0f, strength));
}

void CameraShake::LateUpdate() {
  Camera* cam = camera_.Get();
  if (!cam) return;
  time_ += Time::deltaTime();
  // Falls linearly, a full shake lasting decay seconds; a single kick of 0.35 with decay 0.35 is
  // gone after about 0.12 s.
  shake_ = std::max(0.0f, shake_ - Time::deltaTime() / std::max(0.01f, decay));
  // Squared, so the last of it fades softly; two incommensurate wobbles, so it never loops.
  const float a = amplitude * shake_ * shake_;
  const float w = 2 * kPi * frequency * time_;
  // Assigned rather than added, so the offset returns to zero with the shake and never drifts.
  cam->viewOffset = transform()->right() * (a * std::sin(w)) + transform()->up() * (a * std::sin(w * 1.37f + 1.1f));
}

void CameraShake::OnDisable() {
  // Clears the last offset, which would otherwise stay on the camera while this component is off.
  if (Camera* cam = camera_.Get()) cam->viewOffset = {};
  shake_ = 0;
}

void CameraShake::OnDestroy() {
  if (LiveShake() != this) return;
  LiveShake() = nullptr;
  // The hook is global, so only the live instance may remove it.
  SetBreakHook(nullptr);
}

}  // namespace sb
