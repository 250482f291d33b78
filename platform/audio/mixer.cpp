/*
 * Turns play and hold requests into voices and sums them into one mono stream. Clips sit in a
 * vector and voices refer to them by index, so adding clips leaves running voices valid. Play and
 * Hold only add voices or set fade targets; Render does the moving: it advances fades and
 * positions, drops finished voices, then applies the master fade and the limiter. Time is clock_,
 * the count of samples rendered, so rate limits and pitch runs advance only when Render is called.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace sb {
namespace {
constexpr size_t kMaxVoices = 32;
float Semitones(float s) { return std::pow(2.0f, s / 12.0f); }
}  // namespace

Mixer::Mixer(int sampleRate) : rate_(sampleRate > 0 ? sampleRate : 48000) {
  // At 48 kHz a full fade takes 0.015 * 48000 = 720 samples, so the step is 1/720. The limiter's
  // release closes about 63% of the remaining gap to unity in 0.12 s, or 5760 samples.
  fadeStep_ = 1.0f / (0.015f * static_cast<float>(rate_));
  releaseCoef_ = 1.0f - std::exp(-1.0f / (0.12f * static_cast<float>(rate_)));
}

int Mixer::AddClip(AudioClip clip) {
  clips_.push_back({std::move(clip)});
  return static_cast<int>(clips_.size()) - 1;
}

bool Mixer::FillClip(int clip, AudioClip made) {
  // hasSamples is also false for an unknown id, so the range is tested again before indexing.
  // Voices start only on clips with samples, so a fill never swaps the data under a sounding
  // voice.
  if (!hasSamples(clip) && clip >= 0 && clip < static_cast<int>(clips_.size()) && !made.samples.empty()) {
    clips_[clip].clip = std::move(made);
    return true;
  }
  return false;
}

bool Mixer::hasSamples(int clip) const {
  return clip >= 0 && clip < static_cast<int>(clips_.size()) && !clips_[clip].clip.samples.empty();
}

float Mixer::NextJitter(float semitones) {
  rng_ = rng_ * 1664525u + 1013904223u;
  // The top 24 bits fit a float exactly, so u stays below 1 and the offset lies in [-semitones,
  // semitones).
  const float u = static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);  // 0..1
  return (u * 2.0f - 1.0f) * semitones;
}

bool Mixer::Play(int clip, float gain) {
  if (clip < 0 || clip >= static_cast<int>(clips_.size())) return false;
  ClipState& c = clips_[clip];
  if (c.clip.samples.empty()) return false;
  if (c.clip.loop) {  // a loop played once runs until held off (the music)
    Hold(clip, true);
    return holding(clip);
  }
  const int64_t since = c.lastPlay < 0 ? INT64_MAX : clock_ - c.lastPlay;
  if (c.lastPlay >= 0 && since < static_cast<int64_t>(c.clip.minInterval * rate_)) return false;
  float semis = 0;
  if (!c.clip.pitchSteps.empty()) {
    // With steps {0, 2, 4, 7, 9, 12} and a 0.4 s window, a third play in a run takes index 2: 4
    // semitones up, a step of about 1.26. After the last offset the run wraps to the first; a
    // longer pause also restarts it there.
    const bool inRun = c.lastPlay >= 0 && since < static_cast<int64_t>(c.clip.stepWindow * rate_);
    c.stepIndex = inRun ? (c.stepIndex + 1) % static_cast<int>(c.clip.pitchSteps.size()) : 0;
    semis += static_cast<float>(c.clip.pitchSteps[c.stepIndex]);
  }
  if (c.clip.pitchJitter > 0) semis += NextJitter(c.clip.pitchJitter);
  c.lastPlay = clock_;

  // The clip's voice cap, then the mixer's: the oldest voice of the clip (or of all) makes room
  // by fading out; voices already fading do not count.
  auto retireOldest = [&](bool sameClip) {
    Voice* best = nullptr;
    for (Voice& v : voices_)
      if ((!sameClip || v.clip == clip) && !v.held && !v.dying && (!best || v.started < best->started)) best = &v;
    // Held loops are never picked, so when they alone fill the cap there is nothing to retire.
    if (!best) return false;
    best->dying = true;
    best->fadeTarget = 0;
    return true;
  };
  const auto live = [&](bool sameClip) {
    return std::count_if(voices_.begin(), voices_.end(),
                         [&](const Voice& v) { return !v.dying && (!sameClip || v.clip == clip); });
  };
  if (live(true) >= std::max(1, c.clip.maxVoices)) retireOldest(true);
  if (live(false) >= static_cast<long>(kMaxVoices) && !retireOldest(false)) return false;
  // Fading voices hold their place for a few milliseconds; past twice the cap the oldest goes.
  while (voices_.size() >= 2 * kMaxVoices) {
    // Voices are appended and erased in order, so the first dying one found is also the oldest.
    auto it = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.dying; });
    if (it == voices_.end()) return false;
    voices_.erase(it);
  }
  Voice v;
  v.clip = clip;
  v.step = Semitones(semis);
  v.gain = gain;
  v.started = clock_;
  voices_.push_back(v);
  return true;
}

void Mixer::Hold(int clip, bool on) {
  if (clip < 0 || clip >= static_cast<int>(clips_.size())) return;
  for (Voice& v : voices_)
    if (v.clip == clip && v.held) {
      // Turning a loop back on during its fade-out reverses the fade from its current level and
      // position instead of adding a second voice.
      v.fadeTarget = on ? 1.0f : 0.0f;
      return;
    }
  if (!on || !clips_[clip].clip.loop) return;
  ClipState& c = clips_[clip];
  if (c.clip.samples.empty() || voices_.size() >= kMaxVoices) return;
  Voice v;
  v.clip = clip;
  v.held = true;
  // A loop starts from silence and fades in, unlike a one-shot, which starts at full fade because
  // its samples carry their own attack.
  v.fade = 0;
  v.fadeTarget = 1;
  v.started = clock_;
  voices_.push_back(v);
}

bool Mixer::holding(int clip) const {
  return std::any_of(voices_.begin(), voices_.end(),
                     [&](const Voice& v) { return v.clip == clip && v.held && v.fadeTarget > 0; });
}

void Mixer::SetMuted(bool muted) {
  muted_ = muted;
  if (clock_ == 0) master_ = muted ? 0.0f : 1.0f;  // before the first sample: no fade to hear
}

int Mixer::activeVoices() const {
  return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.dying; }));
}

void Mixer::Render(float* out, int n) {
  if (n <= 0) return;
  std::fill(out, out + n, 0.0f);
  // Ducking: the deepest dip any sounding voice asks for, eased over about 80 ms.
  float duckTarget = 1.0f;
  // Dying voices ask for no dip, so the music begins to recover as soon as the voice that ducked
  // it is replaced.
  for (const Voice& v : voices_)
    if (!v.dying) duckTarget = std::min(duckTarget, 1.0f - clips_[v.clip].clip.duckOthers);
  if (static_cast<int>(duckRamp_.size()) < n) duckRamp_.resize(n);
  // The ramp is worked out once per sample, before the voices, so that every ducked voice follows
  // the same curve and duck_ advances once however many voices sound.
  for (int i = 0; i < n; ++i) {
    duck_ = duck_ < duckTarget ? std::min(duckTarget, duck_ + fadeStep_ / 5) : std::max(duckTarget, duck_ - fadeStep_ / 5);
    duckRamp_[i] = duck_;
  }
  for (Voice& v : voices_) {
    const ClipState& c = clips_[v.clip];
    const std::vector<float>& s = c.clip.samples;
    const double len = static_cast<double>(s.size());
    const float g = v.gain * c.clip.gain;
    const bool ducked = c.clip.ducked;
    for (int i = 0; i < n; ++i) {
      if (v.fade != v.fadeTarget) {
        v.fade = v.fade < v.fadeTarget ? std::min(v.fadeTarget, v.fade + fadeStep_)
                                       : std::max(v.fadeTarget, v.fade - fadeStep_);
      }
      if (v.pos >= len) {
        if (!c.clip.loop) break;
        // The remainder is kept rather than reset to 0, so a loop read at a fractional step does
        // not drift at the seam.
        v.pos = std::fmod(v.pos, len);
      }
      // Linear interpolation between neighbours (pitch steps read between samples).
      const size_t i0 = static_cast<size_t>(v.pos);
      // Past the last sample a loop blends towards its first one, while a one-shot repeats its
      // last to stay inside the buffer.
      const size_t i1 = i0 + 1 < s.size() ? i0 + 1 : (c.clip.loop ? 0 : i0);
      const float t = static_cast<float>(v.pos - static_cast<double>(i0));
      out[i] += (s[i0] + (s[i1] - s[i0]) * t) * g * v.fade * (ducked ? duckRamp_[i] : 1.0f);
      v.pos += v.step;
    }
  }
  std::erase_if(voices_, [&](const Voice& v) {
    const ClipState& c = clips_[v.clip];
    // Both values are tested because a loop just started also has a fade of 0, but its target is
    // 1.
    if (v.fade <= 0 && v.fadeTarget <= 0) return true;  // faded out (a loop let go, a replaced voice)
    if (c.clip.loop) return false;
    return v.pos >= static_cast<double>(c.clip.samples.size());
  });

  const float masterTarget = muted_ ? 0.0f : 1.0f;
  for (int i = 0; i < n; ++i) {
    if (master_ != masterTarget)
      master_ = master_ < masterTarget ? std::min(masterTarget, master_ + fadeStep_)
                                       : std::max(masterTarget, master_ - fadeStep_);
    float x = out[i] * kMasterGain * master_;
    // Peak limiter: instant attack to the gain that keeps this sample under the ceiling, slow
    // release back to unity.
    const float peak = std::fabs(x) * limiterGain_;
    // For example, x = 1.78 sets the gain to 0.89 / 1.78 = 0.5, which puts the sample exactly at
    // the ceiling. The release step below can lift a sample just under the ceiling slightly over
    // it, which the final clamp catches.
    if (peak > kCeiling) limiterGain_ = kCeiling / std::fabs(x);
    else limiterGain_ += (1.0f - limiterGain_) * releaseCoef_;
    x *= limiterGain_;
    out[i] = master_ == 0.0f ? 0.0f : std::clamp(x, -kCeiling, kCeiling);
  }
  clock_ += n;
}

void Mixer::Render(int16_t* out, int n) {
  if (n <= 0) return;
  if (static_cast<int>(scratch_.size()) < n) scratch_.resize(n);
  Render(scratch_.data(), n);
  // The ceiling bounds the product to about 0.89 * 32767 = 29163, so the cast cannot overflow.
  for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::lround(scratch_[i] * 32767.0f));
}

}  // namespace sb
