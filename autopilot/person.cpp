// The person manner of the autopilot: a first-time player. See autopilot.h for what it may know.
//
// Each decision looks at the screen as it is at that moment and chooses where to go: a gift box
// close by, the nearest breakable it can walk to, a buy-zone pad in view (stood on until bought,
// with upgrades put off while its price is more than the money), an opened ladder, boat or bridge
// ahead, the finish building, the finish trigger, or else onward (screen-up) along the floor it
// sees. "Can walk to" means: the target stands at about the body's height and the floor is there
// all along the straight line to it (rays down onto the level's solid colliders, what the picture
// shows as floor). The joystick follows each decision only after a reaction delay, drifts by a
// slowly wandering angle, and steps aside when the body makes no headway.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <random>
#include <cstdio>

#include "autopilot/autopilot.h"
#include "flow/money.h"
#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "player/buy_zone.h"

namespace sb {
namespace {

constexpr double kDecisionMin = 0.12, kDecisionMax = 0.30;  // seconds between two looks
constexpr double kReactionMin = 0.18, kReactionMax = 0.38;  // look to thumb
constexpr double kNoticeMin = 0.6, kNoticeMax = 1.6;        // a new button to a tap on it
constexpr double kGlanceMin = 0.8, kGlanceMax = 2.2;        // between two looks at the panel
constexpr float kNoiseSigma = 0.45f;   // radians per square-root second
constexpr float kNoiseReturn = 1.0f;   // per second: how fast the drift comes back to zero
constexpr float kViewDistance = 60.0f; // the camera draws this far
constexpr float kSameFloor = 0.7f;     // floor lower than this under the body is a drop
constexpr float kProbeStep = 0.8f;
constexpr double kGiveUpOn = 7.0;      // seconds on one breakable before looking elsewhere
constexpr double kIgnoreFor = 20.0;
constexpr double kStuckAfter = 1.0;
constexpr double kSideStepFor = 0.7;
constexpr double kWaitOnPad = 8.0;     // standing on a pad it cannot pay before looking back
constexpr double kLookBackFor = 5.0;
constexpr double kStepOffFor = 0.8;    // straight on after leaving the boat or the ladder

// Upgrade buttons and how much a first-timer is drawn to each.
struct Want {
  const char* button;
  float weight;
};
constexpr Want kWants[] = {{"IncreaseTank", 3}, {"ChangePower", 2}, {"ChangeSpeed", 2}, {"ChangeLength", 1},
                           {"ChangeAngle", 1}};

Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

GameObject* Child(GameObject* o, int i) {
  if (!o) return nullptr;
  Transform* c = o->transform()->GetChild(i);
  return c ? c->gameObject() : nullptr;
}

// The price on the label of the buy-zone whose trigger volume is `trigger`, or -1 without one.
int ZonePriceOf(GameObject* trigger) {
  Text* label = BuyZone::Of(trigger).priceLabel();
  return label ? Autopilot::Digits(label->text) : -1;
}

// True when the zone that `target` belongs to holds no live trigger any more: the zone was
// bought and the target opened (false for a target outside any zone group).
bool Opened(GameObject* target) {
  const BuyZone zone = BuyZone::OfTarget(target);
  return zone.group && !zone.trigger;
}

}  // namespace

struct Autopilot::Person {
  enum class Goal { None, Gift, Breakable, Zone, Opened, Finish, FinishTrigger, Onward, LookBack };
  static constexpr const char* kGoalNames[] = {"nothing",  "a gift",         "a breakable", "a buy-zone", "the way on",
                                               "the finish", "the finish line", "onward",      "a look back"};

  Autopilot& ap;
  std::mt19937 rng;

  // Thumb: what it will do once the reaction delay has passed.
  struct Pending {
    double at;
    bool release;
    Vector2 deflection;
  };
  std::deque<Pending> pending;
  Pending applied{};
  double nextDecision = 0;
  double lastNoiseTime = 0;
  float drift = 0;   // radians
  float effort = 1;  // how far the thumb pushes
  double lastThink = 0;
  Vector3 lastPos;
  Vector3 velocity;  // on the ground plane, smoothed
  float speed = 0;
  Vector3 feet;      // the body's position on the floor under it
  double airborneSince = -1;
  double wayEnded = -100;  // when the body last rode the boat or climbed
  float rideZ = std::numeric_limits<float>::quiet_NaN();  // where the boat set off
  bool airborne = false;

  Goal goal = Goal::None;
  Ref<GameObject> target;
  double goalSince = 0;
  std::map<uint64_t, double> ignoredUntil;  // breakables given up on
  std::vector<uint64_t> passed;           // opened ways already used
  std::map<uint64_t, int> remembered;     // buy-zones seen and not yet bought: their prices
  double lookBackUntil = -1;
  double padSince = -1;
  int padMoney = -1;

  Vector3 progressPos;
  double progressTime = 0;
  double sideUntil = -1;
  float side = 1;

  std::map<std::string, double> seenSince;  // buttons: when first seen (and still shown)
  std::map<std::string, double> noticeAfter;
  double nextGlance = 0;

  Person(Autopilot& owner, uint32_t seed) : ap(owner), rng(seed) {}

  double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
  float Gauss() { return std::normal_distribution<float>(0.0f, 1.0f)(rng); }

  void NewScene() {
    pending.clear();
    goal = Goal::None;
    target = nullptr;
    ignoredUntil.clear();
    passed.clear();
    remembered.clear();
    lineUp = true;
    wayEnded = -100;
    lookBackUntil = -1;
    padSince = -1;
    seenSince.clear();
    noticeAfter.clear();
    const double now = Engine::Get().time();
    nextDecision = now;
    progressTime = now;
    nextGlance = now + Uniform(kGlanceMin, kGlanceMax);
  }

  // ---- what the screen shows ------------------------------------------------------------------

  static bool InView(Vector3 world) {
    Camera* cam = Camera::main();
    if (!cam) return false;
    const Vector3 s = cam->WorldToScreenPoint(world);
    return s.z > 0 && s.z < kViewDistance && s.x >= 0 && s.y >= 0 && s.x <= Screen::width() &&
           s.y <= Screen::height();
  }

  // The height of the floor under (x, z), looked for from a little above `from`'s height; false
  // where the picture shows no floor there (water, a gap, the void).
  static bool FloorAt(Vector3 from, Vector3 at, float* height) {
    RaycastHit hit;
    const Vector3 origin{at.x, from.y + 1.5f, at.z};
    if (!Physics::Raycast(origin, Vector3{0, -1, 0}, 1.5f + kSameFloor + 0.5f, kAllLayers, &hit)) return false;
    *height = hit.point.y;
    return hit.point.y > from.y - kSameFloor;
  }

  // The target can be walked to: it stands at about the body's height and there is floor all
  // along the straight line (the last metre is the target itself).
  static bool Reachable(Vector3 body, Vector3 to, float above = 2.5f) {
    if (to.y < body.y - kSameFloor - 0.5f || to.y > body.y + above) return false;
    const Vector3 d = Flat(to) - Flat(body);
    const float length = d.Magnitude();
    if (length < 1.2f) return true;
    const Vector3 dir = d / length;
    for (float t = 0.7f; t < length - 1.0f; t += kProbeStep) {
      float h;
      if (!FloorAt(body, body + dir * t, &h)) return false;
    }
    return true;
  }

  Vector3 ScreenUp() const {
    Camera* cam = Camera::main();
    Vector3 f = cam ? Flat(cam->transform()->forward()) : Vector3{1, 0, 0};
    return f.Magnitude() > 0.001f ? f.Normalized() : Vector3{1, 0, 0};
  }

  bool Climbing(GameObject* body) const {
    Animator* anim = Child(body, 0) ? Child(body, 0)->GetComponent<Animator>() : nullptr;
    return anim && anim->GetBool("Climb");
  }

  // Riding the boat: a boat sits under the body.
  bool Riding(GameObject* body) const {
    for (GameObject* boat : GameObject::FindGameObjectsWithTag("Boat"))
      if (boat->transform()->IsChildOf(body->transform())) return true;
    return false;
  }

  bool Passed(GameObject* o) const { return std::find(passed.begin(), passed.end(), o->InstanceId()) != passed.end(); }

  // ---- choosing where to go -------------------------------------------------------------------

  // Where to head for on an opened bridge, from what it looks like: first in front of its near
  // end on its middle line, then straight over to the far side.
  bool lineUp = true;
  Vector3 AcrossTheBridge(GameObject* bridge, Vector3 from) {
    Bounds b;
    MeshRenderer* look = bridge->GetComponent<MeshRenderer>();
    if (!look || !look->GetWorldBounds(&b)) return bridge->transform()->position();
    const Vector3 up = ScreenUp();
    const Vector3 middle = Flat(b.center);
    const float half = std::fabs(b.extents.x * up.x) + std::fabs(b.extents.z * up.z);
    const Vector3 nearEnd = middle - up * (half + 1.0f), farEnd = middle + up * (half + 1.5f);
    if (Vector3::Dot(Flat(from) - nearEnd, up) > 0.0f) lineUp = false;  // already on it
    Vector3 to = lineUp ? nearEnd : farEnd;
    to.y = b.Max().y;
    return to;
  }

  struct Choice {
    Goal goal = Goal::None;
    GameObject* object = nullptr;
    Vector3 to;
    bool stand = false;  // stand still there (a buy-zone's fill)
  };

  GameObject* NearestReachable(const std::vector<GameObject*>& objects, Vector3 body, double now, bool ahead) {
    GameObject* best = nullptr;
    float bestCost = 0;
    const Vector3 up = ScreenUp();
    for (GameObject* o : objects) {
      if (!o->activeInHierarchy()) continue;
      auto ignored = ignoredUntil.find(o->InstanceId());
      if (ignored != ignoredUntil.end() && ignored->second > now) continue;
      const Vector3 p = o->transform()->position();
      if (!InView(p) || !Reachable(body, p)) continue;
      const float behind = std::max(0.0f, -Vector3::Dot(Flat(p) - Flat(body), up));
      if (ahead && behind > 1.5f) continue;
      const float cost = Vector3::Distance(Flat(p), Flat(body)) + 0.6f * behind;
      if (!best || cost < bestCost) {
        best = o;
        bestCost = cost;
      }
    }
    return best;
  }

  Choice Decide(GameObject* body, double now) {
    const Vector3 p = feet;
    const Vector3 up = ScreenUp();
    Choice c;
    // On the ladder, on the boat, and for a moment after stepping off either: straight on.
    if (Climbing(body) || Riding(body)) wayEnded = now;
    if (now - wayEnded < kStepOffFor) {
      c.goal = Goal::Onward;
      c.to = p + up * 4.0f;
      return c;
    }
    if (now < lookBackUntil) {
      c.goal = Goal::LookBack;
      c.to = p - up * 4.0f;
      return c;
    }
    // Keep a breakable or a gift in sight until it is gone or the person tires of it.
    if ((goal == Goal::Breakable || goal == Goal::Gift) && target.Get() && target->activeInHierarchy()) {
      if (now - goalSince < kGiveUpOn) {
        c.goal = goal;
        c.object = target.Get();
        c.to = target->transform()->position();
        return c;
      }
      ignoredUntil[target->InstanceId()] = now + kIgnoreFor;
    }
    if (GameObject* gift = NearestReachable(GameObject::FindGameObjectsWithTag("GiftBox"), p, now, true)) {
      if (Vector3::Distance(Flat(gift->transform()->position()), Flat(p)) < 7.0f) {
        c.goal = Goal::Gift;
        c.object = gift;
        c.to = gift->transform()->position();
        return c;
      }
    }
    if (GameObject* b = NearestReachable(GameObject::FindGameObjectsWithTag("Breakable"), p, now, false)) {
      c.goal = Goal::Breakable;
      c.object = b;
      c.to = b->transform()->position();
      return c;
    }
    if (GameObject* zone = NearestReachable(GameObject::FindGameObjectsWithTag("Trigger"), p, now, false)) {
      c.goal = Goal::Zone;
      c.object = zone;
      c.to = zone->transform()->position();
      c.stand = true;
      return c;
    }
    // An opened way on: the ladder to climb, the boat to board, the bridge to cross.
    for (const char* tag : {"Ladder", "Boat", "Bridge"})
      for (GameObject* o : GameObject::FindGameObjectsWithTag(tag)) {
        if (!o->activeInHierarchy() || Passed(o) || !Opened(o)) continue;
        const Vector3 q = o->transform()->position();
        if (!InView(q) || Vector3::Dot(Flat(q) - Flat(p), up) < -1.0f) continue;
        if (q.y > p.y + 4.0f || q.y < p.y - 3.0f) continue;
        c.goal = Goal::Opened;
        c.object = o;
        c.to = q;
        if (o->CompareTag("Bridge")) c.to = AcrossTheBridge(o, p);
        return c;
      }
    if (GameObject* finish = GameObject::FindWithTag("FinishObject")) {
      std::vector<GameObject*> pieces;
      if (GameObject* container = Child(finish, 1))
        for (Transform* t : container->transform()->children()) pieces.push_back(t->gameObject());
      if (GameObject* piece = NearestReachable(pieces, p, now, false)) {
        c.goal = Goal::Finish;
        c.object = piece;
        c.to = piece->transform()->position();
        return c;
      }
    }
    if (GameObject* end = GameObject::FindWithTag("FinishTrigger")) {
      const Vector3 q = end->transform()->position();
      if (InView(q) && Reachable(p, q)) {
        c.goal = Goal::FinishTrigger;
        c.object = end;
        c.to = q;
        return c;
      }
    }
    c.goal = Goal::Onward;
    c.to = p + up * 4.0f;
    return c;
  }

  // Well inside a buy-zone's trigger volume: on the pad, as the ring on the floor shows it. Loose
  // fragments or a bump on the pad can keep the body from its middle; the fill runs anywhere on it.
  static bool OnThePad(GameObject* trigger, Vector3 body) {
    const Collider* c = trigger ? trigger->GetComponent<Collider>() : nullptr;
    if (!c || !c->HasShape()) return false;
    const Bounds b = c->bounds();
    return std::fabs(body.x - b.center.x) < b.extents.x - 0.45f && std::fabs(body.z - b.center.z) < b.extents.z - 0.45f;
  }

  // ---- steering -------------------------------------------------------------------------------

  // The direction to walk toward `to`, kept on the floor: a way with floor ahead is looked for
  // left and right of the straight one, and a near edge pushes away from it.
  Vector3 OnTheFloor(Vector3 body, Vector3 dir, float reach) const {
    float h;
    const float turns[] = {0, 0.3f, -0.3f, 0.6f, -0.6f, 0.9f, -0.9f, 1.2f, -1.2f, 1.6f, -1.6f};
    for (float a : turns) {
      const Vector3 d{dir.x * std::cos(a) - dir.z * std::sin(a), 0, dir.x * std::sin(a) + dir.z * std::cos(a)};
      bool floor = true;
      for (float t = 0.7f; t <= reach + 0.01f && floor; t += 0.7f) floor = FloorAt(body, body + d * t, &h);
      if (!floor) continue;
      Vector3 out = d;
      const Vector3 left{-d.z, 0, d.x};
      if (!FloorAt(body, body + d * 0.8f + left * 1.0f, &h)) out = out - left * 0.5f;
      if (!FloorAt(body, body + d * 0.8f - left * 1.0f, &h)) out = out + left * 0.5f;
      return out.Normalized();
    }
    return Vector3{};  // nowhere to go but back
  }

  // The floor under the body: the highest floor found around it, outside its own collider, no
  // higher than a step above its feet. False over the void.
  static bool FloorUnder(Vector3 body, float* height) {
    bool found = false;
    for (Vector3 d : {Vector3{0.45f, 0, 0}, Vector3{-0.45f, 0, 0}, Vector3{0, 0, 0.45f}, Vector3{0, 0, -0.45f}}) {
      RaycastHit hit;
      const Vector3 origin{body.x + d.x, body.y + 0.6f, body.z + d.z};
      if (!Physics::Raycast(origin, Vector3{0, -1, 0}, 30.0f, kAllLayers, &hit)) continue;
      if (!found || hit.point.y > *height) *height = hit.point.y;
      found = true;
    }
    return found;
  }

  // The joystick deflection that moves the body along dir: the movement controller turns the
  // stick into motion along the body's own right and forward (screen right and up).
  static Vector2 ToStick(GameObject* body, Vector3 dir) {
    const Vector3 right = Flat(body->transform()->right()), forward = Flat(body->transform()->forward());
    return {Vector3::Dot(dir, right), Vector3::Dot(dir, forward)};
  }

  void Think(GameObject* body, double now) {
    const Vector3 p = body->transform()->position();
    // Where the feet stand: heights of floors ahead are compared with this one.
    float under = p.y;
    const bool overVoid = !FloorUnder(p, &under);
    airborne = overVoid || p.y - under > 0.6f;
    if (!airborne) airborneSince = -1;
    else if (airborneSince < 0) airborneSince = now;
    feet = overVoid ? p : Vector3{p.x, under, p.z};
    // How fast the body goes: how far ahead the floor must be seen to stop in time.
    if (now > lastThink) {
      velocity = velocity * 0.5f + (Flat(p) - Flat(lastPos)) * (0.5f / float(now - lastThink));
      speed = velocity.Magnitude();
    }
    lastThink = now;
    lastPos = p;
    // The thumb's drift wanders and comes back (a mean-reverting random walk).
    const float dt = static_cast<float>(std::max(0.0, now - lastNoiseTime));
    lastNoiseTime = now;
    drift += -drift * kNoiseReturn * dt + kNoiseSigma * std::sqrt(dt) * Gauss();
    drift = std::clamp(drift, -0.8f, 0.8f);
    effort = std::clamp(effort + 0.1f * Gauss(), 0.75f, 1.0f);

    Choice c = Decide(body, now);
    if (c.goal != goal || c.object != target.Get()) {
      char line[160];
      std::snprintf(line, sizeof line, "autopilot person: at (%.1f, %.1f, %.1f) with money %d heads for %s", p.x, p.y,
                    p.z, Money::Amount(), c.object ? c.object->name.c_str() : kGoalNames[static_cast<int>(c.goal)]);
      Log::Line(line);
    }
    if (c.goal != goal || c.object != target.Get()) {
      goal = c.goal;
      target = c.object;
      goalSince = now;
      padSince = -1;
    }
    const double reaction = Uniform(kReactionMin, kReactionMax);
    const float dist = Vector3::Distance(Flat(c.to), Flat(p));

    if (c.stand && (dist < 0.6f || OnThePad(c.object, p))) {
      // On the pad: hands off the screen so the fill runs. A pad it cannot pay for is waited on
      // a while (fragments still land), then it looks back for what it missed.
      if (padSince < 0) {
        padSince = now;
        padMoney = Money::Amount();
      }
      if (Money::Amount() != padMoney) {
        padSince = now;
        padMoney = Money::Amount();
      }
      if (Money::Amount() <= ZonePriceOf(c.object) && now - padSince > kWaitOnPad) {
        lookBackUntil = now + kLookBackFor;
        padSince = -1;
      }
      pending.push_back({now + reaction, true, {}});
      return;
    }
    if (c.goal == Goal::Opened && c.object->CompareTag("Bridge")) {
      if (lineUp && dist < 0.5f) lineUp = false;                          // in front of it: now over
      else if (!lineUp && dist < 1.2f) passed.push_back(c.object->InstanceId());  // over it
    } else if (c.goal == Goal::Opened && dist < 1.2f) {
      passed.push_back(c.object->InstanceId());
    }

    Vector3 dir = Flat(c.to) - Flat(p);
    dir = dir.Magnitude() > 0.001f ? dir.Normalized() : ScreenUp();
    const bool climbing = Climbing(body), riding = Riding(body);
    // In the air (over the ladder's top, off a step): the thumb stays where it is.
    // A moment in the air (off the ladder's top, a bump): the thumb stays where it is. Held up
    // for longer, the body is carried; the person steers by the floor under it again.
    const bool steppingOff = now - wayEnded < kStepOffFor;
    if (!climbing && !riding && airborne && now - airborneSince < 0.6) return;
    if (riding) {
      if (rideZ != rideZ) rideZ = p.z;
      // Straight across, at the line the boat set off on.
      dir = (ScreenUp() * 4.0f + Vector3{0, 0, (rideZ - p.z)}).Normalized();
    } else {
      rideZ = std::numeric_limits<float>::quiet_NaN();
    }

    // No headway for a while: a step to one side.
    if (Vector3::Distance(Flat(p), Flat(progressPos)) > 0.3f) {
      progressPos = p;
      progressTime = now;
    } else if (now - progressTime > kStuckAfter && now > sideUntil) {
      sideUntil = now + kSideStepFor;
      side = Uniform(0, 1) < 0.5 ? -1.0f : 1.0f;
      progressTime = now;
    }
    // On a boat, a ladder or a narrow way (no floor a little to one side) the thumb is held
    // steady; elsewhere it wanders.
    float h;
    const Vector3 left{-dir.z, 0, dir.x};
    const bool narrow = !FloorAt(feet, feet + left * 1.3f, &h) || !FloorAt(feet, feet - left * 1.3f, &h);
    const bool steady = climbing || riding || narrow;
    if (now < sideUntil && !steady) dir = (dir * 0.2f + left * side).Normalized();
    if (narrow && !climbing && !riding) {
      // On a narrow way (a bridge): slowly along it, toward the middle of the floor seen across.
      const Vector3 up = ScreenUp(), across{-up.z, 0, up.x};
      // Judged where the body will be when the thumb acts, as a person leads a moving target.
      const Vector3 ahead = feet + velocity * static_cast<float>(kReactionMax);
      auto edge = [&](float sign) {
        float reach = 0;
        while (reach < 3.0f && FloorAt(feet, ahead + across * (sign * (reach + 0.2f)), &h)) reach += 0.2f;
        return reach;
      };
      const float offCentre = 0.5f * (edge(1) - edge(-1));  // how far the middle lies across
      dir = (up + across * std::clamp(0.3f * offCentre, -0.3f, 0.3f)).Normalized();
    }
    const float a = drift * (steady ? 0.15f : 1.0f);
    Vector3 steered{dir.x * std::cos(a) - dir.z * std::sin(a), 0, dir.x * std::sin(a) + dir.z * std::cos(a)};

    // The person keeps to the floor it sees, except onto an opened way (boat) or while on one.
    const bool ontoBoat = c.goal == Goal::Opened && c.object && c.object->CompareTag("Boat");
    if (!ontoBoat && !climbing && !riding && !steppingOff && !narrow) steered = OnTheFloor(feet, steered, std::max(2.1f, speed * 0.9f));
    if (steered.Magnitude() < 0.5f) {  // an edge all round ahead: stop and look again
      pending.push_back({now + reaction, true, {}});
      return;
    }
    // Slow near a drop: on a narrow way and on the way onto a bridge.
    const bool toBridge = c.goal == Goal::Opened && c.object->CompareTag("Bridge");
    const float push = effort * std::clamp(dist / 1.2f, 0.45f, 1.0f) * (narrow ? 0.35f : toBridge ? 0.5f : 1.0f);
    pending.push_back({now + reaction, false, ToStick(body, steered) * push});
  }

  // ---- the upgrade panel ----------------------------------------------------------------------

  // Money the person keeps for a buy-zone: the price of the dearest one in view that can be walked
  // to, or of one seen earlier and not yet bought (people remember the number on the pad they
  // are working toward).
  int Reserve() {
    const Vector3 p = feet;
    int reserve = 0;
    std::map<uint64_t, int> stillThere;
    for (GameObject* zone : GameObject::FindGameObjectsWithTag("Trigger")) {
      const Vector3 q = zone->transform()->position();
      const int price = ZonePriceOf(zone);
      if (InView(q) && Reachable(p, q)) {
        reserve = std::max(reserve, price);
        remembered[zone->InstanceId()] = price;
      }
      if (auto it = remembered.find(zone->InstanceId()); it != remembered.end()) stillThere.insert(*it);
    }
    remembered = std::move(stillThere);
    for (auto& [id, price] : remembered) reserve = std::max(reserve, price);
    return reserve;
  }

  static std::string PriceText(Button* b) {
    for (Transform* c : b->transform()->children())
      if (c->gameObject()->name == "Price")
        if (Text* t = c->gameObject()->GetComponent<Text>()) return t->text;
    return "";
  }
  static int PriceOn(Button* b) { return Autopilot::Digits(PriceText(b)); }

  bool LowWater() const {
    GameObject* warning = GameObject::Find("Warning");
    return warning && warning->activeInHierarchy();
  }

  // What the WATER gauge shows (1 when there is none to see).
  static float Water() {
    GameObject* gauge = GameObject::Find("TankGauge");
    Transform* bar = gauge ? gauge->transform()->Find("Tank") : nullptr;
    Image* fill = bar ? bar->gameObject()->GetComponent<Image>() : nullptr;
    return fill ? fill->fillAmount() : 1.0f;
  }

  void Shop(InputSystem& input, double now) {
    if (now < nextGlance || !ap.pending_.name.empty()) return;
    nextGlance = now + Uniform(kGlanceMin, kGlanceMax);
    // A gauge nearly empty makes water the only thing worth buying, with the money kept for a
    // buy-zone too.
    const bool low = LowWater() || Water() < 0.12f;
    const int spare = Money::Amount() - (low ? 0 : Reserve());
    std::vector<std::pair<std::string, float>> lit;
    float total = 0;
    for (const Want& w : kWants) {
      Button* b = ap.FindButton(w.button);
      if (!b || !b->IsInteractable() || !Noticed(w.button)) continue;
      if (PriceOn(b) >= spare) continue;
      if (low && std::string(w.button) != "IncreaseTank") continue;
      const float weight = w.weight * (low ? 3.0f : 1.0f);
      lit.emplace_back(w.button, weight);
      total += weight;
    }
    if (lit.empty()) return;
    double pick = Uniform(0, total);
    std::string name = lit.back().first;
    for (auto& [n, weight] : lit) {
      if (pick < weight) {
        name = n;
        break;
      }
      pick -= weight;
    }
    const std::string before = PriceText(ap.FindButton(name));
    if (ap.Tap(input, name)) ap.pending_ = {name, before, ap.frame_ + 3};
  }

  bool Noticed(const std::string& name) {
    const double now = Engine::Get().time();
    Button* b = ap.FindButton(name);
    if (!b || !b->IsInteractable()) {
      seenSince.erase(name);
      return false;
    }
    auto [it, fresh] = seenSince.emplace(name, now);
    if (fresh) noticeAfter[name] = Uniform(kNoticeMin, kNoticeMax);
    return now - it->second >= noticeAfter[name];
  }

  void Play(InputSystem& input, GameObject* body) {
    const double now = Engine::Get().time();
    Shop(input, now);
    if (now >= nextDecision) {
      Think(body, now);
      nextDecision = now + Uniform(kDecisionMin, kDecisionMax);
    }
    // The thumb does what was decided a reaction time ago.
    bool due = false;
    while (!pending.empty() && pending.front().at <= now) {
      applied = pending.front();
      due = true;
      pending.pop_front();
    }
    if (!due) return;
    if (applied.release)
      ap.Release(input);
    else
      ap.Hold(input, applied.deflection);
  }
};

void Autopilot::PersonDeleter::operator()(Person* p) const { delete p; }

Autopilot::Person* Autopilot::NewPerson(Autopilot& owner, uint32_t seed) { return new Person(owner, seed); }

void Autopilot::PersonNewScene() { person_->NewScene(); }

void Autopilot::PlayPerson(InputSystem& input, GameObject* body) { person_->Play(input, body); }

bool Autopilot::Noticed(const std::string& name) { return !person_ || person_->Noticed(name); }

}  // namespace sb
