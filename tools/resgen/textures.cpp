/*
 * Computes the road, scenery, car, effect and screen pictures pixel by pixel from formulas. A
 * texture function hands a lambda to Paint, which calls it for every pixel and returns the filled
 * Image by value; the lambda turns x and y into noise or 0..1 coordinates and mixes a colour from
 * them. The two screens then draw text over the painted image. No state is kept between calls.
 * Noise seeds are constants that differ from call to call, so the layers of one picture do not
 * share a pattern.
 */
#include "textures.h"

#include <algorithm>
#include <cmath>

namespace resgen {

namespace {

// Periodic fbm over a square texture of `size` pixels with `cells` noise cells across.
float TileNoise(int x, int y, int size, int cells, uint32_t seed, int octaves = 4, float gain = 0.5f) {
  // The cast comes before the division, so neighbouring pixels get fractional positions: with 64
  // cells over 256 pixels, x = 2 lands at 0.5. The cell count also goes to Fbm as the period,
  // because x = size lands exactly on `cells` and must match x = 0.
  float fx = static_cast<float>(x) * cells / size, fy = static_cast<float>(y) * cells / size;
  return Fbm(fx, fy, seed, octaves, gain, cells);
}

// Alpha defaults to opaque. Multiplying the returned vec4 scales alpha as well, so painters that
// shade a finished colour set alpha back to 1 afterwards.
glm::vec4 Rgb(float r, float g, float b, float a = 1.0f) {
  return {r, g, b, a};
}

// Weight of the two lines where wheels run, across a road texture (u 0..1).
float WheelTrack(float u, float width) {
  // The abs folds both halves together, so the peaks of 1 lie at u = 0.28 and 0.72. One `width`
  // away from a peak the weight has dropped to about 0.37.
  return std::exp(-std::pow((std::abs(u - 0.5f) - 0.22f) / width, 2.0f));
}

// The callable runs once per pixel, row by row. A lambda with several returns must give the same
// type in each, here glm::vec4.
template <typename F> Image Paint(int w, int h, F&& f) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.Set(x, y, f(x, y));
  return img;
}
} // namespace

Image TarmacTexture() {
  const int n = 256;
  return Paint(n, n, [&](int x, int y) {
    float grain = TileNoise(x, y, n, 64, 11, 3) * 0.06f + TileNoise(x, y, n, 8, 12, 3) * 0.05f;
    float speck = (Hash(x, y, 13) % 97 == 0) ? 0.12f : 0.0f;
    float g = 0.30f + grain + speck;
    glm::vec4 c = Rgb(g, g, g * 1.04f);
    float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
    // Edge lines 12 cm wide, 25 cm in from each edge; a dashed centre line.
    bool edge = (u > 0.035f && u < 0.052f) || (u > 0.948f && u < 0.965f);
    // Two whole dash periods fit in the tile, so the pattern continues across the v seam; paint
    // covers the first 55 percent of each period.
    bool centre = std::abs(u - 0.5f) < 0.009f && std::fmod(v * 2.0f, 1.0f) < 0.55f;
    if (edge || centre) {
      // Wear is the blend weight of the paint, so where it is low the tarmac shows through the
      // line.
      float wear = 0.75f + 0.25f * TileNoise(x, y, n, 32, 14, 2);
      c = glm::mix(c, Rgb(0.88f, 0.88f, 0.84f), wear);
    }
    // Darker wheel tracks.
    float track = WheelTrack(u, 0.06f);
    c *= 1.0f - 0.08f * track;
    c.a = 1.0f;
    return c;
  });
}

Image GravelTexture() {
  const int n = 256;
  return Paint(n, n, [&](int x, int y) {
    float big = TileNoise(x, y, n, 4, 21, 3);
    float stones = TileNoise(x, y, n, 96, 22, 2);
    float fine = TileNoise(x, y, n, 128, 23, 1);
    float g = 0.50f + big * 0.06f + stones * 0.12f + fine * 0.05f;
    float u = (x + 0.5f) / n;
    // Two compacted lines where wheels run.
    float track = WheelTrack(u, 0.07f);
    g -= 0.06f * track;
    return Rgb(g * 1.05f, g * 0.93f, g * 0.78f);
  });
}

Image SnowTexture() {
  const int n = 256;
  return Paint(n, n, [&](int x, int y) {
    float drift = TileNoise(x, y, n, 4, 31, 4);
    float grain = TileNoise(x, y, n, 128, 32, 1);
    float u = (x + 0.5f) / n;
    float rut = WheelTrack(u, 0.05f);
    float g = 0.90f + drift * 0.05f + grain * 0.02f - rut * 0.12f;
    // Blue is the only channel scaled above 1, so it alone needs the cap: g = 0.97 would give
    // 1.009.
    return Rgb(g * 0.97f, g * 0.99f, std::min(1.0f, g * 1.04f));
  });
}

// Like SnowTexture but without wheel ruts, since a rut would repeat in every tile of an open
// field.
Image SnowFieldTexture() {
  const int n = 256;
  return Paint(n, n, [&](int x, int y) {
    float drift = TileNoise(x, y, n, 4, 35, 4);
    float grain = TileNoise(x, y, n, 64, 36, 2);
    float g = 0.88f + drift * 0.07f + grain * 0.03f;
    return Rgb(g * 0.95f, g * 0.98f, std::min(1.0f, g * 1.05f));
  });
}

Image VergeTexture() {
  const int n = 256;
  return Paint(n, n, [&](int x, int y) {
    float patch = TileNoise(x, y, n, 8, 41, 4);
    float fine = TileNoise(x, y, n, 64, 42, 2);
    glm::vec4 dirt = Rgb(0.42f, 0.35f, 0.25f), grass = Rgb(0.36f, 0.45f, 0.22f);
    // Noise picks the mix: a patch of -0.42 or less is all dirt, 0 is half and half, and 0.42 or
    // more is all grass.
    float t = std::clamp(0.5f + patch * 1.2f, 0.0f, 1.0f);
    glm::vec4 c = glm::mix(dirt, grass, t) * (0.9f + fine * 0.15f);
    c.a = 1.0f;
    return c;
  });
}

Image GrassTexture() {
  const int n = 256;
  return Paint(n, n, [&](int x, int y) {
    float patch = TileNoise(x, y, n, 4, 51, 4);
    float blades = TileNoise(x, y, n, 128, 52, 2);
    float mid = TileNoise(x, y, n, 32, 53, 2);
    glm::vec4 c = Rgb(0.34f, 0.48f, 0.20f) * (0.95f + patch * 0.18f + blades * 0.12f + mid * 0.08f);
    c.r += std::max(0.0f, patch) * 0.06f;
    c.a = 1.0f;
    return c;
  });
}

// Two surfaces share the image: green in the left half, brown in the right. UVs must stay within
// their own half.
Image TreeTexture() {
  const int n = 64;
  return Paint(n, n, [&](int x, int y) {
    if (x < n / 2) {
      float g = 0.75f + TileNoise(x, y, n, 16, 61, 2) * 0.25f;
      return Rgb(0.12f * g, 0.28f * g, 0.12f * g);
    }
    // Scaling x by 4 makes the noise change faster across than down, which draws it out into
    // streaks along y.
    float g = 0.8f + TileNoise(x * 4, y, n, 16, 62, 2) * 0.2f;
    return Rgb(0.33f * g, 0.23f * g, 0.15f * g);
  });
}

Image BarrierTexture() {
  const int n = 64;
  return Paint(n, n, [&](int x, int y) {
    // Diagonal stripes 16 pixels wide. A red and white pair takes 32 pixels, which divides 64, so
    // the stripes meet at the tile edges.
    bool red = ((x + y) / 16) % 2 == 0;
    float dirt = 0.9f + TileNoise(x, y, n, 8, 71, 2) * 0.1f;
    return red ? Rgb(0.78f * dirt, 0.10f * dirt, 0.08f * dirt)
               : Rgb(0.92f * dirt, 0.92f * dirt, 0.90f * dirt);
  });
}

Image SignTexture() {
  const int w = 128, h = 64;
  return Paint(w, h, [&](int x, int y) {
    // Two chevrons ">" on yellow, black border.
    if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3) return Rgb(0.05f, 0.05f, 0.05f);
    float fy = std::abs((y + 0.5f) - h * 0.5f);
    for (int k = 0; k < 2; ++k) {
      float cx = 34.0f + 52.0f * k;
      // The left edge of the chevron moves back as the row leaves the middle, so the tip points to
      // +x: for k = 0 it starts near 34 at the centre and near 15 at the ends.
      float d = (x + 0.5f) - (cx - fy * 0.8f);
      if (d > 0.0f && d < 14.0f && fy < 24.0f) return Rgb(0.05f, 0.05f, 0.05f);
    }
    return Rgb(0.95f, 0.78f, 0.08f);
  });
}

Image HayTexture() {
  const int n = 64;
  return Paint(n, n, [&](int x, int y) {
    float straw = TileNoise(x, y * 8, n, 16, 81, 2);
    float g = 0.85f + straw * 0.15f;
    return Rgb(0.80f * g, 0.68f * g, 0.36f * g);
  });
}

// An atlas: livery in the left half; on the right, slats at the top, then a white and a yellow
// patch side by side, then near-black below. UVs depend on these borders, so move both together.
Image CarBodyTexture() {
  const int n = 256;
  return Paint(n, n, [&](int x, int y) {
    float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
    float shade = 0.97f + TileNoise(x, y, n, 16, 91, 2) * 0.03f;
    if (u < 0.5f) {
      // Paint with the livery: a white band and an orange pinstripe across the v range.
      glm::vec4 c = Rgb(0.08f, 0.22f, 0.62f);
      if (v > 0.22f && v < 0.30f) c = Rgb(0.92f, 0.92f, 0.92f);
      if (v > 0.31f && v < 0.33f) c = Rgb(0.95f, 0.45f, 0.05f);
      c *= shade;
      c.a = 1.0f;
      return c;
    }
    if (v < 0.25f) {
      // Grille and plastics.
      float slat = (y / 4) % 2 == 0 ? 0.06f : 0.12f;
      return Rgb(slat, slat, slat);
    }
    if (v < 0.5f) return u < 0.75f ? Rgb(1.0f, 1.0f, 1.0f) : Rgb(0.95f, 0.85f, 0.15f);
    return Rgb(0.10f * shade, 0.10f * shade, 0.11f * shade);
  });
}

Image WheelTexture() {
  // Four columns of 64 pixels, each with a square wheel face above and its tread below; blur grows
  // with the column.
  const int w = 256, h = 128, col = 64;
  // Sharp rim of column 0, then rotation-blurred copies.
  auto rim = [](float px, float py, float angleOffset) {
    float dx = px - 0.5f, dy = py - 0.5f;
    // Doubled so that r = 1 touches the cell edge. The tests below run from the outside in, so
    // their order matters.
    float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
    float a = std::atan2(dy, dx) + angleOffset;
    if (r > 0.98f) return glm::vec3(0.05f);
    if (r > 0.70f) return glm::vec3(0.08f);                   // tyre wall
    if (r > 0.64f) return glm::vec3(0.55f);                   // rim lip
    if (r < 0.14f) return glm::vec3(0.35f);                   // hub
    float spoke = std::cos(a * 5.0f) > 0.55f ? 0.62f : 0.18f; // five spokes
    return glm::vec3(spoke);
  };
  return Paint(w, h, [&](int x, int y) {
    int column = x / col;
    float px = (x % col + 0.5f) / col;
    if (y < h / 2) {
      float py = (y + 0.5f) / (h / 2);
      glm::vec3 sum(0.0f);
      int samples = column == 0 ? 1 : 24;
      float spread = 0.25f * column;
      for (int i = 0; i < samples; ++i) {
        // Samples spread evenly around the unturned angle: column 3 covers -0.375 to 0.375
        // radians. The single-sample case is split off because samples - 1 would be zero. Only the
        // spokes depend on the angle, so the rings stay sharp.
        float off = samples == 1 ? 0.0f : spread * (static_cast<float>(i) / (samples - 1) - 0.5f);
        sum += rim(px, py, off);
      }
      glm::vec3 c = sum / static_cast<float>(samples);
      return glm::vec4(c, 1.0f);
    }
    // Tread: blocks that smear out with the column.
    float py = (y - h / 2 + 0.5f) / (h / 2);
    float block = std::fmod(py * 16.0f, 1.0f) < 0.5f ? 0.13f : 0.06f;
    // Gives 0, 0.45, 0.9 and 1 for the four columns. The target 0.095 is the mean of the two block
    // shades, so the last column is flat without a change in brightness.
    float smear = std::min(1.0f, column * 0.45f);
    float g = glm::mix(block, 0.095f, smear);
    (void)px;
    return Rgb(g, g, g);
  });
}

Image GlassTexture() {
  return Paint(8, 8, [](int, int y) { return Rgb(0.10f, 0.14f, 0.20f + y * 0.01f, 0.72f); });
}

Image ShadowBlobTexture() {
  const int n = 128;
  return Paint(n, n, [&](int x, int y) {
    // A soft ellipse a little larger than the car (2.6 m x 5 m of the 10 m
    // square the shaders map it to), so that it shows around the body.
    float u = (x + 0.5f) / n - 0.5f, v = (y + 0.5f) / n - 0.5f;
    // e is 1 on the ellipse itself; the fade runs from 0.65 to 1.35 of it.
    float e = std::sqrt((u / 0.13f) * (u / 0.13f) + (v / 0.25f) * (v / 0.25f));
    float a = 1.0f - Smoothstep(0.65f, 1.35f, e);
    // A clear rim keeps clamped sampling from dragging shadow outside the square. The fade already
    // ends at 0.34 of the 0.5 half size, so this matters only if the ellipse grows.
    if (x == 0 || y == 0 || x == n - 1 || y == n - 1) a = 0.0f;
    return Rgb(a, a, a, a);
  });
}

Image SmokeTexture() {
  const int n = 64;
  return Paint(n, n, [&](int x, int y) {
    float u = (x + 0.5f) / n - 0.5f, v = (y + 0.5f) / n - 0.5f;
    float r = std::sqrt(u * u + v * v) * 2.0f;
    float puff = 0.75f + 0.25f * Fbm(x / 10.0f, y / 10.0f, 101, 3);
    // Fully faded at r = 1, so the square outline of the sprite does not show.
    float a = std::clamp((1.0f - Smoothstep(0.2f, 1.0f, r)) * puff, 0.0f, 1.0f);
    float g = 0.85f + 0.15f * puff;
    return Rgb(g, g, g, a);
  });
}

Image IntroTexture() {
  // 4:3 like the default window; the intro fits the whole picture to any
  // other window shape.
  const int w = 512, h = 384;
  Image img = Paint(w, h, [&](int x, int y) {
    float v = static_cast<float>(y) / h, u = static_cast<float>(x) / w;
    glm::vec4 sky = glm::mix(Rgb(0.45f, 0.60f, 0.82f), Rgb(0.86f, 0.82f, 0.74f), v);
    // Two mountain ridges and a road winding to the horizon.
    float far = 0.50f - 0.16f * (0.5f + 0.5f * Fbm(u * 4.0f, 0.0f, 111, 4));
    float near = 0.66f - 0.12f * (0.5f + 0.5f * Fbm(u * 3.0f, 5.0f, 112, 4));
    glm::vec4 c = sky;
    if (v > far) c = Rgb(0.55f, 0.60f, 0.68f);
    if (v > far && v < far + 0.03f) c = Rgb(0.95f, 0.96f, 0.98f);
    if (v > near) c = Rgb(0.22f, 0.36f, 0.18f) * (0.9f + 0.2f * (v - near));
    float roadCentre = 0.5f + 0.25f * std::sin(v * 9.0f) * (1.0f - v);
    // Also evaluated for pixels above the ridge, where the max keeps pow from getting a negative
    // base and returning NaN.
    float roadHalf = 0.02f + 0.30f * std::pow(std::max(0.0f, v - near) / (1.0f - near), 1.3f);
    if (v > near && std::abs(u - roadCentre) < roadHalf) c = Rgb(0.32f, 0.32f, 0.34f);
    c.a = 1.0f;
    return c;
  });
  // One picture serves every stage of the resources folder: it names none.
  const char* title = "KESTRAVEL";
  int scale = 8;
  int tw = TextWidth(title, scale);
  // The black copy goes first, 4 pixels right and down, to lie under the title as its shadow.
  DrawText(img, (w - tw) / 2 + 4, 52, title, scale, Rgb(0.0f, 0.0f, 0.0f, 1.0f));
  DrawText(img, (w - tw) / 2, 48, title, scale, Rgb(0.98f, 0.55f, 0.08f));
  const char* hint = "PRESS ENTER";
  DrawText(img, (w - TextWidth(hint, 2)) / 2, h - 32, hint, 2, Rgb(1.0f, 1.0f, 1.0f));
  return img;
}

Image LoadingTexture() {
  const int w = 256, h = 64;
  Image img = Paint(w, h, [](int, int) { return Rgb(0.0f, 0.0f, 0.0f, 1.0f); });
  const char* text = "LOADING";
  // TextWidth and DrawText must be given the same scale, or the word leaves the centre.
  DrawText(img, (w - TextWidth(text, 4)) / 2, (h - 28) / 2, text, 4, Rgb(0.98f, 0.55f, 0.08f));
  return img;
}

} // namespace resgen
