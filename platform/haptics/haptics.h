// The haptics facility: Light, Medium and Failure pulses, sent to every attached backend.
// Backends: RecordingHaptics (tests), LogHaptics (DIR/haptics.jsonl, {"pulse":"Light","frame":77}),
// SdlRumbleHaptics (platform/haptics/sdl_rumble.h, a game controller's rumble) and, in the browser
// build, WebVibrationHaptics (platform/haptics/web_vibration.h, navigator.vibrate). With no backend
// attached a pulse does nothing. Main thread only. Strength and length of each pulse belong to the
// backend.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

enum class HapticPulse { Light, Medium, Failure };
std::string_view HapticPulseName(HapticPulse p);

class HapticsBackend {
 public:
  virtual ~HapticsBackend() = default;
  virtual void Pulse(HapticPulse pulse, int64_t frame) = 0;
};

class Haptics {
 public:
  static void Light() { Play(HapticPulse::Light); }
  static void Medium() { Play(HapticPulse::Medium); }
  static void Failure() { Play(HapticPulse::Failure); }
  static void Play(HapticPulse pulse);

  // The caller keeps ownership and detaches before destroying the backend.
  static void Attach(HapticsBackend* backend);
  static void Detach(HapticsBackend* backend);
};

class RecordingHaptics final : public HapticsBackend {
 public:
  struct Entry {
    HapticPulse pulse;
    int64_t frame;
  };
  RecordingHaptics() { Haptics::Attach(this); }
  ~RecordingHaptics() override { Haptics::Detach(this); }
  void Pulse(HapticPulse pulse, int64_t frame) override { entries_.push_back({pulse, frame}); }
  const std::vector<Entry>& entries() const { return entries_; }
  int Count(HapticPulse p) const;
  void Clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};

// Appends one JSON line per pulse, flushed at once.
class LogHaptics final : public HapticsBackend {
 public:
  explicit LogHaptics(const std::filesystem::path& file);
  ~LogHaptics() override;
  void Pulse(HapticPulse pulse, int64_t frame) override;
  bool isOpen() const { return file_ != nullptr; }

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  bool writeFailed_ = false;
};

}  // namespace sb
