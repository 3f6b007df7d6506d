#include "random.h"

uint64_t BuildTimeIncrement() {
  static const char kTime[] = __TIME__; // 8 characters and the NUL
  uint64_t value = 0;
  for (char c : kTime) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

float Pcg32Random::NextFloat() {
  state = state * 6364136223846793005ULL + (increment | 1ULL);
  const uint32_t x = static_cast<uint32_t>(((state >> 18) ^ state) >> 27);
  const uint32_t r = static_cast<uint32_t>(state >> 59);
  const uint32_t out = (x >> r) | (x << ((32 - r) & 31));
  return static_cast<float>(out) * 0x1p-32f;
}
