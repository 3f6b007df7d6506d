/*
 * Synthesises named sound clips from sine waves and seeded noise as float samples, and packs a
 * clip into WAV bytes. MakeClips calls the builders in turn; a builder fills a buffer, shapes it
 * with envelopes or filters and hands it to MakeClip. Looping clips stay seamless because tails
 * wrap through LoopBuffer, filters run circularly and steady tones complete whole cycles, while
 * one-shots get FadeEdges instead. The builders share no state, so their order affects just the
 * order of the list.
 */
#include "sounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "common.h"

namespace resgen {

namespace {
constexpr float kTwoPi = 6.28318530717959f;
constexpr int kRate = 44100;

// A loop buffer: everything added wraps around its end, so the clip repeats
// without a step wherever a voice crosses the loop point.
struct LoopBuffer {
  std::vector<float> s;
  explicit LoopBuffer(size_t n) : s(n, 0.0f) {}
  void Add(long i, float v) {
    long n = static_cast<long>(s.size());
    // The second modulo brings negative indices back into range: with n = 44100, i = -3 gives -3,
    // then 44097. An empty buffer would divide by zero, so n must be positive.
    s[static_cast<size_t>(((i % n) + n) % n)] += v;
  }
};

// One-pole low-pass run twice around the buffer, so its state at the start
// equals its state at the end (the result is periodic).
void LowPassCircular(std::vector<float>& s, float cutoffHz) {
  // Share of the gap to the input that y closes per sample: 2500 Hz gives 1 - exp(-0.356), about
  // 0.30.
  float a = 1.0f - std::exp(-kTwoPi * cutoffHz / kRate);
  float y = 0.0f;
  for (int pass = 0; pass < 2; ++pass)
    for (float& x : s) {
      y += a * (x - y);
      // The first pass just charges y. Samples are overwritten in the second alone, because
      // writing in both would filter the buffer twice.
      if (pass == 1) x = y;
    }
}

// Band-pass as the difference of two circular low-passes.
void BandPassCircular(std::vector<float>& s, float lowHz, float highHz) {
  // The copy must be taken before s is filtered in place, since both low-passes need the
  // unfiltered input.
  std::vector<float> low = s;
  LowPassCircular(s, highHz);
  LowPassCircular(low, lowHz);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] -= low[i];
}

std::vector<float> Noise(size_t n, uint64_t seed) {
  Rng rng(seed);
  std::vector<float> s(n);
  for (float& x : s)
    x = rng.Float() * 2.0f - 1.0f;
  return s;
}

void Normalize(std::vector<float>& s, float peak) {
  float m = 0.0f;
  for (float x : s)
    m = std::max(m, std::abs(x));
  // A silent buffer has no peak to scale from and is left as it is, which avoids dividing by zero.
  if (m <= 0.0f) return;
  for (float& x : s)
    x *= peak / m;
}

// Short fades so that one-shots start and end at silence.
void FadeEdges(std::vector<float>& s, float inSeconds, float outSeconds) {
  size_t in = static_cast<size_t>(inSeconds * kRate), out = static_cast<size_t>(outSeconds * kRate);
  for (size_t i = 0; i < in && i < s.size(); ++i)
    s[i] *= static_cast<float>(i) / in;
  for (size_t i = 0; i < out && i < s.size(); ++i)
    s[s.size() - 1 - i] *= static_cast<float>(i) / out;
}

size_t Samples(float seconds) {
  return static_cast<size_t>(seconds * kRate);
}
float T(size_t i) {
  return static_cast<float>(i) / kRate;
}

// Takes the samples by value so that builders can move their buffer in. Clip's default sampleRate
// is kept, so kRate has to stay equal to it.
Clip MakeClip(const char* name, bool loops, std::vector<float> samples) {
  Clip c;
  c.name = name;
  c.loops = loops;
  c.samples = std::move(samples);
  return c;
}

// Firing pulses at 100 Hz with small random variation, over harmonics of the
// firing frequency: sounds like an engine from 30 Hz to 150 Hz firing rate.
Clip EngineHi() {
  const size_t n = Samples(1.0f);
  const int firings = 100;
  LoopBuffer buf(n);
  Rng rng(1001);
  for (int k = 0; k < firings; ++k) {
    // Pulses start 441 samples apart, shifted by up to 8 either way, and last 529, so neighbours
    // overlap. The first may start below zero and the last runs past the end; LoopBuffer wraps
    // both.
    long start = static_cast<long>(k * n / firings) + static_cast<long>(rng.Range(-8.0f, 8.0f));
    float amp = 0.85f + rng.Range(0.0f, 0.3f);
    float res = 320.0f + rng.Range(-30.0f, 30.0f);
    for (long i = 0; i < static_cast<long>(Samples(0.012f)); ++i) {
      float t = T(static_cast<size_t>(i));
      float v =
          amp * (std::exp(-t / 0.0025f) * std::sin(kTwoPi * res * t) * 0.6f + std::exp(-t / 0.004f) * 0.5f);
      buf.Add(start + i, v);
    }
  }
  std::vector<float> hum(n);
  for (size_t i = 0; i < n; ++i) {
    float t = T(i), h = 0.0f;
    for (int k = 1; k <= 8; ++k)
      h += std::sin(kTwoPi * 100.0f * k * t + k * 0.7f) / (k * 1.3f);
    hum[i] = h * 0.35f + std::sin(kTwoPi * 50.0f * t) * 0.25f;
  }
  std::vector<float> s = buf.s;
  LowPassCircular(s, 2500.0f);
  for (size_t i = 0; i < n; ++i)
    s[i] = s[i] - 0.45f + hum[i];
  // Remove the DC the pulses leave.
  float mean = 0.0f;
  for (float x : s)
    mean += x;
  mean /= static_cast<float>(n);
  for (float& x : s)
    x -= mean;
  // Normalising comes after the mean is removed; the other way round, the shift would change the
  // peak that was just set.
  Normalize(s, 0.8f);
  return MakeClip("engine_hi", true, std::move(s));
}

// A one-second loop of tones (whole-hertz frequencies, so they repeat
// exactly) over band-limited noise; `tone` gets the time and the noise sample.
template <typename F>
Clip TonalLoop(const char* name, uint64_t seed, float lowHz, float highHz, float peak, F&& tone) {
  const size_t n = Samples(1.0f);
  std::vector<float> noise = Noise(n, seed);
  BandPassCircular(noise, lowHz, highHz);
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i)
    s[i] = tone(T(i), noise[i]);
  // Scaling last makes the weights inside tone relative: they set the balance of the parts, and
  // peak alone sets the level.
  Normalize(s, peak);
  return MakeClip(name, true, std::move(s));
}

// Gear whine at 60 Hz: played up to 8x.
Clip Transmission() {
  return TonalLoop("transmission_clean", 1002, 100.0f, 400.0f, 0.7f, [](float t, float noise) {
    return std::sin(kTwoPi * 60.0f * t) + 0.5f * std::sin(kTwoPi * 120.0f * t + 0.4f) +
           0.25f * std::sin(kTwoPi * 180.0f * t + 1.1f) + noise * 0.8f;
  });
}

// Turbo whistle with a slow wobble over hiss.
Clip Turbine() {
  return TonalLoop("turbine", 1003, 2000.0f, 6000.0f, 0.5f, [](float t, float hiss) {
    // The wobble is added to the phase, so 0.8 rad at 3 Hz swings the pitch by 2.4 Hz. The second
    // partial gets 1.5 times as much, the ratio of 3600 to 2400, so both move together.
    float wobble = 0.8f * std::sin(kTwoPi * 3.0f * t);
    return std::sin(kTwoPi * 2400.0f * t + wobble) * 0.6f +
           std::sin(kTwoPi * 3600.0f * t + wobble * 1.5f) * 0.2f + hiss * 2.0f;
  });
}

Clip SkidTarmac() {
  const size_t n = Samples(2.0f);
  std::vector<float> wobble = Noise(n, 1004);
  LowPassCircular(wobble, 4.0f);
  Normalize(wobble, 1.0f);
  std::vector<float> hiss = Noise(n, 1005);
  BandPassCircular(hiss, 1500.0f, 5000.0f);
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i) {
    float t = T(i);
    // Swaying the phase by 8 rad five times a second moves the 820 Hz squeal between 780 and 860
    // Hz.
    float phase = kTwoPi * 820.0f * t + 8.0f * std::sin(kTwoPi * 5.0f * t);
    float amp = 0.75f + 0.25f * wobble[i];
    s[i] = amp * (std::sin(phase) + 0.35f * std::sin(2.0f * phase + 0.3f)) + hiss[i] * 1.5f;
  }
  Normalize(s, 0.7f);
  return MakeClip("skid_tarmac", true, std::move(s));
}

Clip SkidGravel() {
  const size_t n = Samples(2.0f);
  LoopBuffer buf(n);
  Rng rng(1006);
  std::vector<float> grain = Noise(Samples(0.006f), 1007);
  for (int k = 0; k < 700; ++k) {
    long start = static_cast<long>(rng.Float() * n);
    float amp = rng.Range(0.2f, 1.0f);
    for (size_t i = 0; i < grain.size(); ++i) {
      float env = std::exp(-T(i) / 0.0015f);
      // Reading the grain from a start shifted by 13 samples per k makes successive hits differ
      // while sharing a single noise buffer.
      buf.Add(start + static_cast<long>(i), grain[(i + k * 13) % grain.size()] * env * amp);
    }
  }
  std::vector<float> s = buf.s;
  BandPassCircular(s, 600.0f, 5000.0f);
  std::vector<float> rumble = Noise(n, 1008);
  LowPassCircular(rumble, 300.0f);
  // Filtering changes both levels by amounts that depend on the cutoffs, so each is set to a known
  // peak before mixing.
  Normalize(s, 1.0f);
  Normalize(rumble, 0.5f);
  for (size_t i = 0; i < n; ++i)
    s[i] += rumble[i];
  Normalize(s, 0.75f);
  return MakeClip("skid_gravel", true, std::move(s));
}

Clip GearSqueak() {
  const size_t n = Samples(0.18f);
  std::vector<float> s(n);
  float phase = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    float t = T(i), f = 1800.0f - 2200.0f * t;
    // Phase is summed step by step because the frequency falls from 1800 Hz to about 1404 Hz over
    // the clip; sin(kTwoPi * f * t) would sweep at twice that rate.
    phase += kTwoPi * f / kRate;
    s[i] = std::sin(phase) * std::exp(-t / 0.06f) * 0.5f;
  }
  FadeEdges(s, 0.002f, 0.01f);
  return MakeClip("gear_squeak", false, std::move(s));
}

Clip Shift() {
  const size_t n = Samples(0.22f);
  std::vector<float> click = Noise(n, 1009);
  LowPassCircular(click, 3000.0f);
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i) {
    float t = T(i);
    s[i] =
        std::sin(kTwoPi * 70.0f * t) * std::exp(-t / 0.04f) * 0.8f + click[i] * std::exp(-t / 0.008f) * 1.2f;
  }
  Normalize(s, 0.8f);
  FadeEdges(s, 0.001f, 0.02f);
  return MakeClip("shift", false, std::move(s));
}

// A plain beep with two harmonics and a soft envelope.
void Beep(std::vector<float>& s, float startSeconds, float seconds, float freq, float amp) {
  size_t start = Samples(startSeconds), len = Samples(seconds);
  for (size_t i = 0; i < len && start + i < s.size(); ++i) {
    float t = T(i);
    // Rises over 5 ms and falls over the last 40 ms: a 0.11 s note is at full level from 0.005 s
    // to 0.07 s.
    float env = std::min(1.0f, t / 0.005f) * std::min(1.0f, (seconds - t) / 0.04f);
    s[start + i] += amp * env *
                    (std::sin(kTwoPi * freq * t) + 0.3f * std::sin(kTwoPi * 2.0f * freq * t) +
                     0.1f * std::sin(kTwoPi * 3.0f * freq * t));
  }
}

// A note is {start in seconds, length in seconds, frequency in hertz}. Whatever runs past the
// clip's own length is cut off by Beep.
Clip Tone(const char* name, std::initializer_list<std::array<float, 3>> notes, float seconds) {
  std::vector<float> s(Samples(seconds), 0.0f);
  for (const auto& n : notes)
    Beep(s, n[0], n[1], n[2], 0.5f);
  Normalize(s, 0.7f);
  FadeEdges(s, 0.001f, 0.01f);
  return MakeClip(name, false, std::move(s));
}

Clip CarHit(const char* name, uint64_t seed, float seconds, float thumpHz, float ringHz) {
  const size_t n = Samples(seconds);
  std::vector<float> noise = Noise(n, seed);
  LowPassCircular(noise, 1800.0f);
  // A second generator, seeded one higher, keeps this draw apart from the noise. Callers space
  // their seeds so that seed + 1 is not another clip's seed.
  Rng rng(seed + 1);
  std::vector<float> s(n);
  float ring2 = ringHz * rng.Range(1.4f, 1.7f);
  for (size_t i = 0; i < n; ++i) {
    float t = T(i);
    s[i] = noise[i] * std::exp(-t / 0.05f) * 2.0f + std::sin(kTwoPi * thumpHz * t) * std::exp(-t / 0.08f) +
           0.35f * std::sin(kTwoPi * ringHz * t) * std::exp(-t / 0.12f) +
           0.2f * std::sin(kTwoPi * ring2 * t) * std::exp(-t / 0.09f);
  }
  Normalize(s, 0.85f);
  FadeEdges(s, 0.0005f, 0.05f);
  return MakeClip(name, false, std::move(s));
}

float NoteHz(int midi) {
  // Equal temperament from 440 Hz at note 69: note 57 is 12 semitones lower, so 220 Hz.
  return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f);
}

// 16 bars at 120 bpm over A minor, F, C, G: drums, bass, pad and arpeggio.
Clip Music() {
  const float beat = 0.5f;
  const int bars = 16;
  const size_t n = Samples(beat * 4 * bars);
  LoopBuffer buf(n);
  // Mixes one note into the loop. It runs 0.3 s past its length for the release, by which time
  // exp(-0.3 / 0.08) has brought it down to about 2 percent; tails beyond the last bar wrap into
  // the first.
  auto voice = [&](float start, float seconds, float amp, auto&& wave) {
    long s0 = static_cast<long>(Samples(start));
    size_t len = Samples(seconds + 0.3f);
    for (size_t i = 0; i < len; ++i) {
      float t = T(i);
      float env = std::min(1.0f, t / 0.01f) * (t < seconds ? 1.0f : std::exp(-(t - seconds) / 0.08f));
      buf.Add(s0 + static_cast<long>(i), amp * env * wave(t));
    }
  };
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
  std::vector<float> hat = Noise(Samples(0.05f), 1101);
  std::vector<float> snare = Noise(Samples(0.2f), 1102);
  for (int bar = 0; bar < bars; ++bar) {
    // Two bars per chord, so the four chords take 8 bars and are played twice.
    const int* chord = chords[(bar / 2) % 4];
    float barStart = bar * 4 * beat;
    for (int b = 0; b < 4; ++b) {
      float t0 = barStart + b * beat;
      if (b % 2 == 0)
        voice(t0, 0.18f, 0.9f, [](float t) {
          return std::sin(kTwoPi * (50.0f + 90.0f * std::exp(-t / 0.03f)) * t) * std::exp(-t / 0.12f);
        });
      else
        voice(t0, 0.15f, 0.35f, [&](float t) {
          // The voice runs for 0.45 s but the noise covers 0.2 s, so the index sticks at the last
          // sample; by then the envelope is below 2 percent.
          size_t i = std::min(snare.size() - 1, Samples(t));
          return snare[i] * std::exp(-t / 0.05f) +
                 0.4f * std::sin(kTwoPi * 190.0f * t) * std::exp(-t / 0.04f);
        });
      for (int h = 0; h < 2; ++h)
        voice(t0 + h * beat * 0.5f, 0.03f, 0.12f, [&](float t) {
          size_t i = std::min(hat.size() - 1, Samples(t));
          float prev = hat[i > 0 ? i - 1 : 0];
          return (hat[i] - prev) * std::exp(-t / 0.015f);
        });
      // Bass: root in eighths.
      float bassHz = NoteHz(chord[0] - 24);
      for (int e = 0; e < 2; ++e)
        voice(t0 + e * beat * 0.5f, beat * 0.4f, 0.32f, [bassHz](float t) {
          float ph = std::fmod(bassHz * t, 1.0f);
          return (2.0f * ph - 1.0f) * 0.6f + std::sin(kTwoPi * bassHz * t) * 0.6f;
        });
      // Arpeggio in sixteenths.
      for (int q = 0; q < 4; ++q) {
        // The index runs on through the three chord notes across beats: beat 0 plays 0, 1, 2, 0
        // and beat 1 starts on 1. The fourth sixteenth is an octave higher.
        int note = chord[(b * 4 + q) % 3] + 12 * (q == 3 ? 1 : 0);
        float hz = NoteHz(note);
        voice(t0 + q * beat * 0.25f, beat * 0.18f, 0.10f, [hz](float t) {
          float ph = std::fmod(hz * t, 1.0f);
          return (4.0f * std::abs(ph - 0.5f) - 1.0f) * std::exp(-t / 0.1f);
        });
      }
    }
    // Pad: the chord held over the bar.
    for (int k = 0; k < 3; ++k) {
      float hz = NoteHz(chord[k]);
      voice(barStart, 4 * beat - 0.05f, 0.07f,
            [hz](float t) { return std::sin(kTwoPi * hz * t) + 0.3f * std::sin(kTwoPi * hz * 2.003f * t); });
    }
  }
  std::vector<float> s = buf.s;
  LowPassCircular(s, 7000.0f);
  Normalize(s, 0.7f);
  return MakeClip("minus_1", true, std::move(s));
}
} // namespace

std::vector<Clip> MakeClips() {
  std::vector<Clip> clips;
  clips.push_back(EngineHi());
  clips.push_back(Transmission());
  clips.push_back(Turbine());
  clips.push_back(SkidGravel());
  clips.push_back(SkidTarmac());
  clips.push_back(GearSqueak());
  clips.push_back(Shift());
  clips.push_back(Tone("checkpoint", {{0.0f, 0.11f, 880.0f}, {0.12f, 0.2f, 1320.0f}}, 0.34f));
  clips.push_back(Tone("countdown", {{0.0f, 0.22f, 660.0f}}, 0.25f));
  clips.push_back(Tone("go", {{0.0f, 0.55f, 1320.0f}}, 0.6f));
  clips.push_back(
      Tone("finish",
           {{0.0f, 0.14f, 523.25f}, {0.15f, 0.14f, 659.25f}, {0.30f, 0.14f, 783.99f}, {0.45f, 0.6f, 1046.5f}},
           1.1f));
  clips.push_back(CarHit("car_hit_1", 1201, 0.40f, 60.0f, 520.0f));
  clips.push_back(CarHit("car_hit_2", 1211, 0.50f, 80.0f, 760.0f));
  clips.push_back(CarHit("car_hit_3", 1221, 0.35f, 50.0f, 1100.0f));
  clips.push_back(Music());
  return clips;
}

std::vector<uint8_t> EncodeWav(const Clip& clip) {
  const uint32_t dataBytes = static_cast<uint32_t>(clip.samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  // Writes the lowest byte first whatever the host's byte order: 44100 becomes 44 AC 00 00.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(t[i]));
  };
  tag("RIFF");
  // The RIFF length counts what follows it: the 44-byte header less the 8 bytes of tag and length,
  // plus the samples.
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1); // PCM
  u16(1); // mono
  u32(static_cast<uint32_t>(clip.sampleRate));
  u32(static_cast<uint32_t>(clip.sampleRate * 2));
  u16(2);
  u16(16);
  tag("data");
  u32(dataBytes);
  for (float x : clip.samples) {
    // Clamping first keeps the value within 16 bits; a sample above 1 would otherwise wrap to the
    // opposite sign. -1 becomes -32767, stored as 0x8001.
    long v = std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
    u16(static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  return out;
}

} // namespace resgen
