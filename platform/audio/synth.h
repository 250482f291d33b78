// The game's sounds, made at start-up from oscillators, filtered noise and envelopes (no sound
// files). Each clip starts and ends at silence (a few milliseconds of attack and release), peaks
// at 0.9 before its mixing gain, and the loops (spray, music) join end to start without a seam.
// Deterministic: the same sample rate gives the same samples.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/audio/mixer.h"
#include "platform/audio/sound.h"

namespace sb {

// The clip of a cue with its mixing gain, rate limit and voice cap.
AudioClip SynthesizeCue(SoundCue cue, int sampleRate);

// A cue's clip made a part at a time, so that the work can be spread over frames: the clip is
// the same as SynthesizeCue's however the parts are cut.
class CueSynth {
 public:
  CueSynth(SoundCue cue, int sampleRate);
  ~CueSynth();
  CueSynth(CueSynth&&) noexcept;
  CueSynth& operator=(CueSynth&&) noexcept;

  SoundCue cue() const { return cue_; }
  // The samples to make, and how many are made (a loop's clip ends shorter: the tail past its
  // loop is cross-faded into its start once all are made).
  size_t toMake() const { return toMake_; }
  size_t made() const { return made_; }
  // Makes up to n more samples (0: all that remain), finishing the clip after its last sample;
  // true once it is complete.
  bool Make(size_t n);
  bool done() const { return done_; }
  // The finished clip (what remains is made first). Once: the clip moves out.
  AudioClip Take();

  struct Recipe;

 private:
  SoundCue cue_;
  AudioClip clip_;
  std::unique_ptr<Recipe> recipe_;
  size_t toMake_ = 0;
  size_t made_ = 0;
  bool done_ = false;
};
// The soft music loop (ten seconds: four bars of I-vi-IV-V at 96 beats a minute).
AudioClip SynthesizeMusic(int sampleRate);

}  // namespace sb
