// Runs the game: data folder, log file, engine, platform services, the first scene, the frame
// loop with its stop conditions and screenshots, and the summary line every run ends with:
//   frames=N level=L money=M status=playing|waiting|finished|out_of_water events=K
#pragma once

#include <functional>
#include <string>

#include "platform/core/engine.h"
#include "platform/engine/app_options.h"
#include "platform/engine/platform_services.h"

namespace sb {

struct GameHooks {
  // Registers every component type the game's scenes use.
  std::function<void()> registerComponents;
  // After the engine and services exist: opens the store and loads the first scene. False with
  // *error for bad files (the run then exits with status 2).
  std::function<bool(Engine&, const RunContext&, PlatformServices&, std::string* error)> start;
  // Called after every frame (the autopilot, progress lines).
  std::function<void(Engine&)> afterFrame;
  // "level=L money=M status=S events=K" for the summary line.
  std::function<std::string()> summary;
  // Before the engine is destroyed (flush logs, close the store).
  std::function<void()> stop;
};

// Returns the process exit status.
int RunApp(const AppOptions& options, const GameHooks& hooks);

// One run taken a frame at a time, for hosts that own the loop (the browser calls Frame from its
// animation-frame callback). RunApp is Start, Frame until it returns false, then Finish.
class AppRun {
 public:
  AppRun(const AppOptions& options, GameHooks hooks);
  ~AppRun();
  AppRun(const AppRun&) = delete;
  AppRun& operator=(const AppRun&) = delete;

  // Opens the data folder and log, creates the engine and services and starts the game. False
  // when the run cannot go on (the reason is on stderr); Finish then returns the status.
  bool Start();
  // One frame with its screenshots; false once a stop condition is met (or after a failed Start).
  bool Frame();
  // End-of-run checks, teardown and the summary line; returns the process exit status. Once only.
  int Finish();

  // Windowed desktop runs hold Engine::targetFrameRate between frames; the browser paces itself.
  bool paceFrames = true;
  // The simulated clock (1/60 s a frame) with a window, as a headless run has without one. Set
  // before Start.
  bool forceSimulatedClock = false;
  Engine* engine() { return engine_.get(); }
  // The summary line as it would read now ("frames=N level=L money=M status=S events=K"); empty
  // before Start and after Finish.
  std::string Summary() const;
  const RunContext& context() const { return run_; }

 private:
  struct State;
  AppOptions options_;
  GameHooks hooks_;
  RunContext run_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<State> state_;
  int status_ = 0;
  bool started_ = false, finished_ = false;
};

}  // namespace sb
