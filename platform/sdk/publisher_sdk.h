// The publisher SDK facility: readiness, initialisation and the level notices.
//
// There is no remote service: every notice is appended as one JSON line to DIR/events.jsonl
//   {"event":"level_completed","type":"Regular","level":3,"frame":1234}
// (events sdk_initialised, sdk_ready, level_started, level_completed, level_failed), which tests,
// CI and bug reports read. Readiness is reported on a later frame than Initialize, never inside
// it: the facility is an EngineSystem and delivers it at the start of a frame. Everything runs on
// the engine's main thread.
//
// Keys and ids the SDK would need come from SdkSettings (the environment), never from code, and
// are never written to the log or the event file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace sb {

class Component;

enum class LevelType { Regular };

struct SdkSettings {
  std::string gameKey;     // SB_SDK_GAME_KEY
  std::string gameSecret;  // SB_SDK_GAME_SECRET
  int readyAfterFrames = 1;  // frames between Initialize and the ready report (at least 1)
  static SdkSettings FromEnvironment();
  bool configured() const { return !gameKey.empty() && !gameSecret.empty(); }
};

class PublisherSdk final : public EngineSystem {
 public:
  // eventLog empty: notices are kept only in memory (events()). While this instance lives it holds
  // eventLog + ".lock" (flock); when another process (or instance) holds it, the notices go to
  // events-2.jsonl (then -3 ... -9) beside it, with a warning saying so, or, past that, only to
  // memory, also said once. eventLogPath() tells which file it is.
  explicit PublisherSdk(std::filesystem::path eventLog = {}, SdkSettings settings = SdkSettings::FromEnvironment());
  ~PublisherSdk() override;
  PublisherSdk(const PublisherSdk&) = delete;
  PublisherSdk& operator=(const PublisherSdk&) = delete;

  // The live instance the game's static calls reach; null when none. The newest one wins.
  static PublisherSdk* Current();

  // Called once per ready report while the owner (when given) is alive; a destroyed owner's
  // listener is dropped. Listeners added after the report wait for the next Initialize.
  void AddReadyListener(std::function<void()> listener, Component* owner = nullptr);
  // Reports ready readyAfterFrames frames later. Each call (a second boot) reports again.
  void Initialize();
  bool isReady() const { return ready_; }

  // completion, when given, runs at the start of the next frame; custom is written when not empty.
  void LevelStarted(LevelType type, int level, std::function<void()> completion = {}, std::string_view custom = {});
  void LevelCompleted(LevelType type, int level, std::function<void()> completion = {}, std::string_view custom = {});
  void LevelFailed(LevelType type, int level, std::function<void()> completion = {}, std::string_view custom = {});

  // The file this instance appends to; empty when it writes none.
  const std::filesystem::path& eventLogPath() const { return path_; }
  // Every line written so far by this instance, in order.
  const std::vector<std::string>& events() const { return events_; }
  // Frame number used in the notices; defaults to the engine's frame count (0 without an engine).
  void SetFrameSource(std::function<int64_t()> source) { frameSource_ = std::move(source); }
  // Advances pending reports by one frame; the engine calls it through BeginFrame.
  void Tick();

  void BeginFrame() override { Tick(); }

 private:
  struct Listener {
    std::function<void()> fn;
    Ref<Component> owner;
    bool owned = false;
  };
  void Notice(std::string_view event, LevelType type, int level, std::function<void()> completion,
              std::string_view custom);
  void Append(const std::string& line);
  int64_t Frame() const;

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  int lockFd_ = -1;  // holds path_ + ".lock" while this instance writes path_
  SdkSettings settings_;
  std::vector<Listener> listeners_;
  std::vector<std::function<void()>> completions_;
  std::vector<std::string> events_;
  std::function<int64_t()> frameSource_;
  bool ready_ = false;
  int framesUntilReady_ = -1;  // -1: no report pending
  bool writeFailed_ = false;
};

// The game's calls, forwarded to PublisherSdk::Current(); without one they log an error once
// and do nothing.
namespace sdk {
void AddReadyListener(std::function<void()> listener, Component* owner = nullptr);
void Initialize();
void LevelStarted(LevelType type, int level);
void LevelCompleted(LevelType type, int level);
void LevelFailed(LevelType type, int level);
}  // namespace sdk

}  // namespace sb
