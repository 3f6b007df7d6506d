#pragma once

#include <cstdint>

// A time of day as "HH:MM:SS" and its NUL, nine bytes shifted into 64 bits one
// after another, so the first byte falls out again.
uint64_t PackTimeText(const char (&text)[9]);

// The increment the game's generators start from: the build's time of day
// packed as above, so each build shakes differently.
uint64_t BuildTimeIncrement();

// The increment of tests and benchmarks (the time text "23:12:49" packed as
// above): with it the generators give the same values in every build.
constexpr uint64_t kFixedRandomIncrement = 0x333A31323A343900ULL;

// A small PCG32 (XSH-RR) generator of floats for visual randomness only.
class Pcg32Random {
public:
  uint64_t state = 0;
  uint64_t increment;

  explicit Pcg32Random(uint64_t increment = BuildTimeIncrement()) : increment(increment) {}

  // Back to the start of the sequence of `increment`.
  void Reseed(uint64_t increment);

  // Advances the state; a value in [0, 1] (1.0 itself can occur).
  float NextFloat();
};
