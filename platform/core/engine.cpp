/*
 * Drives the game frame by frame and owns the current scene, the scheduler and the tweens.
 * RunFrame advances the clock, catches up on fixed steps, updates, renders and then frees
 * destroyed objects, calling the registered systems along the way. A scene passed to ReplaceScene
 * waits until the end of a frame, while the other two variants swap at once. A global pointer
 * names the current engine for the Time functions and system destructors.
 */
#include "platform/core/engine.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/scheduler.h"
#include "platform/core/time.h"
#include "platform/core/tween.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sb {
namespace {
Engine* g_engine = nullptr;
}

Engine::Engine(EngineConfig config)
    : config_(config),
      scene_(std::make_unique<Scene>("empty")),
      scheduler_(std::make_unique<Scheduler>()),
      tweens_(std::make_unique<TweenManager>()) {
  if (g_engine) Log::Error("a second Engine was created; the newest one is now current");
  g_engine = this;
  ComponentRegistry::Get().Register<Transform>();
  start_ = last_ = std::chrono::steady_clock::now();
}

Engine::~Engine() {
  // Sequences and tweens first: their frames may hold references into the scene.
  scheduler_->Clear();
  tweens_->Clear();
  for (EngineSystem* s : systems_) s->SceneUnloading(*scene_);
  scene_->DestroyAll();
  scene_.reset();
  pendingScene_.reset();
  if (g_engine == this) {
    g_engine = nullptr;
    Log::SetFrame(-1);
  }
}

EngineSystem::~EngineSystem() {
  // A system may outlive the engine, in which case there is no list left to leave.
  if (g_engine) g_engine->RemoveSystem(this);
}

Engine& Engine::Get() { return *g_engine; }
bool Engine::Exists() { return g_engine != nullptr; }

void Engine::AddSystem(EngineSystem* system) {
  if (std::find(systems_.begin(), systems_.end(), system) == systems_.end()) systems_.push_back(system);
}

void Engine::RemoveSystem(EngineSystem* system) { std::erase(systems_, system); }

double Engine::realTime() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Engine::RunFrame() {
  // 1. clock
  if (config_.simulatedClock) {
    frameDelta_ = config_.frameTime;
  } else {
    auto now = std::chrono::steady_clock::now();
    // The cap keeps a long stall from piling up fixed steps to catch up on.
    frameDelta_ = std::min(std::chrono::duration<double>(now - last_).count(), config_.maxFrameTime);
    last_ = now;
  }
  // The simulated clock multiplies instead of summing so that 120 frames are exactly 2 s.
  if (config_.simulatedClock) time_ = static_cast<double>(frameCount_) * config_.frameTime;
  else if (frameCount_ > 0) time_ += frameDelta_;
  ++frameCount_;
  Log::SetFrame(frameCount_);
  accumulator_ += frameDelta_;

  // 2. input and other per-frame platform work
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->BeginFrame();

  // 3. Start of new components
  scene_->RunStarts();

  // 4. fixed steps
  const double eps = 1e-9;
  // With a 0.02 s step, 0.05 s runs two steps and carries 0.01 over to the next frame. The epsilon
  // lets a sum that rounding left just under a step still count as one.
  while (accumulator_ + eps >= config_.fixedStep) {
    accumulator_ -= config_.fixedStep;
    inFixed_ = true;
    double frameTime = time_;
    // Code inside the step sees the fixed clock as the current time. The frame's time comes back
    // once sequences waiting on the step have resumed.
    time_ = fixedTime_;
    scene_->RunFixedUpdate();
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->FixedStep(static_cast<float>(config_.fixedStep));
    ++fixedCount_;
    fixedTime_ = static_cast<double>(fixedCount_) * config_.fixedStep;
    scheduler_->ResumeAfterFixedStep();
    time_ = frameTime;
    inFixed_ = false;
    // Components created during the step get Start before the next FixedUpdate or the coming
    // Update.
    scene_->RunStarts();
  }

  // 5. Update, sequences, repeating calls, tweens
  scene_->RunUpdate();
  scheduler_->ResumeAfterUpdate();
  scheduler_->RunInvokes();
  tweens_->Tick(static_cast<float>(frameDelta_));

  // 6. LateUpdate
  scene_->RunLateUpdate();

  // 7. render
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->Render();

  // 8. end of frame
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->EndFrame();
  scene_->FlushDestroyed();
  // Swapping last means no update or render of this frame is still running in the scene about to
  // be freed.
  if (pendingScene_) SwapScene();
}

void Engine::RunFrames(int n) {
  for (int i = 0; i < n && !quit_; ++i) RunFrame();
}

void Engine::ReplaceScene(std::unique_ptr<Scene> next, std::shared_ptr<AsyncOperation> op) {
  if (!next) return;
  pendingScene_ = std::move(next);
  pendingOp_ = std::move(op);
}

void Engine::ReplaceSceneNow(std::unique_ptr<Scene> next) {
  ReplaceScene(std::move(next));
  SwapScene();
}

void Engine::ReplaceSceneForEditing(std::unique_ptr<Scene> next) {
  if (!next) return;
  pendingScene_ = std::move(next);
  pendingOp_.reset();
  // Makes SwapScene skip EndBuild, so a scene still being built stays in that state.
  keepBuilding_ = true;
  SwapScene();
  keepBuilding_ = false;
}

void Engine::SwapScene() {
  // Both are moved out first, so a request made by a callback during the swap stays pending for a
  // later one.
  std::unique_ptr<Scene> next = std::move(pendingScene_);
  std::shared_ptr<AsyncOperation> op = std::move(pendingOp_);
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->SceneUnloading(*scene_);
  scene_->DestroyAll();
  // Sequences and tweens may point into the old scene, so they go before its memory does.
  scheduler_->Clear();
  tweens_->Clear();
  scene_ = std::move(next);  // frees the old scene
#if defined(__GLIBC__)
  // A level's objects, meshes and fragments are freed whole here; give the pages back, so that a
  // run through many levels holds what the current one needs rather than the largest one's peak.
  malloc_trim(0);
#endif
  if (scene_->building() && !keepBuilding_) scene_->EndBuild();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->SceneLoaded(*scene_);
  if (op) {
    // Marked done only after the systems have seen the new scene, so code polling the operation
    // finds it in place.
    op->progress = 1;
    op->isDone = true;
  }
}

float Time::time() { return static_cast<float>(Engine::Get().time()); }
float Time::deltaTime() { return static_cast<float>(Engine::Get().deltaTime()); }
float Time::fixedDeltaTime() { return static_cast<float>(Engine::Get().fixedStep()); }
float Time::unscaledTime() { return static_cast<float>(Engine::Get().realTime()); }
int64_t Time::frameCount() { return Engine::Get().frameCount(); }
bool Time::inFixedStep() { return Engine::Get().inFixedStep(); }

}  // namespace sb
