#include "platform/sdk/publisher_sdk.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <system_error>

#include "platform/core/component.h"
#include "platform/core/log.h"

namespace sb {

namespace {
PublisherSdk* g_current = nullptr;

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

const char* TypeText(LevelType t) {
  switch (t) {
    case LevelType::Regular: return "Regular";
  }
  return "Regular";
}
}  // namespace

SdkSettings SdkSettings::FromEnvironment() {
  SdkSettings s;
  s.gameKey = EnvOrEmpty("SB_SDK_GAME_KEY");
  s.gameSecret = EnvOrEmpty("SB_SDK_GAME_SECRET");
  return s;
}

PublisherSdk::PublisherSdk(std::filesystem::path eventLog, SdkSettings settings)
    : path_(std::move(eventLog)), settings_(std::move(settings)) {
  if (settings_.readyAfterFrames < 1) settings_.readyAfterFrames = 1;
  if (!path_.empty()) {
    std::error_code ec;
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) Log::Error("publisher SDK: cannot open the event log " + path_.string());
  }
  g_current = this;
}

PublisherSdk::~PublisherSdk() {
  if (file_) std::fclose(file_);
  if (g_current == this) g_current = nullptr;
}

PublisherSdk* PublisherSdk::Current() { return g_current; }

int64_t PublisherSdk::Frame() const {
  if (frameSource_) return frameSource_();
  return Engine::Exists() ? Engine::Get().frameCount() : 0;
}

void PublisherSdk::Append(const std::string& line) {
  events_.push_back(line);
  if (!file_) return;
  // One write and a flush per notice: a crash right after a notice still leaves it in the file.
  std::string out = line + "\n";
  if (std::fwrite(out.data(), 1, out.size(), file_) != out.size() || std::fflush(file_) != 0) {
    if (!writeFailed_) Log::Error("publisher SDK: cannot write to the event log " + path_.string());
    writeFailed_ = true;
  }
}

void PublisherSdk::AddReadyListener(std::function<void()> listener, Component* owner) {
  if (!listener) return;
  listeners_.push_back({std::move(listener), Ref<Component>(owner), owner != nullptr});
}

void PublisherSdk::Initialize() {
  nlohmann::ordered_json j = {{"event", "sdk_initialised"}, {"configured", settings_.configured()}, {"frame", Frame()}};
  Append(j.dump());
  framesUntilReady_ = settings_.readyAfterFrames;
}

void PublisherSdk::Tick() {
  if (!completions_.empty()) {
    auto due = std::move(completions_);
    completions_.clear();
    for (auto& fn : due) fn();
  }
  if (framesUntilReady_ < 0 || --framesUntilReady_ > 0) return;
  framesUntilReady_ = -1;
  ready_ = true;
  Append(nlohmann::ordered_json({{"event", "sdk_ready"}, {"frame", Frame()}}).dump());
  // Listeners may add listeners or initialise again; call the ones present now.
  std::erase_if(listeners_, [](const Listener& l) { return l.owned && !l.owner.IsAlive(); });
  auto now = listeners_;
  for (auto& l : now)
    if (!l.owned || l.owner.IsAlive()) l.fn();
}

void PublisherSdk::Notice(std::string_view event, LevelType type, int level, std::function<void()> completion,
                          std::string_view custom) {
  nlohmann::ordered_json j = {{"event", event}, {"type", TypeText(type)}, {"level", level}};
  if (!custom.empty()) j["custom"] = std::string(custom);
  j["frame"] = Frame();
  Append(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  if (completion) completions_.push_back(std::move(completion));
}

void PublisherSdk::LevelStarted(LevelType type, int level, std::function<void()> completion, std::string_view custom) {
  Notice("level_started", type, level, std::move(completion), custom);
}
void PublisherSdk::LevelCompleted(LevelType type, int level, std::function<void()> completion,
                                  std::string_view custom) {
  Notice("level_completed", type, level, std::move(completion), custom);
}
void PublisherSdk::LevelFailed(LevelType type, int level, std::function<void()> completion, std::string_view custom) {
  Notice("level_failed", type, level, std::move(completion), custom);
}

namespace Sdk {
namespace {
PublisherSdk* Target() {
  static bool warned = false;
  PublisherSdk* s = PublisherSdk::Current();
  if (!s && !warned) {
    warned = true;
    Log::Error("publisher SDK: called before the app created it; notices are dropped");
  }
  return s;
}
}  // namespace
void AddReadyListener(std::function<void()> listener, Component* owner) {
  if (auto* s = Target()) s->AddReadyListener(std::move(listener), owner);
}
void Initialize() {
  if (auto* s = Target()) s->Initialize();
}
void LevelStarted(LevelType type, int level) {
  if (auto* s = Target()) s->LevelStarted(type, level);
}
void LevelCompleted(LevelType type, int level) {
  if (auto* s = Target()) s->LevelCompleted(type, level);
}
void LevelFailed(LevelType type, int level) {
  if (auto* s = Target()) s->LevelFailed(type, level);
}
}  // namespace Sdk

}  // namespace sb
