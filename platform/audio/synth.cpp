#include "platform/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sb {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Equal temperament from A4 = 440 Hz; n is the MIDI note number (60 = C4).
double Note(int n) { return 440.0 * std::pow(2.0, (n - 69) / 12.0); }
enum : int { C3 = 48, F2 = 41, G2 = 43, A2 = 45, C4 = 60, D4 = 62, E4 = 64, F4 = 65, Fs4 = 66, G4 = 67,
             A3 = 57, B3 = 59, F3 = 53, G3 = 55, A4 = 69, B4 = 71, C5 = 72, D5 = 74, E5 = 76, G5 = 79,
             B5 = 83, C6 = 84, D6 = 86, E6 = 88, G6 = 91, B6 = 95, C7 = 96 };

struct Noise {
  uint32_t s;
  explicit Noise(uint32_t seed) : s(seed) {}
  float operator()() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / static_cast<float>(1u << 23) - 1.0f;  // -1..1
  }
  float Uniform(float a, float b) { return a + (b - a) * (operator()() * 0.5f + 0.5f); }
};

// One-pole low-pass; High() gives the complementary high-pass.
struct OnePole {
  float a, y = 0;
  OnePole(double cutoff, int rate) : a(static_cast<float>(1.0 - std::exp(-kTwoPi * cutoff / rate))) {}
  float Low(float x) { return y += a * (x - y); }
  float High(float x) { return x - Low(x); }
};

// Two-pole low-pass (12 dB an octave), the usual biquad form.
struct LowPass2 {
  float b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  LowPass2(double cutoff, int rate, double q = 0.7071) {
    const double w = kTwoPi * cutoff / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
    b0 = static_cast<float>((1 - c) / 2 / a0);
    b1 = static_cast<float>((1 - c) / a0);
    b2 = b0;
    a1 = static_cast<float>(-2 * c / a0);
    a2 = static_cast<float>((1 - alpha) / a0);
  }
  float operator()(float x) {
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// State-variable band-pass with a settable centre (Chamberlin form; stable below rate/6).
struct BandPass {
  float low = 0, band = 0, q;
  int rate;
  BandPass(float q_, int rate_) : q(q_), rate(rate_) {}
  float operator()(float x, double centre) {
    const float f = static_cast<float>(2.0 * std::sin(kPi * std::min(centre, rate / 6.0) / rate));
    low += f * band;
    const float high = x - low - q * band;
    band += f * high;
    return band;
  }
};

// Attack ramp, then exponential decay with time constant tau (seconds).
float Pluck(double t, double attack, double tau) {
  if (t < 0) return 0;
  if (t < attack) return static_cast<float>(t / attack);
  return static_cast<float>(std::exp(-(t - attack) / tau));
}
// Attack, hold, release (linear ramps); 0 outside.
float Gate(double t, double attack, double length, double release) {
  if (t < 0 || t > length) return 0;
  double g = 1;
  if (t < attack) g = t / attack;
  if (t > length - release) g = std::min(g, (length - t) / release);
  return static_cast<float>(g);
}

// A tone of harmonics 1..n with weights w(k), at phase-accurate frequency f (Hz) and time t;
// harmonics above a third of the rate are left out (no aliasing).
template <class W>
float Harmonics(double f, double t, int n, int rate, W w) {
  // sin(k x) by the Chebyshev recurrence: one sine and one cosine for all harmonics.
  const double x = kTwoPi * f * t, s1 = std::sin(x), c2 = 2.0 * std::cos(x);
  double prev = 0, cur = s1;
  float s = 0;
  for (int k = 1; k <= n && f * k < rate / 3.0; ++k) {
    s += w(k) * static_cast<float>(cur);
    const double next = c2 * cur - prev;
    prev = cur;
    cur = next;
  }
  return s;
}
// A sine oscillator by recurrence (two multiplies a sample), for long tones.
struct Sine {
  double c2, y1, y2;
  Sine(double f, int rate) {
    const double w = kTwoPi * f / rate;
    c2 = 2.0 * std::cos(w);
    y1 = 0;            // sin(0)
    y2 = -std::sin(w); // sin(-w)
  }
  float operator()() {
    const double y = y1;
    const double next = c2 * y1 - y2;
    y2 = y1;
    y1 = next;
    return static_cast<float>(y);
  }
};
float Bell(double f, double t) {
  return static_cast<float>(std::sin(kTwoPi * f * t) + 0.35 * std::sin(kTwoPi * 2 * f * t) * std::exp(-t / 0.08) +
                            0.12 * std::sin(kTwoPi * 3.01 * f * t) * std::exp(-t / 0.05));
}

std::vector<float> Buffer(double seconds, int rate) { return std::vector<float>(static_cast<size_t>(seconds * rate)); }

// Scales to a 0.9 peak and softens the first and last milliseconds so that the clip never
// starts or stops on a step.
void Finish(std::vector<float>& s, int rate, double edgeSeconds = 0.008) {
  float peak = 0;
  for (float x : s) peak = std::max(peak, std::fabs(x));
  if (peak > 0)
    for (float& x : s) x *= 0.9f / peak;
  const size_t edge = std::min(s.size() / 2, static_cast<size_t>(edgeSeconds * rate));
  for (size_t i = 0; i < edge; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(edge);
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
}

// Makes a loop seamless: the tail (beyond loopSamples) is cross-faded into the start with
// equal-power curves, then cut off.
void CloseLoop(std::vector<float>& s, size_t loopSamples) {
  const size_t tail = s.size() - loopSamples;
  for (size_t i = 0; i < tail; ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(tail);
    s[i] = static_cast<float>(s[i] * std::sin(u * kPi / 2) + s[loopSamples + i] * std::cos(u * kPi / 2));
  }
  s.resize(loopSamples);
}

// A clip's recipe: its buffer, the pass that makes samples [from, to) (run over consecutive
// ranges, in order, carrying its oscillators and filters from one range to the next) and what is
// done to the whole once every sample is made. However the ranges are cut, the samples are the
// same.
using Fill = std::function<void(std::vector<float>& s, size_t from, size_t to)>;
using Whole = std::function<void(std::vector<float>& s)>;

Whole Finished(int rate, double edgeSeconds = 0.008) {
  return [rate, edgeSeconds](std::vector<float>& s) { Finish(s, rate, edgeSeconds); };
}

}  // namespace

struct CueSynth::Recipe {
  std::vector<float> s;
  Fill fill;
  Whole finish;
};

namespace {

using Recipe = CueSynth::Recipe;

Recipe Spray(int rate) {
  const double loop = 1.2, extra = 0.1;
  Recipe r{Buffer(loop + extra, rate), {}, {}};
  r.fill = [rate, loop, n = Noise(11), hiss = BandPass(0.9f, rate), body = BandPass(1.2f, rate),
            soft1 = LowPass2(5200, rate), soft2 = LowPass2(6500, rate),
            rumble = OnePole(250, rate)](std::vector<float>& s, size_t from, size_t to) mutable {
    for (size_t i = from; i < to; ++i) {
      const double t = static_cast<double>(i) / rate;
      // Flutter at whole cycles per loop (3.33 and 7.5 Hz), so the loop seam stays smooth.
      const double flutter = 1.0 + 0.18 * std::sin(kTwoPi * (4 / loop) * t) + 0.1 * std::sin(kTwoPi * (9 / loop) * t + 1.3);
      const double centre = 2600 + 500 * std::sin(kTwoPi * (3 / loop) * t);
      const float x = n();
      const float water = 0.9f * hiss(x, centre) + 0.35f * body(x, 420);
      s[i] = static_cast<float>(flutter * soft2(soft1(rumble.High(water))));
    }
  };
  r.finish = [rate, loop](std::vector<float>& s) {
    CloseLoop(s, static_cast<size_t>(loop * rate));
    Finish(s, rate, 0);
  };
  return r;
}

Recipe Shatter(int rate) {
  Recipe r{Buffer(0.75, rate), {}, {}};
  r.fill = [rate, n = Noise(23), crackHp = OnePole(1800, rate), crackLp = LowPass2(7500, rate),
            body = BandPass(1.0f, rate), thumpPhase = 0.0](std::vector<float>& s, size_t from, size_t to) mutable {
    for (size_t i = from; i < to; ++i) {
      const double t = static_cast<double>(i) / rate;
      const float x = n();
      const float crack = crackLp(crackHp.High(x)) * Pluck(t, 0.001, 0.05);
      const float crunch = body(x, 900 - 400 * std::min(1.0, t / 0.3)) * Pluck(t, 0.002, 0.14);
      thumpPhase += kTwoPi * (75.0 - 30.0 * std::min(1.0, t / 0.12)) / rate;
      const float thump = static_cast<float>(std::sin(thumpPhase)) * Pluck(t, 0.002, 0.07);
      s[i] = 0.9f * crack + 1.4f * crunch + 0.8f * thump;
    }
  };
  r.finish = [rate](std::vector<float>& s) {
    // Debris: small bright pieces landing after the break, quieter as they go.
    Noise debris(5);
    for (int k = 0; k < 10; ++k) {
      const double at = debris.Uniform(0.05f, 0.55f);
      const double f = debris.Uniform(1800, 5200);
      const float amp = 0.35f * static_cast<float>(1.0 - at / 0.7);
      const size_t from = static_cast<size_t>(at * rate);
      for (size_t i = from; i < s.size(); ++i) {
        const double t = static_cast<double>(i - from) / rate;
        if (t > 0.08) break;
        s[i] += amp * static_cast<float>(std::sin(kTwoPi * f * t)) * Pluck(t, 0.0005, 0.012);
      }
    }
    Finish(s, rate);
  };
  return r;
}

Recipe Coin(int rate) {
  Recipe r{Buffer(0.28, rate), {}, Finished(rate)};
  r.fill = [rate](std::vector<float>& s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const double t = static_cast<double>(i) / rate;
      auto tone = [&](double f, double at, double tau, double stop) {
        const double u = t - at;
        if (u < 0) return 0.0f;
        const float cut = static_cast<float>(std::clamp((stop - t) / 0.01, 0.0, 1.0));
        return cut * Pluck(u, 0.002, tau) * Harmonics(f, u, 3, rate, [](int k) { return k == 1 ? 1.0f : 0.25f / k; });
      };
      s[i] = tone(Note(B5), 0.0, 0.05, 0.075) + tone(Note(E6), 0.065, 0.09, 1.0);
    }
  };
  return r;
}

Recipe Arpeggio(int rate, double seconds, const std::vector<int>& notes, double spacing, double tau, double vibrato) {
  Recipe r{Buffer(seconds, rate), {}, Finished(rate)};
  r.fill = [rate, notes, spacing, tau, vibrato](std::vector<float>& s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const double t = static_cast<double>(i) / rate;
      float v = 0;
      for (size_t k = 0; k < notes.size(); ++k) {
        const double u = t - spacing * static_cast<double>(k);
        if (u < 0) break;
        const double f = Note(notes[k]) * (1.0 + vibrato * std::sin(kTwoPi * 6.0 * u));
        v += Pluck(u, 0.003, tau) * Bell(f, u) * (k + 1 == notes.size() ? 1.0f : 0.8f);
      }
      s[i] = v;
    }
  };
  return r;
}

Recipe ZoneFill(int rate) {
  const double len = 0.6;
  Recipe r{Buffer(len, rate), {}, Finished(rate)};
  r.fill = [rate, len, phase = 0.0](std::vector<float>& s, size_t from, size_t to) mutable {
    for (size_t i = from; i < to; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double f = 330.0 * std::pow(2.0, t / len);  // one octave up over the fill
      phase += kTwoPi * f / rate;
      const double trem = 0.75 + 0.25 * std::sin(kTwoPi * 12.0 * t);
      s[i] = Gate(t, 0.05, len, 0.12) * static_cast<float>(trem * (std::sin(phase) + 0.3 * std::sin(1.5 * phase)));
    }
  };
  return r;
}

Recipe ZoneOpen(int rate) {
  Recipe r{Buffer(1.0, rate), {}, Finished(rate)};
  r.fill = [rate, n = Noise(41), sweep = BandPass(0.6f, rate),
            whooshLp = LowPass2(5000, rate)](std::vector<float>& s, size_t from, size_t to) mutable {
    const int chord[] = {C5, E5, G5, C6};
    for (size_t i = from; i < to; ++i) {
      const double t = static_cast<double>(i) / rate;
      const float whoosh = whooshLp(sweep(n(), 500.0 * std::pow(8.0, std::min(1.0, t / 0.3)))) * Gate(t, 0.12, 0.35, 0.2);
      float notes = 0;
      for (int k = 0; k < 4; ++k) {
        const double u = t - 0.06 - 0.02 * k;
        notes += Pluck(u, 0.004, 0.35) * Harmonics(Note(chord[k]), u, 6, rate, [](int h) { return 1.0f / (h * h); });
      }
      s[i] = 0.6f * whoosh + notes;
    }
  };
  return r;
}

Recipe LowWater(int rate) {
  Recipe r{Buffer(0.36, rate), {}, Finished(rate)};
  r.fill = [rate](std::vector<float>& s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const double t = static_cast<double>(i) / rate;
      auto beep = [&](int note, double at, double len) {
        const double u = t - at;
        return Gate(u, 0.006, len, 0.04) *
               static_cast<float>(std::sin(kTwoPi * Note(note) * u) + 0.22 * std::sin(kTwoPi * 3 * Note(note) * u));
      };
      s[i] = beep(E5, 0.0, 0.13) + beep(C5, 0.17, 0.16);
    }
  };
  return r;
}

// A soft brass-like tone: harmonics falling as 1/k, brighter as the note swells. The weights of
// the last brightness are kept: notes sharing a brightness (or holding one) reuse them.
class Brass {
 public:
  float operator()(double f, double u, int rate, double brightness) {
    static const double kLog[9] = {0, 0, std::log(2.0), std::log(3.0), std::log(4.0), std::log(5.0), std::log(6.0), std::log(7.0), std::log(8.0)};
    const double e = 1.8 - brightness;
    if (!(e == e_)) {
      e_ = e;
      for (int k = 1; k <= 8; ++k) w_[k] = static_cast<float>(std::exp(-e * kLog[k]));
    }
    return Harmonics(f, u, 8, rate, [&](int k) { return w_[k]; });
  }

 private:
  double e_ = std::nan("");
  float w_[9] = {};
};

Recipe OutOfWater(int rate) {
  Recipe r{Buffer(1.15, rate), {}, Finished(rate)};
  r.fill = [rate, brass = Brass()](std::vector<float>& s, size_t from, size_t to) mutable {
    struct N { int note; double at, len; };
    const N notes[] = {{G4, 0.0, 0.2}, {Fs4, 0.22, 0.2}, {F4, 0.44, 0.68}};
    for (size_t i = from; i < to; ++i) {
      const double t = static_cast<double>(i) / rate;
      float v = 0;
      for (const N& n : notes) {
        const double u = t - n.at;
        if (u < 0 || u > n.len) continue;
        const bool last = n.note == F4;
        const double f = Note(n.note) * (last ? 1.0 + 0.012 * std::sin(kTwoPi * 5.5 * u) - 0.03 * u : 1.0);
        const double wah = last ? 0.4 + 0.4 * std::sin(kTwoPi * 2.0 * u) : 0.5;
        v += Gate(u, 0.015, n.len, last ? 0.3 : 0.04) * brass(f, u, rate, wah);
      }
      s[i] = v;
    }
  };
  return r;
}

Recipe Fanfare(int rate) {
  Recipe r{Buffer(2.1, rate), {}, Finished(rate)};
  r.fill = [rate, n = Noise(77), shimmerHp = OnePole(5000, rate), shimmerLp = LowPass2(9000, rate),
            brass = Brass()](std::vector<float>& s, size_t from, size_t to) mutable {
    struct N { int note; double at, len; };
    const N notes[] = {{G4, 0.0, 0.13}, {C5, 0.15, 0.13}, {E5, 0.30, 0.13}, {G5, 0.45, 0.13},
                       {C5, 0.62, 1.4}, {E5, 0.62, 1.4}, {G5, 0.62, 1.4}, {C6, 0.62, 1.4}};
    for (size_t i = from; i < to; ++i) {
      const double t = static_cast<double>(i) / rate;
      float v = 0;
      for (const N& k : notes) {
        const double u = t - k.at;
        if (u < 0 || u > k.len) continue;
        const bool held = k.len > 1;
        const double swell = held ? std::min(1.0, u / 0.25) : 0.6;
        const float env = Gate(u, 0.012, k.len, held ? 0.5 : 0.03) * (held ? static_cast<float>(std::exp(-u / 1.6)) : 1.0f);
        v += env * brass(Note(k.note) * (held ? 1.0 + 0.004 * std::sin(kTwoPi * 5.0 * u) : 1.0), u, rate, 0.3 + 0.5 * swell) *
             (held ? 0.55f : 1.0f);
      }
      const double c = t - 0.62;
      if (c >= 0) v += 0.12f * shimmerLp(shimmerHp.High(n())) * Pluck(c, 0.005, 0.35);
      s[i] = v;
    }
  };
  return r;
}

// A tone's envelope sample by sample from its start, for len seconds: the same for every note of
// a part, so it is made once for all of them.
template <class E>
std::vector<float> Envelope(double len, int rate, E env) {
  std::vector<float> e(static_cast<size_t>(len * rate));
  for (size_t i = 0; i < e.size(); ++i) e[i] = env(static_cast<double>(i) / rate);
  return e;
}

// Adds env[i] * tone() from `at` seconds on into a circular buffer, so that tails running past
// the end wrap to the start.
template <class F>
void AddWrapped(std::vector<float>& s, int rate, double at, const std::vector<float>& env, F tone) {
  size_t j = static_cast<size_t>(at * rate) % s.size();
  for (size_t i = 0; i < env.size(); ++i) {
    s[j] += env[i] * tone();
    if (++j == s.size()) j = 0;
  }
}

std::vector<float> Music(int rate) {
  const double beat = 60.0 / 96.0, bar = 4 * beat;
  auto s = Buffer(4 * bar, rate);
  struct Chord { int bass; int notes[3]; };
  const Chord chords[] = {{C3, {C4, E4, G4}}, {A2, {A3, C4, E4}}, {F2, {F3, A3, C4}}, {G2, {G3, B3, D4}}};
  // Pad: the triad, slightly detuned pairs, slow swell and a release into the next bar.
  const auto pad = Envelope(bar + 0.6, rate, [&](double u) { return 0.06f * Gate(u, 0.45, bar + 0.6, 0.9); });
  const auto bass = Envelope(2 * beat, rate, [&](double u) { return 0.22f * Pluck(u, 0.01, 0.35) * Gate(u, 0.0, 2 * beat, 0.05); });
  const auto pluck = Envelope(0.5, rate, [&](double u) { return 0.09f * Pluck(u, 0.004, 0.16) * Gate(u, 0.0, 0.5, 0.05); });
  for (int b = 0; b < 4; ++b) {
    const Chord& ch = chords[b];
    const double at = b * bar;
    // Six tones added one after the other at each sample (the order of the sums of six passes),
    // run side by side: each oscillator waits on its own previous sample only.
    Sine tones[6] = {Sine(Note(ch.notes[0]) * 0.998, rate), Sine(Note(ch.notes[0]) * 1.002, rate),
                     Sine(Note(ch.notes[1]) * 0.998, rate), Sine(Note(ch.notes[1]) * 1.002, rate),
                     Sine(Note(ch.notes[2]) * 0.998, rate), Sine(Note(ch.notes[2]) * 1.002, rate)};
    size_t j = static_cast<size_t>(at * rate) % s.size();
    for (size_t i = 0; i < pad.size(); ++i) {
      float x = s[j];
      for (Sine& tone : tones) x += pad[i] * tone();
      s[j] = x;
      if (++j == s.size()) j = 0;
    }
    // Bass on beats 1 and 3.
    for (int k : {0, 2})
      AddWrapped(s, rate, at + k * beat, bass,
                 [o1 = Sine(Note(ch.bass), rate), o2 = Sine(2 * Note(ch.bass), rate)]() mutable { return o1() + 0.25f * o2(); });
    // Plucked eighths over the chord an octave up: 1 3 5 3 1 3 5 8 pattern.
    const int pattern[8] = {0, 1, 2, 1, 0, 1, 2, 3};
    for (int e = 0; e < 8; ++e) {
      const int note = pattern[e] == 3 ? ch.notes[0] + 24 : ch.notes[pattern[e]] + 12;
      AddWrapped(s, rate, at + e * beat / 2, pluck,
                 [o1 = Sine(Note(note), rate), o3 = Sine(3 * Note(note), rate)]() mutable { return o1() + 0.11f * o3(); });
    }
  }
  Finish(s, rate, 0);  // a loop: its ends already meet
  return s;
}

// The cue's mixing settings, and its recipe into *recipe.
AudioClip Settings(SoundCue cue, int rate, Recipe* recipe) {
  AudioClip c;
  switch (cue) {
    case SoundCue::Spray:
      *recipe = Spray(rate);
      c.gain = 0.17f;
      c.loop = true;
      break;
    case SoundCue::Shatter:
      *recipe = Shatter(rate);
      c.gain = 0.75f;
      c.minInterval = 0.06;
      c.maxVoices = 4;
      c.pitchJitter = 2.5f;
      break;
    case SoundCue::Coin:
      *recipe = Coin(rate);
      c.gain = 0.27f;
      c.minInterval = 0.07;
      c.maxVoices = 3;
      c.pitchSteps = {0, 2, 4, 7, 9, 12};
      c.stepWindow = 0.4;
      break;
    case SoundCue::Purchase:
      *recipe = Arpeggio(rate, 1.1, {C6, E6, G6, C7}, 0.055, 0.22, 0.0);
      c.gain = 0.45f;
      c.minInterval = 0.1;
      c.maxVoices = 2;
      break;
    case SoundCue::ZoneFill:
      *recipe = ZoneFill(rate);
      c.gain = 0.17f;
      c.minInterval = 0.58;
      c.maxVoices = 1;
      break;
    case SoundCue::ZoneOpen:
      *recipe = ZoneOpen(rate);
      c.gain = 0.55f;
      c.minInterval = 0.2;
      c.maxVoices = 2;
      break;
    case SoundCue::Gift:
      *recipe = Arpeggio(rate, 1.2, {G5, B5, D6, G6, B6}, 0.05, 0.25, 0.004);
      c.gain = 0.45f;
      c.minInterval = 0.2;
      c.maxVoices = 2;
      break;
    case SoundCue::LowWater:
      *recipe = LowWater(rate);
      c.gain = 0.17f;
      c.minInterval = 1.5;
      c.maxVoices = 1;
      break;
    case SoundCue::OutOfWater:
      *recipe = OutOfWater(rate);
      c.gain = 0.37f;
      c.minInterval = 1.0;
      c.maxVoices = 1;
      c.duckOthers = 0.5f;
      break;
    case SoundCue::Finish:
      *recipe = Fanfare(rate);
      c.gain = 0.6f;
      c.minInterval = 1.0;
      c.maxVoices = 1;
      c.duckOthers = 0.75f;
      break;
  }
  return c;
}

}  // namespace

CueSynth::CueSynth(SoundCue cue, int sampleRate) : cue_(cue), recipe_(std::make_unique<Recipe>()) {
  clip_ = Settings(cue, sampleRate, recipe_.get());
  toMake_ = recipe_->s.size();
}

CueSynth::~CueSynth() = default;
CueSynth::CueSynth(CueSynth&&) noexcept = default;
CueSynth& CueSynth::operator=(CueSynth&&) noexcept = default;

bool CueSynth::Make(size_t n) {
  if (done_) return true;
  const size_t to = n == 0 ? toMake_ : std::min(toMake_, made_ + n);
  recipe_->fill(recipe_->s, made_, to);
  made_ = to;
  if (made_ == toMake_) {
    recipe_->finish(recipe_->s);
    clip_.samples = std::move(recipe_->s);
    done_ = true;
  }
  return done_;
}

AudioClip CueSynth::Take() {
  Make(0);
  return std::move(clip_);
}

AudioClip SynthesizeCue(SoundCue cue, int rate) { return CueSynth(cue, rate).Take(); }

AudioClip SynthesizeMusic(int rate) {
  AudioClip c;
  c.samples = Music(rate);
  c.gain = 0.13f;
  c.loop = true;
  c.ducked = true;
  return c;
}

}  // namespace sb
