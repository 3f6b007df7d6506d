#pragma once

#include <string>

class AudioClip;

// The car's engine and gearbox clips: names from the configuration, then the
// clips they resolve to (null until resolved).
struct CarAudioClips {
  std::string engineOnHiClip = "engine_hi";
  std::string transmissionClip = "transmission_clean";
  std::string turboClip = "turbine";
  std::string gearUpshiftClip = "gear_squeak";
  std::string gearDownshiftClip = "shift";
  AudioClip* engineOnHi = nullptr;
  AudioClip* transmission = nullptr;
  AudioClip* turbo = nullptr;
  AudioClip* gearUpshift = nullptr;
  AudioClip* gearDownshift = nullptr;
};
