// The game loop. One thread; each frame:
//   1. advance the clock (simulated: exactly frameTime; real: the wall clock, capped)
//   2. systems' BeginFrame (input)
//   3. Start of new components
//   4. zero or more fixed steps of 0.02 s, each: FixedUpdate of all, systems' FixedStep
//      (physics simulation, then contact callbacks), then sequences waiting for the fixed step
//   5. Update of all, then sequences waiting a frame, seconds or an operation, then due
//      repeating calls, then tweens
//   6. LateUpdate of all
//   7. systems' Render (and visibility callbacks)
//   8. end of frame: deferred destroys, then a requested scene change
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/scene.h"

namespace sb {

class Scheduler;
class TweenManager;

// Completion flag of an asynchronous operation (a scene load); sequences can co_await it.
struct AsyncOperation {
  bool isDone = false;
  float progress = 0;
  // A refused operation (a scene file with errors) is known when it is returned: failed is set,
  // error says why in one line, and it never becomes done, so check failed before waiting.
  bool failed = false;
  std::string error;
};

// A platform service driven by the loop (physics, input, renderer ...). Hooks run in the order
// the systems were added.
class EngineSystem {
 public:
  // A system that goes while the engine lives leaves its list, so the engine never calls into it.
  virtual ~EngineSystem();
  virtual void BeginFrame() {}
  virtual void FixedStep(float /*dt*/) {}
  virtual void Render() {}
  virtual void EndFrame() {}
  // Before the old scene's objects are destroyed / after the new scene is active.
  virtual void SceneUnloading(Scene& /*old*/) {}
  virtual void SceneLoaded(Scene& /*now*/) {}
};

struct EngineConfig {
  bool simulatedClock = true;       // headless and tests: exactly frameTime per frame
  double frameTime = 1.0 / 60.0;
  double fixedStep = 0.02;
  double maxFrameTime = 0.1;        // real clock: longer frames are cut to this
};

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The live engine; there is at most one at a time.
  static Engine& Get();
  static bool Exists();

  Scene& scene() { return *scene_; }
  Scheduler& scheduler() { return *scheduler_; }
  TweenManager& tweens() { return *tweens_; }

  void AddSystem(EngineSystem* system);
  void RemoveSystem(EngineSystem* system);
  template <class T>
  T* FindSystem() const {
    for (EngineSystem* s : systems_)
      if (auto* t = dynamic_cast<T*>(s)) return t;
    return nullptr;
  }

  void RunFrame();
  void RunFrames(int n);

  // Replaces the current scene at the end of this frame (or at once when called between frames
  // with immediate). The new scene should be fully built; it is activated after the old one is
  // destroyed. op, when given, is marked done after the swap.
  void ReplaceScene(std::unique_ptr<Scene> next, std::shared_ptr<AsyncOperation> op = nullptr);
  void ReplaceSceneNow(std::unique_ptr<Scene> next);
  // Makes next the current scene at once, between frames, without activating it: a scene that is
  // still building (as LoadSceneFile returns it) stays building, so none of its components runs
  // (no Awake, OnEnable, Start or updates) while it is shown and edited. The editor uses this.
  void ReplaceSceneForEditing(std::unique_ptr<Scene> next);
  bool sceneChangePending() const { return pendingScene_ != nullptr; }

  // Frame-rate target (frames per second; -1 for none) and vertical sync, for the window.
  int targetFrameRate = 60;
  bool vSync = true;

  // The first data file this run needed and refused (a damaged level), as one line; empty when
  // none. The game goes on where it was; the app runner ends such a run with exit status 2.
  std::string dataFault;

  // Clock state (read through Time).
  double time() const { return time_; }
  double deltaTime() const { return inFixed_ ? config_.fixedStep : frameDelta_; }
  double fixedStep() const { return config_.fixedStep; }
  double realTime() const;
  int64_t frameCount() const { return frameCount_; }
  int64_t fixedStepCount() const { return fixedCount_; }
  bool inFixedStep() const { return inFixed_; }
  const EngineConfig& config() const { return config_; }
  // Stops RunUntilQuit loops (windowed and headless mains).
  void Quit() { quit_ = true; }
  bool quitRequested() const { return quit_; }

 private:
  void SwapScene();

  EngineConfig config_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<Scene> pendingScene_;
  std::shared_ptr<AsyncOperation> pendingOp_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<TweenManager> tweens_;
  std::vector<EngineSystem*> systems_;
  double time_ = 0;
  double fixedTime_ = 0;
  double accumulator_ = 0;
  double frameDelta_ = 0;
  int64_t frameCount_ = 0;
  int64_t fixedCount_ = 0;
  bool inFixed_ = false;
  bool quit_ = false;
  bool keepBuilding_ = false;  // SwapScene leaves a building scene as it is (editing)
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace sb
