// A mono mixer of voices over clips of float samples (-1..1) at one sample rate. Deterministic:
// the same calls between the same Render calls give the same samples, so offline output is exact.
//
// Voices are one-shots or loops. A clip's minInterval is its rate limit: a Play closer than that
// (in the mixer's own clock, the samples rendered so far) to the last accepted one is dropped;
// maxVoices caps how many of a clip sound at once (a new one replaces the oldest, which fades out
// in a few milliseconds rather than stopping on a step). Loops and the
// master switch fade over a few milliseconds, so starting, stopping and muting never click.
// After the mix a peak limiter keeps the output below the ceiling, so stacked sounds never clip.
// Main thread only (the SDL output pulls from a queue the main thread fills).
#pragma once

#include <cstdint>
#include <vector>

namespace sb {

struct AudioClip {
  std::vector<float> samples;
  float gain = 1.0f;
  bool loop = false;
  double minInterval = 0;  // seconds between accepted plays; 0: no limit
  int maxVoices = 4;
  // Consecutive plays less than stepWindow seconds apart step up through these semitone
  // offsets (a run of coins climbs a scale); empty: every play at the clip's own pitch.
  std::vector<int> pitchSteps;
  double stepWindow = 0;
  float pitchJitter = 0;  // random pitch spread in semitones (deterministic sequence)
  // While a voice of this clip sounds, ducked clips (the music) play this much quieter (0..1).
  float duckOthers = 0;
  bool ducked = false;
};

class Mixer {
 public:
  explicit Mixer(int sampleRate);
  int sampleRate() const { return rate_; }

  // Returns the clip's id (its index, in the order added). A clip added without samples is a
  // place kept for one made later: it plays nothing until FillClip gives it its samples.
  int AddClip(AudioClip clip);
  // Gives a clip added without samples its samples and settings (its id and play history stay).
  // False, changing nothing, for an unknown id, a clip that has samples already, or no samples.
  bool FillClip(int clip, AudioClip made);
  bool hasSamples(int clip) const;
  // Starts a one-shot (or a loop voice when the clip loops) unless the rate limit drops it.
  // Returns whether a voice started.
  bool Play(int clip, float gain = 1.0f);
  // A held loop: on starts it (fading in) when it is not sounding, off fades it out.
  void Hold(int clip, bool on);
  bool holding(int clip) const;
  // Master switch: off fades everything to silence (voices keep running silently, so turning it
  // on again joins the music where it is); muted output is exact zeros.
  void SetMuted(bool muted);
  bool muted() const { return muted_; }
  int activeVoices() const;

  // Mixes the next n samples into out (overwriting it).
  void Render(float* out, int n);
  void Render(int16_t* out, int n);
  int64_t samplesRendered() const { return clock_; }

  static constexpr float kCeiling = 0.89f;  // about -1 dBFS
  static constexpr float kMasterGain = 0.8f;

 private:
  struct Voice {
    int clip = -1;
    double pos = 0;
    double step = 1;
    float gain = 1;
    float fade = 1;      // current fade multiplier
    float fadeTarget = 1;
    bool held = false;   // a loop that Hold drives
    bool dying = false;  // replaced by a newer voice: fading out, then removed
    int64_t started = 0;
  };
  struct ClipState {
    AudioClip clip;
    int64_t lastPlay = -1;
    int stepIndex = 0;
  };
  float NextJitter(float semitones);

  int rate_;
  std::vector<ClipState> clips_;
  std::vector<Voice> voices_;
  std::vector<float> scratch_;
  int64_t clock_ = 0;
  bool muted_ = false;
  float master_ = 1.0f;      // fades toward 0 or 1 with the switch
  float limiterGain_ = 1.0f;
  float duck_ = 1.0f;        // gain of ducked clips, easing toward its target
  std::vector<float> duckRamp_;
  float fadeStep_;           // per-sample fade increment (about 15 ms from 0 to 1)
  float releaseCoef_;
  uint32_t rng_ = 0x9E3779B9u;
};

}  // namespace sb
