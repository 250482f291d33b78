/*
 * Plays the game by reading the scene and the interface and queueing pointer events. Feed runs the
 * frame: it takes a snapshot of the shown buttons, spots a new level by its body object, then
 * tests the panels in a fixed order before handing over to Play or PlayPerson. Play works through
 * route_ one step at a time, and RunStep keeps its progress in members because it is called afresh
 * each frame. Walking goes through WalkTo to Hold, which owns pointer 0, while Tap uses pointers
 * from 1 up, so an upgrade can be tapped without letting go of the joystick.
 */
#include "autopilot/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "autopilot/waypoint.h"
#include "flow/money.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "player/buy_zone.h"

namespace sb {
namespace {

// Upgrade buttons the autopilot buys from, most wanted first (a full tank keeps the run going,
// a wider jet breaks more, speed shortens the walk, a longer hose looks the part).
const char* const kUpgrades[] = {"IncreaseTank", "ChangePower", "ChangeSpeed", "ChangeLength"};
constexpr int kTapGapFrames = 6;       // frames between two taps, so the UI reacts to each
constexpr int kShopGapFrames = 20;     // frames between two looks at the upgrade panel
constexpr double kWalkLimit = 25.0;    // seconds a walk may take before the route moves on
constexpr double kStuckAfter = 1.5;    // seconds without progress before a side step
// Seconds a side step lasts. The stuck clock restarts when it begins, so at least 0.9 s of
// straight walking separate two of them.
constexpr double kNudgeFor = 0.6;
constexpr int kSettleFrames = 3;       // frames a new scene gets before the autopilot acts
constexpr int kFinishPanelFrames = 60; // the finish panel is shown this long before NEXT LEVEL
constexpr double kLevelLimit = 480.0;  // game seconds of play after which a level is restarted

}  // namespace

// Non-digits are skipped rather than ending the number, so "1,250$" gives 1250. Starting at -1
// keeps "no digits" apart from a real 0.
int Autopilot::Digits(const std::string& s) {
  long v = -1;
  for (char c : s) {
    if (c < '0' || c > '9') continue;
    v = (v < 0 ? 0 : v * 10) + (c - '0');
    if (v > 1000000000) break;
  }
  return static_cast<int>(v);
}

namespace {

Text* TextOn(GameObject* o) { return o ? o->GetComponent<Text>() : nullptr; }

// Depth first, the root included, so the first match in child order wins. A null root gives null,
// which lets callers pass on the result of a Ref unchecked.
GameObject* FindTagged(GameObject* root, std::string_view tag) {
  if (!root) return nullptr;
  if (root->CompareTag(tag)) return root;
  for (Transform* c : root->transform()->children())
    if (GameObject* g = FindTagged(c->gameObject(), tag)) return g;
  return nullptr;
}

// The buy-zone under `root`, reached from its "Trigger" volume (all null once bought).
BuyZone ZoneUnder(GameObject* root) { return BuyZone::Of(FindTagged(root, "Trigger")); }

// The buy-zone's holder under `root`, or null.
GameObject* ZoneHolder(GameObject* root) {
  Transform* holder = ZoneUnder(root).holder;
  return holder ? holder->gameObject() : nullptr;
}

// Drops the height, so distances and directions are measured on the ground plane.
Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

int LevelNumber() {
  Text* t = TextOn(GameObject::Find("LevelText"));
  return t ? Autopilot::Digits(t->text) : -1;
}

}  // namespace

Autopilot::Autopilot(UiSystem& ui, AutopilotOptions options) : ui_(ui), options_(std::move(options)) {
  // Filled in here because Milestone calls print without testing it.
  if (!options_.print)
    options_.print = [](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    };
  if (options_.manner == AutopilotManner::Person) person_.reset(NewPerson(*this, options_.seed));
  // The input system gets a pointer to this object, so the destructor has to take it back before
  // the object goes.
  ui_.input().AddSource(this);
}

Autopilot::~Autopilot() { ui_.input().RemoveSource(this); }

int64_t Autopilot::ResidentBytes() {
#if defined(__linux__)
  // The second field counts resident pages, not bytes: 25000 pages of 4096 bytes give 102400000.
  std::ifstream statm("/proc/self/statm");
  long long size = 0, resident = 0;
  if (statm >> size >> resident) return resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
#endif
  return 0;
}

void Autopilot::Milestone(const std::string& line) {
  std::string text = "autopilot: " + line;
  milestones_.push_back(text);
  options_.print(text);
}

Button* Autopilot::FindButton(const std::string& name) const {
  for (Button* b : feeding_ ? shownButtons_ : ui_.ActiveButtons())
    if (b->gameObject()->name == name) return b;
  return nullptr;
}

// The price on the zone's label, or -1 without one.
int Autopilot::ZonePrice(GameObject* zone) const {
  Text* label = ZoneUnder(zone).priceLabel();
  return label ? Digits(label->text) : -1;
}

int Autopilot::NextZoneReserve() const {
  // Starts at the current step, so zones the route has already left behind hold no money back.
  for (size_t i = step_; i < route_.size(); ++i) {
    if (route_[i].action != "zone") continue;
    GameObject* zone = route_[i].target.Get();
    if (!zone || !ZoneHolder(zone)) continue;  // already bought
    // A zone without a label prices at -1; unclamped, that would add 1 to the spare money.
    return std::max(0, ZonePrice(zone));
  }
  return 0;
}

void Autopilot::Hold(InputSystem& input, Vector2 deflection) {
  Joystick* live = joystick_.Get();
  // The joystick can vanish or lose its press between calls. Without lifting the finger here,
  // joystickHeld_ would stay true and no new press would ever be made.
  if (joystickHeld_ && (!live || !live->isActiveAndEnabled() || !live->isHeld())) {
    input.Queue(InputEvent::Up(0, finger_));
    joystickHeld_ = false;
  }
  if (!joystickHeld_) {
    Joystick* j = ui_.ActiveJoystick();
    // Nothing is pressed now; as Hold is called again on later frames, the press is simply tried
    // again.
    if (!j || input.PointerBusy(0)) return;
    const std::optional<Vector2> p = ui_.JoystickPressPoint(*j);
    if (!p) return;
    input.Queue(InputEvent::Down(0, *p));
    anchor_ = finger_ = *p;
    joystickHeld_ = true;
    joystick_ = j;
  }
  Joystick* j = joystick_.Get();
  if (!j) return;
  // Full deflection in pixels. With a radius of 100 and a handleRange of 1, a deflection of (0.5,
  // 0) puts the finger 50 pixels to the right of anchor_.
  float reach = j->RadiusPixels() * j->handleRange;
  if (deflection.Magnitude() > 1) deflection = deflection.Normalized();
  Vector2 next = anchor_ + deflection * reach;
  // A steady deflection queues no further events.
  if (next.x != finger_.x || next.y != finger_.y) {
    finger_ = next;
    input.Queue(InputEvent::Move(0, finger_));
  }
}

// May be called every frame: the Up is queued only while the joystick is held.
void Autopilot::Release(InputSystem& input) {
  if (joystickHeld_) input.Queue(InputEvent::Up(0, finger_));
  joystickHeld_ = false;
  joystick_ = nullptr;
}

// True means the press and release were queued, not that the button has acted. Callers repeat the
// call on later frames until the interface changes.
bool Autopilot::Tap(InputSystem& input, const std::string& name) {
  if (frame_ < nextTapFrame_) return false;
  Button* b = FindButton(name);
  if (!b) return false;
  auto* r = b->gameObject()->GetComponent<UIRect>();
  if (!r) return false;
  int pointer = 1;
  while (pointer < InputSystem::kMaxPointers && input.PointerBusy(pointer)) ++pointer;
  if (pointer == InputSystem::kMaxPointers) return false;
  Vector2 p = r->WorldCenter();
  input.Queue(InputEvent::Down(pointer, p));
  input.Queue(InputEvent::Up(pointer, p));
  // One gap for all buttons: after a tap on frame 100 the next is accepted from frame 106.
  nextTapFrame_ = frame_ + kTapGapFrames;
  return true;
}

// Clears what belongs to one level. The finished count, done_ and the milestones span the whole
// run and stay.
void Autopilot::NewScene(GameObject* body) {
  body_ = body;
  sceneFrame_ = frame_;
  route_.clear();
  step_ = 0;
  started_ = false;
  finishedSeen_ = false;
  outOfWaterSeen_ = false;
  pending_ = {};
  zoneHolder_ = nullptr;
  zoneOnPad_ = false;
  std::vector<AutopilotWaypoint*> found;
  Engine::Get().scene().ForEachObject([&](GameObject& o) {
    if (auto* w = o.GetComponent<AutopilotWaypoint>()) found.push_back(w);
  });
  // Stable, so waypoints with equal order keep the sequence in which the scene lists them.
  std::stable_sort(found.begin(), found.end(),
                   [](const AutopilotWaypoint* a, const AutopilotWaypoint* b) { return a->order < b->order; });
  for (AutopilotWaypoint* w : found) {
    Step s;
    s.waypoint = w;
    s.position = w->transform()->position();
    s.action = w->action;
    s.radius = w->radius;
    s.seconds = w->seconds;
    s.target = w->target;
    s.button = w->button;
    route_.push_back(std::move(s));
  }
  // Set again when PLAY is tapped, so time spent in the start menu does not count against the
  // first step.
  stepStarted_ = Engine::Get().time();
  if (person_) PersonNewScene();
}

void Autopilot::Feed(InputSystem& input, int64_t frame) {
  if (!Engine::Exists()) return;
  LogScope scope("Autopilot");
  input_ = &input;
  frame_ = frame;
  ui_.Layout();
  // The buttons are looked up several times a frame; the interface stays as it is until the fed
  // input is routed, after this call.
  shownButtons_ = ui_.ActiveButtons();
  feeding_ = true;
  // Runs on every return path below, so no button pointer outlives the frame it was collected for.
  struct EndFeed {
    Autopilot& a;
    ~EndFeed() {
      a.feeding_ = false;
      a.shownButtons_.clear();
    }
  } endFeed{*this};

  GameObject* body = GameObject::Find("CharacterRG");
  if (!body) {
    // Not a level (the boot scene, or between scenes): nothing to hold.
    if (joystickHeld_) Release(input);
    body_ = nullptr;
    return;
  }
  // A reload brings a new body object, so restarting the same level is noticed as well and the
  // route begins anew.
  if (body != body_.Get()) {
    if (joystickHeld_) Release(input);
    NewScene(body);
  }
  // The scene's components start during its first frame; its labels are right after that.
  if (frame < sceneFrame_ + kSettleFrames) return;
  // Has to come before the panel checks, which return early.
  CheckPendingUpgrade();

  if (FindButton("NextLevel")) {
    Release(input);
    if (!finishedSeen_) {
      finishedSeen_ = true;
      finishSeenFrame_ = frame;
      ++levelsFinished_;
      Milestone("level " + std::to_string(LevelNumber()) + " finished: money " + std::to_string(Money::Amount()) +
                ", frame " + std::to_string(frame) + ", rss " + std::to_string(ResidentBytes() / 1024) + " kB");
    }
    // A panel first seen on frame 1000 is tapped from frame 1060 on, and again after each tap gap
    // while it stays up.
    if (frame >= finishSeenFrame_ + kFinishPanelFrames) Tap(input, "NextLevel");  // a look at it first
    return;
  }
  if (FindButton("ChangeSkinsLevelFirst")) {  // a newly unlocked skin: take it
    if (Noticed("ChangeSkinsLevelFirst")) Tap(input, "ChangeSkinsLevelFirst");
    return;
  }
  if (FindButton("RestartButton tank")) {
    Release(input);
    if (!outOfWaterSeen_) {
      outOfWaterSeen_ = true;
      Milestone("out of water in level " + std::to_string(LevelNumber()) + ", restarting");
    }
    if (Noticed("RestartButton tank")) Tap(input, "RestartButton tank");
    return;
  }
  if (FindButton("PlayButton")) {
    // Tested only at the start menu, so the last finished level has already given way to the next
    // one before the engine is asked to quit.
    if (options_.levels > 0 && levelsFinished_ >= options_.levels) {
      if (!done_) {
        done_ = true;
        Milestone("done: " + std::to_string(levelsFinished_) + " level(s) played, now at LEVEL " +
                  std::to_string(LevelNumber()) + " with money " + std::to_string(Money::Amount()));
        Engine::Get().Quit();
      }
      return;
    }
    if (!Noticed("PlayButton")) return;
    // The tap may be repeated while the menu is still shown; started_ lets only the first one
    // start the clocks and report.
    if (Tap(input, "PlayButton") && !started_) {
      started_ = true;
      stepStarted_ = playStarted_ = Engine::Get().time();
      Milestone("level " + std::to_string(LevelNumber()) + " started");
    }
    return;
  }
  if (!ui_.ActiveJoystick()) {  // finishing, or play has stopped
    Release(input);
    return;
  }
  if (person_)
    PlayPerson(input, body);
  else
    Play(input, body);
}

void Autopilot::Play(InputSystem& input, GameObject* body) {
  const double now = Engine::Get().time();
  if (now - playStarted_ > kLevelLimit) {
    // Something keeps the level from ending (a piece out of reach, the body wedged): say where
    // the body is and start the level again, as a player would with the restart button.
    if (frame_ >= nextTapFrame_) {
      Vector3 p = body->transform()->position();
      char where[96];
      std::snprintf(where, sizeof where, "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
      Milestone("level " + std::to_string(LevelNumber()) + " not finished after " +
                std::to_string(static_cast<int>(kLevelLimit)) + " s at waypoint " + std::to_string(step_) +
                ", body at " + where + "; restarting it");
      Release(input);
      Tap(input, "RestartButton");
      // Gives the level another 480 s whatever the tap does, so the message is not repeated each
      // frame.
      playStarted_ = now;
    }
    return;
  }
  if (step_ >= route_.size()) {
    // Past the last waypoint: head for the finish trigger, if the level has one.
    GameObject* finish = GameObject::FindWithTag("FinishTrigger");
    // WalkTo leaves the joystick held on arrival, so it is released here.
    if (!finish || WalkTo(input, body, finish->transform()->position(), 0.5f)) Release(input);
    return;
  }
  MaybeBuyUpgrade(input);
  Step& s = route_[step_];
  if (RunStep(input, body, s)) {
    ++step_;
    stepStarted_ = Engine::Get().time();
    legStarted_ = stepStarted_;
    sweepOut_ = true;
    zoneHolder_ = nullptr;
    zoneOnPad_ = false;
    // Standing still in a wait or on a pad would otherwise count as being stuck, and the next walk
    // could open with a side step.
    lastProgressTime_ = stepStarted_;
    lastProgressPos_ = body->transform()->position();
  }
}

// True once the body is within `radius` on the ground plane. The joystick stays held, so
// consecutive walk steps run on without a stop.
bool Autopilot::WalkTo(InputSystem& input, GameObject* body, Vector3 to, float radius, float speed) {
  const double now = Engine::Get().time();
  Vector3 p = body->transform()->position();
  Vector3 d = Flat(to) - Flat(p);
  float dist = d.Magnitude();
  if (dist <= radius) return true;
  // Headway means getting more than 0.25 away from the last mark; jitter on the spot does not
  // reset the clock.
  if (Vector3::Distance(Flat(p), Flat(lastProgressPos_)) > 0.25f) {
    lastProgressPos_ = p;
    lastProgressTime_ = now;
  } else if (now - lastProgressTime_ > kStuckAfter && now > nudgeUntil_) {
    // Blocked (a crate, a wall corner): step aside for a moment, the other way each time.
    nudgeUntil_ = now + kNudgeFor;
    nudgeSide_ = -nudgeSide_;
    lastProgressTime_ = now;
  }
  Vector3 dir = d / dist;
  // The quarter turn of dir does most of the work: for dir (1, 0, 0) and side 1 the result is
  // about (0.29, 0, 0.96).
  if (now < nudgeUntil_) dir = (dir * 0.3f + Vector3{-dir.z, 0, dir.x} * nudgeSide_).Normalized();
  // Slows down over the last 0.8 units: at 0.4 the push is half, and below 0.28 it stays at 0.35
  // so the body still arrives.
  float amount = speed * std::clamp(dist / 0.8f, 0.35f, 1.0f);
  Vector3 f = body->transform()->forward(), r = body->transform()->right();
  // The stick works along the body's own right and forward, so the world direction is projected
  // onto them.
  Hold(input, Vector2{Vector3::Dot(dir, r), Vector3::Dot(dir, f)} * amount);
  return false;
}

// True means the route may go on, which includes giving up on a step whose time has run out.
bool Autopilot::RunStep(InputSystem& input, GameObject* body, Step& s) {
  const double now = Engine::Get().time();
  const double elapsed = now - stepStarted_;
  if (s.action == "wait") {
    Release(input);
    return elapsed >= s.seconds;
  }
  if (s.action == "tap") {
    Release(input);
    // Gives up after two seconds, so a button that never shows cannot hold the route.
    return Tap(input, s.button) || elapsed > 2.0;
  }
  if (s.action == "zone") {
    // Once the body has reached the pad, a null holder means bought rather than not yet looked up,
    // so the search is skipped.
    if (!zoneHolder_.Get() && !zoneOnPad_) {
      GameObject* holder = ZoneHolder(s.target.Get());
      if (!holder) return true;  // bought already (a reload keeps nothing, but be safe)
      zoneHolder_ = holder;
    }
    // The holder's disappearance is the sign of the purchase; the tag found below only names in
    // the message what was opened.
    if (!zoneHolder_.IsAlive()) {
      GameObject* t = s.target.Get();
      GameObject* opened = t ? FindTagged(t, "Ladder") : nullptr;
      if (!opened && t) opened = FindTagged(t, "Boat");
      if (!opened && t) opened = FindTagged(t, "Bridge");
      Milestone("zone bought: " + (opened ? opened->tag : std::string("zone")) + ", money " +
                std::to_string(Money::Amount()) + ", frame " + std::to_string(frame_));
      return true;
    }
    // Latched on arrival: a body pushed off the pad's middle does not start walking again.
    if (!zoneOnPad_) {
      if (WalkTo(input, body, s.position, s.radius)) zoneOnPad_ = true;
      return false;
    }
    Release(input);  // standing still on the pad runs the fill
    // The time includes the walk to the pad. With seconds at 0 the step waits until the zone is
    // bought.
    if (s.seconds > 0 && elapsed > s.seconds) {
      Milestone("zone not bought in time (money " + std::to_string(Money::Amount()) + "), going on");
      return true;
    }
    return false;
  }
  if (s.action == "climb") {
    // Pushes straight ahead until the height is reached, then walks the rest: for a waypoint at
    // height 4 that is from 3.95 on. The time limit covers only the climb.
    if (body->transform()->position().y >= s.position.y - 0.05f) return WalkTo(input, body, s.position, s.radius);
    Hold(input, {0, 1});
    return s.seconds > 0 && elapsed > s.seconds;
  }
  if (s.action == "sweep") {
    GameObject* other = s.target.Get();
    // With seconds at 0 the sweep lasts as long as its target exists.
    if (!other || (s.seconds > 0 && elapsed > s.seconds)) return true;
    Vector3 to = sweepOut_ ? other->transform()->position() : s.position;
    // A leg also turns round after 8 seconds, so an end that cannot be reached does not stop the
    // sweep.
    if (WalkTo(input, body, to, s.radius) || now - legStarted_ > 8.0) {
      sweepOut_ = !sweepOut_;
      legStarted_ = now;
    }
    return false;
  }
  // "walk", and anything unknown.
  if (WalkTo(input, body, s.position, s.radius)) return true;
  const double limit = s.seconds > 0 ? s.seconds : kWalkLimit;
  if (elapsed > limit) {
    Milestone("waypoint " + std::to_string(step_) + " not reached in " + std::to_string(static_cast<int>(limit)) +
              " s, going on");
    return true;
  }
  return false;
}

void Autopilot::MaybeBuyUpgrade(InputSystem& input) {
  if (frame_ < nextShopFrame_ || !pending_.name.empty()) return;
  nextShopFrame_ = frame_ + kShopGapFrames;
  // With 300 in hand and the next zone at 250, 50 is spare: an upgrade at 50 is bought, one at 60
  // is not.
  const int spare = Money::Amount() - NextZoneReserve();
  Button* best = nullptr;
  int bestPrice = 0;
  for (const char* name : kUpgrades) {
    Button* b = FindButton(name);
    if (!b || !b->IsInteractable()) continue;
    Transform* priceObj = nullptr;
    for (Transform* c : b->transform()->children())
      if (c->gameObject()->name == "Price") priceObj = c;
    Text* label = priceObj ? priceObj->gameObject()->GetComponent<Text>() : nullptr;
    if (!label || label->text == "MAX") continue;
    const int price = Digits(label->text);
    if (price < 0 || price > spare) continue;
    if (!best || price < bestPrice) {  // cheapest first; ties keep the list's order
      best = b;
      bestPrice = price;
    }
  }
  if (!best) return;
  std::string name = best->gameObject()->name;
  Transform* priceObj = nullptr;
  for (Transform* c : best->transform()->children())
    if (c->gameObject()->name == "Price") priceObj = c;
  // The label exists here, since `best` was accepted only after the same lookup found one.
  std::string before = priceObj ? priceObj->gameObject()->GetComponent<Text>()->text : "";
  // The tap takes effect after Feed, so the result is looked at three frames later.
  if (Tap(input, name)) pending_ = {name, before, frame_ + 3};
}

void Autopilot::CheckPendingUpgrade() {
  if (pending_.name.empty() || frame_ < pending_.checkAt) return;
  Button* b = FindButton(pending_.name);
  std::string now;
  if (b)
    for (Transform* c : b->transform()->children())
      if (c->gameObject()->name == "Price") now = c->gameObject()->GetComponent<Text>()->text;
  // A changed price is the proof of purchase. If the button is gone there is nothing to compare,
  // and nothing is reported.
  if (b && now != pending_.priceBefore)
    Milestone("upgrade bought: " + pending_.name + " (" + pending_.priceBefore + "), money " + std::to_string(Money::Amount()) +
              ", frame " + std::to_string(frame_));
  // Cleared in either case, so an upgrade whose tap had no effect can be tried again.
  pending_ = {};
}

}  // namespace sb
