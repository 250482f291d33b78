#include "platform/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/wav_file.h"

namespace sb {
namespace {
// A device queue is kept between these (seconds): enough to ride out a slow frame, little
// enough that a shatter is heard with the picture.
constexpr double kDeviceLow = 0.04;
constexpr double kDeviceTarget = 0.07;
constexpr double kDeviceHigh = 0.25;
}  // namespace

AudioSystem::AudioSystem(Engine& engine, int sampleRate) : engine_(engine), mixer_(sampleRate) {
  for (int i = 0; i < kSoundCueCount; ++i) cueClip_[i] = mixer_.AddClip(AudioClip{});  // made later
  music_ = mixer_.AddClip(SynthesizeMusic(sampleRate));
  mixer_.Play(music_);
  mixer_.SetMuted(!Sound::Enabled());
  Sound::Attach(this);
}

AudioSystem::~AudioSystem() {
  Sound::Detach(this);
  std::string ignored;
  CloseWav(&ignored);
}

bool AudioSystem::OpenWav(const std::filesystem::path& file, std::string* error) {
  auto w = std::make_unique<WavWriter>(file, mixer_.sampleRate());
  if (!w->ok()) {
    *error = "cannot write the audio file " + file.string();
    return false;
  }
  wav_ = std::move(w);
  wavPath_ = file;
  return true;
}

bool AudioSystem::CloseWav(std::string* error) {
  if (!wav_) return true;
  const bool ok = wav_->Close();
  wav_.reset();
  if (!ok) *error = "cannot write the audio file " + wavPath_.string() + " (disk full?)";
  return ok;
}

void AudioSystem::SetDevice(std::unique_ptr<AudioDevice> device) { device_ = std::move(device); }

void AudioSystem::Make(SoundCue cue) {
  if (made(cue)) return;
  if (ahead_ && ahead_->cue() == cue) {  // finishes what is made already
    mixer_.FillClip(clipOf(cue), ahead_->Take());
    ahead_.reset();
    return;
  }
  mixer_.FillClip(clipOf(cue), SynthesizeCue(cue, mixer_.sampleRate()));
}

void AudioSystem::MakeAhead(size_t samples) {
  while (samples > 0) {
    if (!ahead_) {
      while (nextAhead_ < kSoundCueCount && made(static_cast<SoundCue>(nextAhead_))) ++nextAhead_;
      if (nextAhead_ == kSoundCueCount) return;
      ahead_.emplace(static_cast<SoundCue>(nextAhead_++), mixer_.sampleRate());
    }
    const size_t before = ahead_->made();
    const bool done = ahead_->Make(samples);
    samples -= std::min(samples, ahead_->made() - before);
    if (done) {
      mixer_.FillClip(clipOf(ahead_->cue()), ahead_->Take());
      ahead_.reset();
    }
  }
}

void AudioSystem::Play(SoundCue cue) {
  Make(cue);
  mixer_.Play(clipOf(cue));
}

void AudioSystem::Hold(SoundCue cue, bool on) {
  if (on) Make(cue);  // letting go of a loop never started needs no samples
  mixer_.Hold(clipOf(cue), on);
}

void AudioSystem::SetEnabled(bool on) { mixer_.SetMuted(!on); }

void AudioSystem::SceneUnloading(Scene&) {
  // Whoever held a loop goes with the scene.
  for (int i = 0; i < kSoundCueCount; ++i) mixer_.Hold(cueClip_[i], false);
}

void AudioSystem::EndFrame() {
  const double rate = mixer_.sampleRate();
  int n = 0;
  if (engine_.config().simulatedClock) {
    const double ft = engine_.config().frameTime;
    const int64_t frame = engine_.frameCount();
    n = static_cast<int>(std::llround(static_cast<double>(frame) * ft * rate) -
                         std::llround(static_cast<double>(frame - 1) * ft * rate));
  } else {
    const int64_t before = std::llround(realTime_ * rate);
    realTime_ += engine_.deltaTime();
    n = static_cast<int>(std::llround(realTime_ * rate) - before);
  }
  if (device_) {
    const int queued = device_->queuedSamples();
    if (queued > kDeviceHigh * rate) {
      device_->Clear();  // fell far behind (a stall): drop what is late rather than lag
    } else if (queued + n < kDeviceLow * rate) {
      n = static_cast<int>(kDeviceTarget * rate) - queued;
    }
  }
  Emit(n);
  ++framesMixed_;
  // After the mix, so that a device waits for nothing.
  if (framesMixed_ >= kMakeAheadFrom) MakeAhead(kMakeAheadSamples);
}

void AudioSystem::Emit(int n) {
  if (n <= 0) return;
  if (static_cast<int>(buffer_.size()) < n) buffer_.resize(n);
  mixer_.Render(buffer_.data(), n);
  if (wav_) wav_->Write(buffer_.data(), n);
  if (device_) device_->Queue(buffer_.data(), n);
}

}  // namespace sb
