/*
 * Supplies the deterministic building blocks for generated content: integer hashing, tiling noise,
 * a small RGBA image with block text, PNG encoding and file writing. Noise builds up in layers,
 * with Fbm summing ValueNoise, which blends Lattice values that come from Hash. Pixels go through
 * Image::Set, DrawText included, and EncodePng turns the finished image into bytes for
 * WriteFileWhole. No function here keeps state between calls, so equal arguments give equal
 * results.
 */
#include "common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stb_image_write.h>
#include <system_error>

namespace resgen {

// Unsigned arithmetic wraps by definition, so negative coordinates and overflowing products are
// well defined. Changing any constant or shift changes every noise value built on it.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u;
  h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

namespace {
float Lattice(int32_t x, int32_t y, uint32_t seed, int period) {
  if (period > 0) {
    // The % operator keeps the sign of the dividend, so one step is not enough: with period 4, x =
    // -1 gives -1, then 3 after adding the period. The last % folds the non-negative remainders
    // back below the period.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
  }
  // Keeping the top 24 bits lets the integer fit a float exactly. Hash 0 maps to -1 and the
  // largest value stays just below 1.
  return static_cast<float>(Hash(x, y, seed) >> 8) * (2.0f / 16777216.0f) - 1.0f;
}
} // namespace

float ValueNoise(float x, float y, uint32_t seed, int period) {
  // Rounds down rather than toward zero, so negative input keeps a fraction in [0, 1): x = -0.25
  // falls in cell -1 with tx = 0.75.
  float fx = std::floor(x), fy = std::floor(y);
  int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  float tx = x - fx, ty = y - fy;
  // This fade has zero first and second derivatives at 0 and 1, so neighbouring cells join without
  // visible creases along the lattice.
  tx = tx * tx * tx * (tx * (tx * 6.0f - 15.0f) + 10.0f);
  ty = ty * ty * ty * (ty * (ty * 6.0f - 15.0f) + 10.0f);
  float a = Lattice(ix, iy, seed, period), b = Lattice(ix + 1, iy, seed, period);
  float c = Lattice(ix, iy + 1, seed, period), d = Lattice(ix + 1, iy + 1, seed, period);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Needs at least one octave, because the sum is divided by the total amplitude. Three octaves at
// gain 0.5 weigh 1, 0.5 and 0.25, so the sum is divided by 1.75.
float Fbm(float x, float y, uint32_t seed, int octaves, float gain, int period) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * ValueNoise(x, y, seed + static_cast<uint32_t>(i) * 101u, period);
    norm += amp;
    amp *= gain;
    x *= 2.0f;
    y *= 2.0f;
    // The period grows with the frequency so that the finer octaves repeat over the same input
    // distance as the first.
    if (period > 0) period *= 2;
  }
  return sum / norm;
}

// The edges must differ. Passing edge0 above edge1 gives a falling ramp: edges 2 and 0 with x =
// 0.5 give t = 0.75 and a result of about 0.84.
float Smoothstep(float edge0, float edge1, float x) {
  float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

void Image::Set(int x, int y, glm::vec4 c) {
  // Pixels outside the image are dropped, which is how DrawText clips text that runs over an edge.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f));
}

glm::vec4 Image::Get(int x, int y) const {
  // Reads outside the image return the nearest edge pixel, unlike Set, which ignores such
  // coordinates. The image must hold at least one pixel.
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

namespace {
// Callback for stb_image_write; context is the output vector that EncodePng passes in, and each
// chunk is appended after the previous ones.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}
} // namespace

std::vector<uint8_t> EncodePng(const Image& image) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(AppendBytes, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4);
  return out;
}

bool WriteFileWhole(const std::filesystem::path& path, const void* data, size_t size) {
  std::error_code ec;
  // The error code is not checked here: if the folder is missing afterwards, opening the temporary
  // file fails and the function returns false.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Pushes buffered bytes out so that a failed write shows in the stream state before the
    // rename. The enclosing block then closes the file, which Windows needs before it can be
    // renamed.
    out.flush();
    if (!out) return false;
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

namespace {
// 5x7 glyphs, one row per byte, the low five bits from left (bit 4) to right (bit 0).
struct Glyph {
  char c;
  uint8_t rows[7];
};
// The blank glyph must stay last, since FindGlyph falls back to the final entry.
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

// Never returns null: a character without a glyph, such as a lowercase letter, is drawn as a
// blank.
const Glyph* FindGlyph(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return &kFont[sizeof(kFont) / sizeof(kFont[0]) - 1];
}
} // namespace

// Each character takes 6 font pixels, 5 for the glyph and 1 for the gap, and the gap after the
// last one is subtracted: 3 characters at scale 2 give 36 - 2 = 34.
int TextWidth(std::string_view text, int scale) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
}

int DrawText(Image& image, int x, int y, std::string_view text, int scale, glm::vec4 color) {
  int pen = x;
  for (char c : text) {
    const Glyph* g = FindGlyph(c);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col) {
        if (!(g->rows[row] & (0x10 >> col))) continue;
        for (int sy = 0; sy < scale; ++sy)
          for (int sx = 0; sx < scale; ++sx)
            image.Set(pen + col * scale + sx, y + row * scale + sy, color);
      }
    pen += 6 * scale;
  }
  // The pen advance includes the trailing gap, so this is one scale wider than TextWidth for
  // non-empty text.
  return pen - x;
}

} // namespace resgen
