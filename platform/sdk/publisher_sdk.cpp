#include "platform/sdk/publisher_sdk.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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

// At most this many copies of the game keep event logs of their own in one data folder.
constexpr int kMaxEventLogs = 9;

// The event log of copy n: events.jsonl for the first, events-2.jsonl ... for the others.
std::filesystem::path EventLogOf(const std::filesystem::path& first, int n) {
  if (n == 1) return first;
  std::filesystem::path p = first;
  p.replace_filename(first.stem().string() + "-" + std::to_string(n) + first.extension().string());
  return p;
}

// Takes the lock file beside log (log + ".lock") for as long as the returned descriptor stays
// open. kBusy: another process (or another open of it) holds it; kNoLock: no lock file can be
// had here (a read-only folder), so nobody can hold one.
constexpr int kBusy = -1, kNoLock = -2;
int TakeLock(const std::filesystem::path& log) {
  const std::string lock = log.string() + ".lock";
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return kNoLock;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? kBusy : kNoLock;
  }
  return fd;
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
    // One writer per file: a second copy of the game on the same data folder finds the lock taken
    // and keeps its notices in a file of its own, so the lines of two runs never interleave.
    const std::filesystem::path asked = path_;
    path_.clear();
    for (int n = 1; n <= kMaxEventLogs && path_.empty(); ++n) {
      const std::filesystem::path candidate = EventLogOf(asked, n);
      const int fd = TakeLock(candidate);
      if (fd == kBusy) continue;
      lockFd_ = fd;  // kNoLock stays negative: write unlocked, as nothing else can lock either
      path_ = candidate;
    }
    if (path_.empty()) {
      Log::Warning("publisher SDK: " + std::to_string(kMaxEventLogs) + " other copies of the game write event logs in " +
                   asked.parent_path().string() + "; this copy writes none (its notices are kept in memory)");
    } else {
      if (path_ != asked)
        Log::Warning("publisher SDK: another copy of the game writes " + asked.string() + "; this copy's notices go to " +
                     path_.string());
      file_ = std::fopen(path_.c_str(), "ab");
      if (!file_) Log::Error("publisher SDK: cannot open the event log " + path_.string());
    }
  }
  g_current = this;
}

PublisherSdk::~PublisherSdk() {
  if (file_) std::fclose(file_);
  if (lockFd_ >= 0) ::close(lockFd_);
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

namespace sdk {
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
}  // namespace sdk

}  // namespace sb
