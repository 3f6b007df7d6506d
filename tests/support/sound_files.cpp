/*
 * Generates sine tones as 16-bit samples and writes such samples to sound files through
 * libsndfile. MakeTone's interleaved output can go straight to WriteSoundFile, given the same rate
 * and a channel count equal to the number of amplitudes.
 */
#include "sound_files.h"

#include <cmath>

#include <sndfile.h>

namespace testsupport {

std::vector<int16_t> MakeTone(float frequency, float seconds, int rate,
                              const std::vector<float>& amplitudes) {
  // Part frames are cut off: 0.5 s at 44100 Hz gives 22050.
  const int frames = static_cast<int>(seconds * rate);
  const size_t channels = amplitudes.size();
  std::vector<int16_t> out(frames * channels);
  for (int f = 0; f < frames; ++f) {
    const double s = std::sin(2.0 * M_PI * frequency * f / rate);
    for (size_t c = 0; c < channels; ++c)
      out[f * channels + c] = static_cast<int16_t>(s * amplitudes[c] * 32767.0);
  }
  return out;
}

bool WriteSoundFile(const std::filesystem::path& path, const std::vector<int16_t>& samples, int channels,
                    int rate) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format =
      path.extension() == ".ogg" ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  // libsndfile counts frames, not samples, so `channels` must not be zero; 10 stereo samples are 5
  // frames.
  const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
  const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
  sf_close(file);
  return ok;
}

} // namespace testsupport
