/*
 * Checks the part of textures that needs no GL context: decoding files into pixel buffers,
 * choosing sampling settings, and passing the buffer on by moves. Images are written on the spot,
 * so the decoded bytes are known. Build and Delete are called only in states where they return
 * early.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "log_capture.h"
#include "temp_files.h"
#include "texture.h"

namespace {

TEST(RenderTexture, RowsFlippedOnLoad) {
  testsupport::TempDir dir("render-texture");
  // 2x2 image, top row red, bottom row blue (file order is top-down).
  const uint8_t pixels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  const std::string path = (dir / "t.png").string();
  // The last argument is the row stride in bytes, 2 pixels times 4 channels; a result of 0 means
  // the write failed.
  ASSERT_NE(stbi_write_png(path.c_str(), 2, 2, 4, pixels, 8), 0);
  Texture t;
  ASSERT_TRUE(t.LoadFromFile(path));
  EXPECT_EQ(t.width, 2);
  EXPECT_EQ(t.height, 2);
  EXPECT_EQ(t.channels, 4);
  EXPECT_EQ(t.path, path);
  ASSERT_NE(t.buffer, nullptr);
  EXPECT_EQ(t.buffer[0], 0); // row 0 is now the bottom (blue) row
  EXPECT_EQ(t.buffer[2], 255);
  EXPECT_EQ(t.buffer[8], 255); // row 1 is red
  EXPECT_EQ(t.buffer[10], 0);
}

TEST(RenderTexture, ThreeChannelFileDecodesToFour) {
  testsupport::TempDir dir("render-texture");
  const uint8_t rgb[3] = {10, 20, 30};
  const std::string path = (dir / "rgb.png").string();
  ASSERT_NE(stbi_write_png(path.c_str(), 1, 1, 3, rgb, 3), 0);
  Texture t;
  ASSERT_TRUE(t.LoadFromFile(path));
  // channels keeps the count found in the file, while the buffer holds four bytes per pixel with
  // the missing alpha set to 255.
  EXPECT_EQ(t.channels, 3);
  EXPECT_EQ(t.buffer[3], 255);
}

TEST(RenderTexture, UndecodableFileLeavesWidthZero) {
  testsupport::TempDir dir("render-texture");
  ASSERT_TRUE(testsupport::WriteFile(dir / "bad.png", "not a png"));
  Texture t;
  EXPECT_FALSE(t.LoadFromFile((dir / "bad.png").string()));
  EXPECT_EQ(t.width, 0);
  EXPECT_EQ(t.buffer, nullptr);
  EXPECT_FALSE(t.LoadFromFile((dir / "missing.png").string()));
}

TEST(RenderTexture, SamplingTable) {
  struct Case {
    GLenum filtering, edgeMode;
    bool mipmaps;
    GLint min, mag, wrap;
  } cases[] = {
      {GL_NEAREST, GL_REPEAT, true, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT},
      {GL_LINEAR, GL_REPEAT, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
      {0, GL_CLAMP_TO_EDGE, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
      {GL_NEAREST, GL_MIRRORED_REPEAT, false, GL_NEAREST, GL_NEAREST, GL_REPEAT},
      {GL_LINEAR, GL_CLAMP_TO_EDGE, false, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
      {GL_LINEAR_MIPMAP_LINEAR, 0, false, GL_LINEAR, GL_LINEAR, GL_REPEAT},
  };
  // Without mipmaps the min filter must be a plain one, since GL treats a mipmap filter on a
  // texture lacking its levels as incomplete. An unset filter falls back to linear, and mirrored
  // repeat to plain repeat.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filtering << " " << c.edgeMode << " " << c.mipmaps);
    const TextureSampling s = SamplingFor({c.filtering, c.edgeMode, c.mipmaps, 1.5f});
    EXPECT_EQ(s.minFilter, c.min);
    EXPECT_EQ(s.magFilter, c.mag);
    EXPECT_EQ(s.wrap, c.wrap);
    EXPECT_EQ(s.setLodBias, c.mipmaps);
  }
}

TEST(RenderTexture, MoveTransfersTheBuffer) {
  // The Texture takes this block over, so the test never frees it.
  uint8_t* pixels = static_cast<uint8_t*>(std::malloc(4));
  Texture a(pixels, 1, 1, 4);
  a.path.push_back('p');
  Texture b(std::move(a));
  EXPECT_EQ(b.buffer, pixels);
  EXPECT_EQ(a.buffer, nullptr);
  EXPECT_EQ(a.width, 0);
  Texture c;
  c = std::move(b);
  EXPECT_EQ(c.buffer, pixels);
  EXPECT_EQ(c.path, "p");
  EXPECT_EQ(b.buffer, nullptr);
  // Self-contained: ASan reports a double free or leak if ownership is wrong.
  std::vector<Texture> v;
  v.reserve(1);
  v.push_back(std::move(c));
  EXPECT_EQ(v[0].buffer, pixels);
}

TEST(RenderTexture, UploadWithoutPixelsOnlyLogs) {
  testsupport::LogCapture log;
  Texture t;
  t.path = "x.png";
  t.Build(); // no GL call: the buffer is null
  EXPECT_TRUE(log.Contains("Failed building texture, buffer is null: x.png"));
  // A nonzero id counts as built, and this is reported although the buffer is still null.
  t.id = 5;
  log.Clear();
  t.Build();
  EXPECT_TRUE(log.Contains("Attempting to build a texture that is already built: x.png"));
  // GL never handed out this id, so it is cleared before Delete.
  t.id = 0;
  t.Delete(); // width 0: no GL call
}

} // namespace
