// Autopilot: a bot that plays the game through the real input path. Each frame it reads the
// scene (where the player's body is, which buttons are shown, the money and price labels) and
// queues pointer events exactly as a finger would: it holds the on-screen joystick at a
// deflection and taps UI buttons by their centre. It never calls an operation of the game.
//
// In the gameplay scene it taps PLAY, follows the level's AutopilotWaypoint route (sorted by
// order), buys the upgrades it can afford while keeping the price of the next buy-zone in hand,
// and on the finish panel taps NEXT LEVEL. An empty tank is answered with the panel's restart
// button; a reload (restart floor, restart) starts the route again. After `levels` finished
// levels, once the next level's start menu shows, it asks the engine to quit. A level still not
// finished after eight minutes of play is restarted with the restart button (and said so).
//
// Milestones (level started, zone bought, upgrade bought, level finished, out of water, done) go
// to `print` one line each, starting "autopilot: ".
//
// The person manner (AutopilotManner::Person, autopilot/person.cpp) plays the gameplay scene the
// way a first-time player would instead of following the route: it knows only what the screen
// shows (breakables, gift boxes, buy-zone pads with their prices, opened ladders, boats and
// bridges, the finish building and the floor in view), reacts after a human delay, steers with
// noise, buys an upgrade only when its button is lit, and never restarts on purpose (an empty
// tank still leaves it the panel's restart button). A seed makes each such player a different
// one and every run of a seed the same run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/input/input.h"

namespace sb {

class UiSystem;
class Joystick;
class Button;
class AutopilotWaypoint;

enum class AutopilotManner { Route, Person };

struct AutopilotOptions {
  int levels = 1;  // finished levels before the run ends; 0 or less: never ends by itself
  AutopilotManner manner = AutopilotManner::Route;
  uint32_t seed = 1;  // the person manner's random choices
  std::function<void(const std::string&)> print;  // default: stdout, flushed
};

class Autopilot : public InputSource {
 public:
  Autopilot(UiSystem& ui, AutopilotOptions options = {});
  ~Autopilot() override;
  Autopilot(const Autopilot&) = delete;
  Autopilot& operator=(const Autopilot&) = delete;

  void Feed(InputSystem& input, int64_t frame) override;

  int levelsFinished() const { return levelsFinished_; }
  bool done() const { return done_; }
  const std::vector<std::string>& milestones() const { return milestones_; }

  // The whole number made of the digits of a label's text ("120$" gives 120); -1 when it has none.
  static int Digits(const std::string& s);

  // Resident memory of this process in bytes (0 where it cannot be read).
  static int64_t ResidentBytes();

 private:
  struct Step {
    Ref<AutopilotWaypoint> waypoint;
    Vector3 position;
    std::string action;
    float radius = 0.6f;
    float seconds = 0;
    Ref<GameObject> target;
    std::string button;
  };

  void Milestone(const std::string& line);
  void NewScene(GameObject* body);
  void Play(InputSystem& input, GameObject* body);
  // Steps of the route; true when the current step is complete.
  bool RunStep(InputSystem& input, GameObject* body, Step& s);
  bool WalkTo(InputSystem& input, GameObject* body, Vector3 to, float radius, float speed = 1);
  void MaybeBuyUpgrade(InputSystem& input);
  void CheckPendingUpgrade();

  // The person manner (person.cpp).
  struct Person;
  struct PersonDeleter {
    void operator()(Person* p) const;
  };
  static Person* NewPerson(Autopilot& owner, uint32_t seed);
  void PersonNewScene();
  void PlayPerson(InputSystem& input, GameObject* body);
  // True once the button `name` has been in view for the person's reaction time (at once in the
  // route manner).
  bool Noticed(const std::string& name);

  void Hold(InputSystem& input, Vector2 deflection);
  void Release(InputSystem& input);
  bool Tap(InputSystem& input, const std::string& name);
  // The live button of that name; within Feed from the buttons shown when it began (nothing
  // changes the interface while the input is fed), elsewhere from the interface as it is.
  Button* FindButton(const std::string& name) const;

  int ZonePrice(GameObject* zone) const;
  int NextZoneReserve() const;

  UiSystem& ui_;
  std::vector<Button*> shownButtons_;  // during Feed: the interface's live buttons
  bool feeding_ = false;
  AutopilotOptions options_;
  InputSystem* input_ = nullptr;
  int64_t frame_ = 0;

  Ref<GameObject> body_;
  int64_t sceneFrame_ = 0;      // the frame the current level scene was first seen
  std::vector<Step> route_;
  size_t step_ = 0;
  double stepStarted_ = 0;      // game time the current step began
  double playStarted_ = 0;      // game time PLAY was tapped in this scene
  double legStarted_ = 0;       // sweep: the current leg
  bool sweepOut_ = true;
  Ref<GameObject> zoneHolder_;  // zone step: the holder that the purchase removes
  bool zoneOnPad_ = false;
  Vector3 lastProgressPos_;
  double lastProgressTime_ = 0;
  double nudgeUntil_ = -1;
  float nudgeSide_ = 1;

  bool started_ = false;         // PLAY tapped in this scene
  bool finishedSeen_ = false;    // the finish panel of this scene was reported
  int64_t finishSeenFrame_ = 0;
  bool outOfWaterSeen_ = false;
  int levelsFinished_ = 0;
  bool done_ = false;
  int64_t nextTapFrame_ = 0;
  int64_t nextShopFrame_ = 0;

  struct PendingUpgrade {
    std::string name;
    std::string priceBefore;
    int64_t checkAt = -1;
  } pending_;

  bool joystickHeld_ = false;
  Ref<Joystick> joystick_;
  Vector2 anchor_;
  Vector2 finger_;

  std::vector<std::string> milestones_;
  std::unique_ptr<Person, PersonDeleter> person_;  // null in the route manner
};

}  // namespace sb
