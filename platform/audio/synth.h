// The game's sounds, made at start-up from oscillators, filtered noise and envelopes (no sound
// files). Each clip starts and ends at silence (a few milliseconds of attack and release), peaks
// at 0.9 before its mixing gain, and the loops (spray, music) join end to start without a seam.
// Deterministic: the same sample rate gives the same samples.
#pragma once

#include "platform/audio/mixer.h"
#include "platform/audio/sound.h"

namespace sb {

// The clip of a cue with its mixing gain, rate limit and voice cap.
AudioClip SynthesizeCue(SoundCue cue, int sampleRate);
// The soft music loop (ten seconds: four bars of I-vi-IV-V at 96 beats a minute).
AudioClip SynthesizeMusic(int sampleRate);

}  // namespace sb
