/*
 * Keeps one process-wide list of attached backends and passes each pulse to them in the order they
 * attached, stamped with the engine's frame count, or 0 when there is no engine. The list holds
 * plain pointers, so a backend has to leave it before it dies. LogHaptics does this in its own
 * constructor and destructor.
 */
#include "platform/haptics/haptics.h"

#include <algorithm>
#include <system_error>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace sb {

namespace {
// A function-local static is built at first use, so even a backend constructed before main can
// attach.
std::vector<HapticsBackend*>& Backends() {
  static std::vector<HapticsBackend*> b;
  return b;
}
}  // namespace

std::string_view HapticPulseName(HapticPulse p) {
  switch (p) {
    case HapticPulse::Light: return "Light";
    case HapticPulse::Medium: return "Medium";
    case HapticPulse::Failure: return "Failure";
  }
  return "Light";
}

void Haptics::Play(HapticPulse pulse) {
  int64_t frame = Engine::Exists() ? Engine::Get().frameCount() : 0;
  auto now = Backends();  // a backend may detach itself
  for (HapticsBackend* b : now) b->Pulse(pulse, frame);
}

void Haptics::Attach(HapticsBackend* backend) {
  auto& b = Backends();
  if (backend && std::find(b.begin(), b.end(), backend) == b.end()) b.push_back(backend);
}

void Haptics::Detach(HapticsBackend* backend) { std::erase(Backends(), backend); }

int RecordingHaptics::Count(HapticPulse p) const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.pulse == p; }));
}

LogHaptics::LogHaptics(const std::filesystem::path& file) : path_(file) {
  std::error_code ec;
  // An error here is not reported by itself: the open below then fails and logs.
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  file_ = std::fopen(path_.c_str(), "ab");
  if (!file_) Log::Error("haptics: cannot open the haptics log " + path_.string());
  // Attaches even when the open failed; Pulse then returns at once.
  Haptics::Attach(this);
}

LogHaptics::~LogHaptics() {
  Haptics::Detach(this);
  if (file_) std::fclose(file_);
}

void LogHaptics::Pulse(HapticPulse pulse, int64_t frame) {
  if (!file_) return;
  std::string line = "{\"pulse\":\"" + std::string(HapticPulseName(pulse)) + "\",\"frame\":" + std::to_string(frame) + "}\n";
  // Later pulses still try to write after a failure, but only the first failure is logged.
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
    if (!writeFailed_) Log::Error("haptics: cannot write to " + path_.string());
    writeFailed_ = true;
  }
}

}  // namespace sb
