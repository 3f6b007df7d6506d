#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace resgen {

struct Clip {
  std::string name;
  int sampleRate = 44100;
  bool loops = false;         // looping clips wrap onto themselves without a step
  std::vector<float> samples; // mono, -1..1
};

std::vector<Clip> MakeClips();

// 16-bit PCM mono RIFF/WAVE.
std::vector<uint8_t> EncodeWav(const Clip& clip);

} // namespace resgen
