#pragma once

// Small deterministic helpers shared by the generators: hashing, noise,
// images, and whole-file writes.

#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace resgen {

// PCG32: the same sequence on every platform for a given seed.
class Rng {
public:
  explicit Rng(uint64_t seed) : state_(0) {
    Next();
    state_ += seed;
    Next();
  }
  uint32_t Next() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }
  // [0, 1)
  float Float() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
  float Range(float lo, float hi) { return lo + (hi - lo) * Float(); }

private:
  uint64_t state_;
};

uint32_t Hash(int32_t x, int32_t y, uint32_t seed);
// Value noise in [-1, 1]; lattice points repeat every `period` cells (0: never).
float ValueNoise(float x, float y, uint32_t seed, int period = 0);
// Sum of octaves, each twice the frequency and `gain` times the amplitude; result roughly in [-1, 1].
float Fbm(float x, float y, uint32_t seed, int octaves, float gain = 0.5f, int period = 0);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba; // rows top-down, as stored in the PNG

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 255) {}
  void Set(int x, int y, glm::vec4 c);
  glm::vec4 Get(int x, int y) const;
};

std::vector<uint8_t> EncodePng(const Image& image);

// Writes through a temporary file in the same folder and renames it into place.
bool WriteFileWhole(const std::filesystem::path& path, const void* data, size_t size);
inline bool WriteFileWhole(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  return WriteFileWhole(path, bytes.data(), bytes.size());
}
inline bool WriteFileWhole(const std::filesystem::path& path, std::string_view text) {
  return WriteFileWhole(path, text.data(), text.size());
}

// Text with a 5x7 block font, `scale` pixels per font pixel; returns the width drawn.
int DrawText(Image& image, int x, int y, std::string_view text, int scale, glm::vec4 color);
int TextWidth(std::string_view text, int scale);

float Smoothstep(float edge0, float edge1, float x);

} // namespace resgen
