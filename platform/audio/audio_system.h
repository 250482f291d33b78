// The game's sound as an engine system: the synthesised clips in a mixer, cues from
// platform/audio/sound.h, and the outputs. At the end of every frame it mixes that frame's share
// of samples and hands them to the outputs:
//   - simulated clock: exactly round(N * frameTime * rate) - round((N-1) * frameTime * rate)
//     samples for frame N (800 at 60 frames and 48 kHz), so frame N's sound is samples
//     (N-1)*800 .. N*800-1 of the run, whatever the machine's speed;
//   - real clock: the frame's elapsed time; a device whose queue runs low is topped up so it
//     never starves (what the device plays is what the file gets).
// A cue played during frame N starts at the first sample of frame N. The music loop starts with
// the system. Sound off (Sound::SetEnabled(false)) writes silence. Main thread only.
//
// Only the music is made at construction; the cues' synthesis (most of the start's sound work)
// stays off the way to the first frames. A cue is made when it is first played or held, and ahead
// of that a part at a time from frame kMakeAheadFrom on: kMakeAheadSamples samples of cues a frame
// (about a millisecond's work here), in the order of SoundCue, so that no frame carries a whole
// cue's synthesis; all are ready a few seconds in. A cue wanted before it is ready is finished
// on the spot. The samples are the same whenever and however a cue is made, so the output does
// not depend on when.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/sound.h"
#include "platform/audio/synth.h"
#include "platform/core/engine.h"

namespace sb {

class WavWriter;

// A sound device fed from the main thread.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual int sampleRate() const = 0;
  // Samples handed over but not yet played.
  virtual int queuedSamples() const = 0;
  virtual void Queue(const int16_t* samples, int n) = 0;
  virtual void Clear() = 0;
};

class AudioSystem final : public EngineSystem, public SoundListener {
 public:
  static constexpr int kDefaultRate = 48000;
  // The first frame whose end makes a part of the cues not yet needed, and how much a frame.
  static constexpr int64_t kMakeAheadFrom = 30;
  static constexpr size_t kMakeAheadSamples = 2400;
  // Synthesises the music and attaches to Sound.
  explicit AudioSystem(Engine& engine, int sampleRate = kDefaultRate);
  ~AudioSystem() override;

  // Writes the run's mix to file. False with *error when it cannot be created.
  bool OpenWav(const std::filesystem::path& file, std::string* error);
  // Finishes the file (patches its header). False with *error when a write failed.
  bool CloseWav(std::string* error);
  void SetDevice(std::unique_ptr<AudioDevice> device);
  bool hasDevice() const { return device_ != nullptr; }

  Mixer& mixer() { return mixer_; }
  int clipOf(SoundCue cue) const { return cueClip_[static_cast<int>(cue)]; }
  // Whether the cue's samples are made yet.
  bool made(SoundCue cue) const { return mixer_.hasSamples(clipOf(cue)); }

  // SoundListener
  void Play(SoundCue cue) override;
  void Hold(SoundCue cue, bool on) override;
  void SetEnabled(bool on) override;

  // EngineSystem
  void EndFrame() override;
  void SceneUnloading(Scene& old) override;

 private:
  void Emit(int n);
  void Make(SoundCue cue);
  void MakeAhead(size_t samples);

  Engine& engine_;
  Mixer mixer_;
  int cueClip_[kSoundCueCount];
  int music_ = -1;
  std::unique_ptr<WavWriter> wav_;
  std::filesystem::path wavPath_;
  std::unique_ptr<AudioDevice> device_;
  std::vector<int16_t> buffer_;
  int64_t framesMixed_ = 0;
  int nextAhead_ = 0;  // the next cue to make ahead when it is not made yet
  std::optional<CueSynth> ahead_;  // the cue being made ahead
  double realTime_ = 0;
};

}  // namespace sb
