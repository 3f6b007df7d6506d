#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testsupport {

// Interleaved 16-bit sine, `channels` per frame, each channel with its own amplitude (0..1).
std::vector<int16_t> MakeTone(float frequency, float seconds, int rate, const std::vector<float>& amplitudes);

// Writes a ".wav" (PCM 16) or ".ogg" (Vorbis) file, chosen by the extension; false on failure.
bool WriteSoundFile(const std::filesystem::path& path, const std::vector<int16_t>& samples, int channels,
                    int rate);

} // namespace testsupport
