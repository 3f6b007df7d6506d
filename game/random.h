#pragma once

#include <cstdint>

// The increment the game's generators start from: the build's time of day
// ("HH:MM:SS" and its NUL) packed into 64 bits, so each build shakes differently.
uint64_t BuildTimeIncrement();

// A small PCG32 (XSH-RR) generator of floats for visual randomness only.
class Pcg32Random {
public:
  uint64_t state = 0;
  uint64_t increment;

  explicit Pcg32Random(uint64_t increment = BuildTimeIncrement()) : increment(increment) {}

  // Advances the state; a value in [0, 1] (1.0 itself can occur).
  float NextFloat();
};
