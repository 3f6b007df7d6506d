/*
 * Plays generated tones through AudioEngine on an OpenAL loopback device and judges the result
 * from the rendered samples, so no sound hardware is needed. Tests based on LoopbackAudio start
 * voices, render a block to let gains settle, then compare loudness or zero crossings of the next
 * block with a reference taken the same way. Time passes for a voice only as frames are rendered,
 * which makes looping, ending and seeking repeatable. Other tests cover an engine that was never
 * initialised and the decoding of sound files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "audio_engine.h"
#include "log_capture.h"
#include "sound_files.h"
#include "test_support.h"

namespace {

// The clips and the loopback output share this rate, so at normal speed one clip frame lasts one
// rendered frame and kRate frames are one second.
constexpr int kRate = 48000;

struct Point {
  float x, y, z;
};

struct Levels {
  double left = 0, right = 0;
  // Adds the channels by power, so the result depends little on how a sound is panned: 0.3 left
  // and 0.4 right give 0.5.
  double Total() const { return std::sqrt(left * left + right * right); }
};

// Renders `frames` of stereo output from the loopback device.
std::vector<float> Render(AudioEngine& audio, int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  audio.renderSamples(out.data(), frames);
  return out;
}

// Expects interleaved left and right samples and at least one frame; with none, the division would
// give NaN.
Levels Rms(const std::vector<float>& stereo) {
  Levels l;
  const size_t frames = stereo.size() / 2;
  for (size_t i = 0; i < frames; ++i) {
    l.left += stereo[2 * i] * stereo[2 * i];
    l.right += stereo[2 * i + 1] * stereo[2 * i + 1];
  }
  l.left = std::sqrt(l.left / frames);
  l.right = std::sqrt(l.right / frames);
  return l;
}

// Rising zero crossings of both channels summed: proportional to the pitch.
int Crossings(const std::vector<float>& stereo) {
  int n = 0;
  // Starts at the second frame because each step looks back one frame. Testing below zero and then
  // at or above zero counts a rise through an exact zero once. A 480 Hz tone over 9600 frames (0.2
  // s) gives about 96.
  for (size_t i = 2; i + 1 < stereo.size(); i += 2) {
    const float prev = stereo[i - 2] + stereo[i - 1], cur = stereo[i] + stereo[i + 1];
    if (prev < 0.0f && cur >= 0.0f) ++n;
  }
  return n;
}

// Skips the first block, where OpenAL ramps new gains in.
Levels Measure(AudioEngine& audio) {
  Render(audio, 2048);
  // 9600 frames hold 96 whole periods of the 480 Hz tone, so a cut-off period does not skew the
  // level.
  return Rms(Render(audio, 9600));
}

// Gives each test a fresh engine and two clips. Without a loopback device SetUp skips, and
// GoogleTest then does not run the test body, so the tests can rely on a working engine.
class LoopbackAudio : public ::testing::Test {
protected:
  AudioEngine audio;
  AudioClip tone;     // mono, one second at 480 Hz
  AudioClip leftOnly; // stereo: tone on the left, silence on the right

  void SetUp() override {
    if (audio.initLoopback(kRate) != 0) GTEST_SKIP() << "no OpenAL loopback device";
    tone.setData(testsupport::MakeTone(480.0f, 1.0f, kRate, {0.25f}), 1, kRate);
    leftOnly.setData(testsupport::MakeTone(480.0f, 1.0f, kRate, {0.5f, 0.0f}), 2, kRate);
  }

  AudioEngine::handle Play3d(AudioClip& clip, Point at, float minDistance) {
    AudioEngine::handle h = audio.play3d(clip, at.x, at.y, at.z);
    // One measurement uses 11648 frames and the tone has 48000, so a test that measures several
    // times needs the loop to keep the voice alive.
    audio.setLooping(h, true);
    // The very large maximum distance keeps the far limit out of the measured range, so only
    // minDistance shapes the gain.
    audio.set3dSourceMinMaxDistance(h, minDistance, 1000000.0f);
    audio.set3dSourceAttenuation(h, AudioEngine::EXPONENTIAL_DISTANCE, 1.0f);
    // 3D settings take effect at this call, so it has to follow the setters above.
    audio.update3dAudio();
    return h;
  }
};

} // namespace

// The engine is never initialised here. Playing returns handle 0, which is never a valid voice,
// and the setters have to accept that handle.
TEST(AudioWithoutDevice, EveryCallIsAQuietNoOp) {
  AudioEngine audio;
  AudioClip clip;
  clip.setData(testsupport::MakeTone(440.0f, 0.1f, kRate, {0.5f}), 1, kRate);
  EXPECT_EQ(audio.getBackendString(), nullptr);
  EXPECT_EQ(audio.getBackendBufferSize(), 0u);
  AudioEngine::handle h = audio.play(clip);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(audio.play3d(clip, 1, 2, 3), 0u);
  EXPECT_FALSE(audio.isValidVoiceHandle(h));
  audio.setLooping(h, true);
  audio.setVolume(h, 0.5f);
  audio.setRelativePlaySpeed(h, 2.0f);
  audio.setPause(h, false);
  audio.seek(h, 0.0);
  audio.set3dSourceParameters(h, 0, 0, 0, 0, 0, 0);
  audio.set3dSourceMinMaxDistance(h, 1, 2);
  audio.set3dSourceAttenuation(h, 3, 1);
  audio.set3dListenerParameters(0, 0, 0, 0, 0, -1, 0, 1, 0);
  audio.update3dAudio();
  audio.stop(h);
  // The global volume is stored even without a device, so the getter gives it back.
  audio.setGlobalVolume(0.25f);
  EXPECT_EQ(audio.getGlobalVolume(), 0.25f);
  // Filled with ones so that any write by renderSamples, even of silence, would show.
  float out[4] = {1, 1, 1, 1};
  audio.renderSamples(out, 2);
  EXPECT_EQ(out[0], 1.0f) << "nothing rendered without a device";
  audio.deinit();
  EXPECT_FALSE(clip.upload());
}

TEST(AudioClipDecode, ReadsWavAndOggAndKeepsAMonoMix) {
  const auto dir = testsupport::MakeTempDir("audio-clip");
  std::vector<int16_t> stereo;
  // Each frame holds 1000 and 3000, so the mono mix should be their average, 2000. The 4800 frames
  // at 48 kHz last 0.1 s.
  for (int i = 0; i < 4800; ++i)
    stereo.insert(stereo.end(), {1000, 3000});
  ASSERT_TRUE(testsupport::WriteSoundFile(dir / "pair.wav", stereo, 2, kRate));
  ASSERT_TRUE(testsupport::WriteSoundFile(dir / "tone.ogg", testsupport::MakeTone(440, 0.5f, kRate, {0.5f}),
                                          1, kRate));

  AudioClip wav;
  ASSERT_EQ(wav.load((dir / "pair.wav").string()), 0);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sampleRate, kRate);
  EXPECT_EQ(wav.frames, 4800);
  ASSERT_EQ(wav.mono.size(), 4800u);
  EXPECT_EQ(wav.mono[100], 2000);
  EXPECT_NEAR(wav.getLength(), 0.1, 1e-9);

  AudioClip ogg;
  ASSERT_EQ(ogg.load((dir / "tone.ogg").string()), 0);
  EXPECT_EQ(ogg.channels, 1);
  // Vorbis is lossy and works in blocks, so the length is checked to within 0.01 s rather than
  // exactly.
  EXPECT_NEAR(ogg.getLength(), 0.5, 0.01);

  struct Bad {
    const char* name;
    const char* content;
  } bad[] = {{"missing.wav", nullptr}, {"junk.wav", "RIFF not really a wave file"}, {"empty.ogg", ""}};
  for (const Bad& b : bad) {
    // A null content means the file is never created, which tests a missing file; the empty string
    // creates a file of zero bytes.
    if (b.content) {
      std::FILE* f = std::fopen((dir / b.name).c_str(), "wb");
      std::fputs(b.content, f);
      std::fclose(f);
    }
    AudioClip clip;
    EXPECT_NE(clip.load((dir / b.name).string()), 0) << b.name;
    EXPECT_TRUE(clip.empty()) << b.name;
  }
  std::filesystem::remove_all(dir);
}

// With a rolloff of 1 the gain is minimum distance / distance, and distances below the minimum
// count as the minimum. For a minimum of 2, distance 4 gives 2/4 = 0.5, distance 8 gives 0.25, and
// 0.5 stays at 1.
TEST_F(LoopbackAudio, ExponentialGainIsFlatInsideMinAndHalvesAtTwiceIt) {
  struct Case {
    float distance;
    double gain; // relative to the gain at the minimum distance
  } cases[] = {{0.5f, 1.0}, {1.0f, 1.0}, {4.0f, 0.5}, {8.0f, 0.25}};
  AudioEngine::handle ref = Play3d(tone, {0, 0, -2}, 2.0f);
  const double atMin = Measure(audio).Total();
  audio.stop(ref);
  // The cases divide by this level, so a silent reference has to end the test here instead of
  // giving meaningless ratios.
  ASSERT_GT(atMin, 0.01);
  for (const Case& c : cases) {
    AudioEngine::handle h = Play3d(tone, {0, 0, -c.distance}, 2.0f);
    EXPECT_NEAR(Measure(audio).Total() / atMin, c.gain, 0.03) << "distance " << c.distance;
    audio.stop(h);
  }
}

TEST_F(LoopbackAudio, ThreeDChangesWaitForUpdate) {
  AudioEngine::handle h = Play3d(tone, {0, 0, -2}, 2.0f);
  const double near = Measure(audio).Total();
  // Moving from 2 to 8 with a minimum of 2 should cut the gain to 2/8 = 0.25, but only once
  // update3dAudio has run.
  audio.set3dSourceParameters(h, 0, 0, -8);
  EXPECT_NEAR(Measure(audio).Total() / near, 1.0, 0.03) << "not applied before update3dAudio";
  audio.update3dAudio();
  EXPECT_NEAR(Measure(audio).Total() / near, 0.25, 0.03);
}

TEST_F(LoopbackAudio, LeftAndRightFollowTheListener) {
  // The listener starts out facing -Z with +Y up, which puts a source at +X on its right.
  AudioEngine::handle h = Play3d(tone, {5, 0, 0}, 1.0f);
  Levels facingForward = Measure(audio);
  EXPECT_GT(facingForward.right, 2.0 * facingForward.left);
  // Turned around: the source at +X is now on the left.
  audio.set3dListenerParameters(0, 0, 0, 0, 0, 1, 0, 1, 0);
  audio.update3dAudio();
  Levels turned = Measure(audio);
  EXPECT_GT(turned.left, 2.0 * turned.right);
  audio.stop(h);
}

TEST_F(LoopbackAudio, ThreeDVoicePlaysTheMonoMix) {
  // The stereo clip is silent on the right; placed to the right, only a mono mix is heard there.
  AudioEngine::handle h = Play3d(leftOnly, {5, 0, 0}, 1.0f);
  Levels placed = Measure(audio);
  EXPECT_GT(placed.right, 2.0 * placed.left);
  audio.stop(h);
  // The same clip without a position keeps its channels apart, so its silent right side stays
  // silent. This shows that the mix above belongs to the 3D voice and not to the clip.
  AudioEngine::handle flat = audio.play(leftOnly);
  audio.setLooping(flat, true);
  Levels twoD = Measure(audio);
  EXPECT_GT(twoD.left, 0.1);
  EXPECT_LT(twoD.right, 0.01) << "a 2D voice plays the clip as it is";
}

TEST_F(LoopbackAudio, LoopsKeepPlayingAndEndedVoicesAreInvalid) {
  AudioClip blip;
  blip.setData(testsupport::MakeTone(480.0f, 0.05f, kRate, {0.5f}), 1, kRate);
  AudioEngine::handle looped = audio.play(blip);
  audio.setLooping(looped, true);
  AudioEngine::handle once = audio.play(blip);
  // Half a second is ten times the length of the 0.05 s blip: the single voice has long ended,
  // while the looped one has started over several times.
  Render(audio, kRate / 2);
  EXPECT_TRUE(audio.isValidVoiceHandle(looped));
  EXPECT_FALSE(audio.isValidVoiceHandle(once)) << "a voice that ended is gone";
  EXPECT_GT(Rms(Render(audio, 4800)).Total(), 0.1) << "the loop still sounds";
}

TEST_F(LoopbackAudio, StaleHandlesStayInvalidAndAreNeverReused) {
  EXPECT_FALSE(audio.isValidVoiceHandle(0));
  AudioEngine::handle first = audio.play(tone);
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(audio.isValidVoiceHandle(first));
  audio.stop(first);
  EXPECT_FALSE(audio.isValidVoiceHandle(first));
  std::vector<AudioEngine::handle> later;
  // Starting three times as many voices as the engine holds forces each slot to be taken over
  // repeatedly. Nothing is rendered in between, so the early voices are displaced and do not
  // simply end. A volume of 0 does not keep a voice from counting.
  for (int i = 0; i < 3 * AudioEngine::kMaxVoices; ++i)
    later.push_back(audio.play(tone, 0.0f));
  for (AudioEngine::handle h : later)
    EXPECT_NE(h, first);
  EXPECT_FALSE(audio.isValidVoiceHandle(first));
  EXPECT_TRUE(audio.isValidVoiceHandle(later.back()));
  EXPECT_FALSE(audio.isValidVoiceHandle(later.front())) << "the oldest voice gave way";
  audio.setVolume(first, 1.0f); // a stale handle touches nothing
}

TEST_F(LoopbackAudio, PausedVoiceIsValidAndSilentUntilUnpaused) {
  // The last argument starts the voice paused. The tone is not looped, but the single unpaused
  // measurement uses 11648 of its 48000 frames, so it cannot run out before the last check.
  AudioEngine::handle h = audio.play(tone, 1.0f, 0.0f, true);
  EXPECT_TRUE(audio.isValidVoiceHandle(h));
  EXPECT_LT(Measure(audio).Total(), 1e-4);
  audio.setPause(h, false);
  EXPECT_GT(Measure(audio).Total(), 0.05);
  audio.setPause(h, true);
  EXPECT_TRUE(audio.isValidVoiceHandle(h));
  EXPECT_LT(Measure(audio).Total(), 1e-4);
}

TEST_F(LoopbackAudio, VolumesAndTheClipDefault) {
  AudioEngine::handle full = audio.play(tone, 1.0f);
  audio.setLooping(full, true);
  const double reference = Measure(audio).Total();
  audio.stop(full);

  // Half the level is reached in two ways: first through the clip's own volume, then with the
  // voice set to 1.0 and the global volume to 0.5. The second shows that setVolume replaces the
  // clip default and that the global volume multiplies on top; otherwise 0.25 would be measured.
  tone.setVolume(0.5f);
  AudioEngine::handle byDefault = audio.play(tone); // -1: the clip's own volume
  audio.setLooping(byDefault, true);
  EXPECT_NEAR(Measure(audio).Total() / reference, 0.5, 0.02);
  audio.setVolume(byDefault, 1.0f);
  audio.setGlobalVolume(0.5f);
  EXPECT_EQ(audio.getGlobalVolume(), 0.5f);
  EXPECT_NEAR(Measure(audio).Total() / reference, 0.5, 0.02);
}

TEST_F(LoopbackAudio, PlaySpeedAndDopplerRaiseThePitch) {
  AudioEngine::handle still = Play3d(tone, {0, 0, -50}, 1.0f);
  // Without attenuation the source stays loud enough at 50 units for its crossings to be counted.
  audio.set3dSourceAttenuation(still, AudioEngine::NO_ATTENUATION, 1.0f);
  audio.update3dAudio();
  Render(audio, 2048);
  const int base = Crossings(Render(audio, 9600));

  audio.setRelativePlaySpeed(still, 1.5f);
  Render(audio, 2048);
  // With a base near 96 crossings, speed 1.5 should give about 144, with a tolerance of about 5.
  EXPECT_NEAR(Crossings(Render(audio, 9600)), base * 1.5, base * 0.05);
  audio.setRelativePlaySpeed(still, 0.0f); // ignored: keeps 1.5
  audio.setRelativePlaySpeed(still, -1.0f);
  Render(audio, 2048);
  EXPECT_NEAR(Crossings(Render(audio, 9600)), base * 1.5, base * 0.05);
  audio.setRelativePlaySpeed(still, 1.0f);

  // Approaching at 40 m/s; callers pass minus the velocity.
  audio.set3dSourceParameters(still, 0, 0, -50, 0, 0, -40);
  audio.update3dAudio();
  Render(audio, 2048);
  const int approaching = Crossings(Render(audio, 9600));
  // With sound at about 343 m/s, a source closing at 40 m/s is raised by 343 / (343 - 40), about
  // 1.13, so 1.08 leaves room for counting error.
  EXPECT_GT(approaching, base * 1.08) << "an approaching source sounds higher";
  // A listener moving toward the source, passed the same way, also raises it.
  audio.set3dSourceParameters(still, 0, 0, -50, 0, 0, 0);
  audio.set3dListenerParameters(0, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 40);
  audio.update3dAudio();
  Render(audio, 2048);
  // The source velocity was set back to zero, so only the listener's movement can raise the pitch:
  // (343 + 40) / 343 is about 1.12.
  EXPECT_GT(Crossings(Render(audio, 9600)), base * 1.08);
}

TEST_F(LoopbackAudio, SeekRestartsAndBackendIsReported) {
  ASSERT_NE(audio.getBackendString(), nullptr);
  EXPECT_GT(audio.getBackendBufferSize(), 0u);
  AudioClip blip;
  blip.setData(testsupport::MakeTone(480.0f, 0.1f, kRate, {0.5f}), 1, kRate);
  AudioEngine::handle h = audio.play(blip);
  // Half of the 4800-frame blip is played before the rewind. Without the seek, the next 2400
  // frames would bring the voice to its end and the validity check would fail.
  Render(audio, kRate / 20);
  audio.seek(h, 0.0);
  Render(audio, kRate / 20);
  EXPECT_TRUE(audio.isValidVoiceHandle(h)) << "rewound halfway, so not yet at the end";
  Render(audio, kRate / 10);
  EXPECT_FALSE(audio.isValidVoiceHandle(h));
}

// The refused file has 31 * 60 * 1000 = 1,860,000 frames, fewer than one minute at 48 kHz, so a
// limit on frames alone could hardly tell these cases apart. The load result and the log message
// have to agree in both cases.
TEST(AudioClipDecode, LengthIsLimitedByDurationNotFrames) {
  const auto dir = testsupport::MakeTempDir("audio-length");
  // At 1 kHz a long clip stays a small file; the limit is 30 minutes at any rate.
  struct Case {
    const char* name;
    int minutes;
    bool loads;
  } cases[] = {{"short.wav", 29, true}, {"long.wav", 31, false}};
  for (const Case& c : cases) {
    const std::vector<int16_t> samples(size_t(c.minutes) * 60 * 1000, 100);
    ASSERT_TRUE(testsupport::WriteSoundFile(dir / c.name, samples, 1, 1000));
    testsupport::LogCapture log;
    AudioClip clip;
    EXPECT_EQ(clip.load((dir / c.name).string()) == 0, c.loads) << c.name;
    EXPECT_EQ(log.Contains("at most 30 minutes"), !c.loads) << c.name;
  }
  std::filesystem::remove_all(dir);
}

