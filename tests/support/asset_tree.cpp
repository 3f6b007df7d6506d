/*
 * Writes small picture, sound and text files under a root the caller names, then loads such a
 * folder through an AssetManager. MakeTree fills the root by way of WritePng and WriteWav, and
 * Loaded turns a filled root into a manager. A failed ASSERT in these void helpers leaves just the
 * helper: the test is marked failed, but the calling code runs on.
 */
#include "asset_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include <stb_image_write.h>

#include "asset_manager.h"
#include "sound_files.h"
#include "temp_files.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {
const char* kShader = "#shader vertex\nvoid main() {}\n#shader fragment\nvoid main() {}\n";
} // namespace

void WritePng(const fs::path& path, unsigned char r, unsigned char g, unsigned char b) {
  fs::create_directories(path.parent_path());
  std::vector<unsigned char> pixels;
  for (int i = 0; i < 16; ++i)
    pixels.insert(pixels.end(), {r, g, b, 255});
  // The last 16 is the row stride: 4 pixels of 4 bytes.
  ASSERT_TRUE(stbi_write_png(path.c_str(), 4, 4, 4, pixels.data(), 16));
}

void WriteWav(const fs::path& path, float seconds) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(WriteSoundFile(path, MakeTone(440, seconds, 22050, {0.5f}), 1, 22050));
}

// "t3.png" and the like (built by appending: GCC 12 warns falsely on chained +).
std::string Numbered(const char* prefix, int i, const char* extension) {
  std::string name = prefix;
  name += std::to_string(i);
  name += extension;
  return name;
}

void MakeTree(const fs::path& root) {
  WritePng(root / "a" / "rock.png", 200);
  WritePng(root / "b" / "rock.png", 10);
  WritePng(root / "grass.png", 0, 255);
  WritePng(root / "Rock.PNG", 50);
  WritePng(root / ".png", 60);
  WriteFile(root / "broken.png", "not a picture");
  WriteFile(root / "notes.txt", "ignored");
  WriteFile(root / "noext", "ignored");
  fs::create_directories(root / "shaders");
  WriteFile(root / "shaders" / "standard.glsl", kShader);
  WriteWav(root / "sfx" / "beep.wav");
  ASSERT_TRUE(WriteSoundFile(root / "sfx" / "hum.ogg", MakeTone(220, 0.2f, 22050, {0.5f, 0.5f}), 2, 22050));
  ASSERT_TRUE(WriteFile(root / "sfx" / "cracked.wav", "RIFF....WAVE"));
}

std::unique_ptr<AssetManager> Loaded(const fs::path& root, bool threads, int textureCapacity) {
  auto assets = std::make_unique<AssetManager>();
  assets->textureCapacity = textureCapacity;
  assets->useLoaderThreads = threads;
  assets->Init();
  // EXPECT, since ASSERT cannot return from a non-void function; the manager comes back even after
  // a failed load.
  EXPECT_EQ(assets->LoadAll(root.string(), false), 0);
  return assets;
}

// A red of 0, as in MakeTree's grass.png, reads the same as a missing texture.
unsigned char RedOf(const Texture* t) {
  return t && t->buffer ? t->buffer[0] : 0;
}

} // namespace testsupport
