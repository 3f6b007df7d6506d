/*
 * Steps a 64-bit state linearly and scrambles it into floats; the increment picks the sequence.
 */
#include "random.h"

uint64_t PackTimeText(const char (&text)[9]) {
  uint64_t value = 0;
  for (char c : text) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

uint64_t BuildTimeIncrement() {
  return PackTimeText(__TIME__);
}

void Pcg32Random::Reseed(uint64_t newIncrement) {
  state = 0;
  increment = newIncrement;
}

float Pcg32Random::NextFloat() {
  state = state * 6364136223846793005ULL + (increment | 1ULL);
  const uint32_t x = static_cast<uint32_t>(((state >> 18) ^ state) >> 27);
  const uint32_t r = static_cast<uint32_t>(state >> 59);
  // Rotates right by r; the mask turns the shift by 32 at r = 0, which is undefined, into 0.
  const uint32_t out = (x >> r) | (x << ((32 - r) & 31));
  return static_cast<float>(out) * 0x1p-32f;
}
