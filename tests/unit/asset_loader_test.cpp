#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <stb_image_write.h>
#include <unistd.h>

#include "asset_manager.h"
#include "log_capture.h"
#include "sound_files.h"
#include "subprocess.h"
#include "temp_files.h"

namespace fs = std::filesystem;

namespace {

// A 4x4 PNG of one colour.
void WritePng(const fs::path& path, unsigned char r, unsigned char g = 0, unsigned char b = 0) {
  fs::create_directories(path.parent_path());
  std::vector<unsigned char> pixels;
  for (int i = 0; i < 16; ++i)
    pixels.insert(pixels.end(), {r, g, b, 255});
  ASSERT_TRUE(stbi_write_png(path.c_str(), 4, 4, 4, pixels.data(), 16));
}

void WriteWav(const fs::path& path, float seconds = 0.05f) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(
      testsupport::WriteSoundFile(path, testsupport::MakeTone(440, seconds, 22050, {0.5f}), 1, 22050));
}

// "t3.png" and the like (built by appending: GCC 12 warns falsely on chained +).
std::string Numbered(const char* prefix, int i, const char* extension) {
  std::string name = prefix;
  name += std::to_string(i);
  name += extension;
  return name;
}

const char* kShader = "#shader vertex\nvoid main() {}\n#shader fragment\nvoid main() {}\n";

// The small tree most tests walk.
void MakeTree(const fs::path& root) {
  WritePng(root / "a" / "rock.png", 200);
  WritePng(root / "b" / "rock.png", 10);
  WritePng(root / "grass.png", 0, 255);
  WritePng(root / "Rock.PNG", 50);
  WritePng(root / ".png", 60);
  testsupport::WriteFile(root / "broken.png", "not a picture");
  testsupport::WriteFile(root / "notes.txt", "ignored");
  testsupport::WriteFile(root / "noext", "ignored");
  fs::create_directories(root / "shaders");
  testsupport::WriteFile(root / "shaders" / "standard.glsl", kShader);
  WriteWav(root / "sfx" / "beep.wav");
  ASSERT_TRUE(testsupport::WriteSoundFile(root / "sfx" / "hum.ogg",
                                          testsupport::MakeTone(220, 0.2f, 22050, {0.5f, 0.5f}), 2, 22050));
  ASSERT_TRUE(testsupport::WriteFile(root / "sfx" / "cracked.wav", "RIFF....WAVE"));
}

std::unique_ptr<AssetManager> Loaded(const fs::path& root, bool threads = true, int textureCapacity = 64) {
  auto assets = std::make_unique<AssetManager>();
  assets->textureCapacity = textureCapacity;
  assets->useLoaderThreads = threads;
  assets->Init();
  EXPECT_EQ(assets->LoadAll(root.string(), false), 0);
  return assets;
}

unsigned char RedOf(const Texture* t) {
  return t && t->buffer ? t->buffer[0] : 0;
}

} // namespace

TEST(AssetLoader, WalkNamesAssetsByStemAndSkipsOtherFiles) {
  testsupport::TempDir dir("assets");
  MakeTree(dir.Path());
  testsupport::LogCapture log;
  auto assets = Loaded(dir.Path());

  EXPECT_EQ(assets->textureNames, (std::vector<std::string>{"_INVALID_", "rock", "broken", "grass"}))
      << "sorted walk: a/, b/ (duplicate), broken.png, grass.png; Rock.PNG and .png are not textures";
  EXPECT_EQ(RedOf(assets->GetTexture("rock")), 200) << "the first rock (in a/) wins";
  EXPECT_TRUE(
      log.Contains("AssetManager: Another texture with name rock already exists, returning the first"));
  EXPECT_EQ(assets->GetTexture("grass")->width, 4);
  EXPECT_EQ(assets->GetTexture(std::string("grass\0", 6)), assets->GetTexture("grass")) << "one trailing NUL";

  // A failed decode keeps its slot and is reported as a failure.
  EXPECT_EQ(assets->GetTexture("broken")->buffer, nullptr);
  EXPECT_TRUE(log.Contains("Failed to decode texture broken"));
  EXPECT_FALSE(log.Contains("AssetManager: Loaded Texture: broken"));
  EXPECT_TRUE(log.Contains("AssetManager: Loaded Texture: grass"));

  ASSERT_EQ(assets->shaders.size(), 2u);
  EXPECT_EQ(assets->GetShader("standard"), &assets->shaders[1]);
  EXPECT_EQ(assets->shaderNames[1], (dir.Path() / "shaders" / "standard.glsl").string());

  EXPECT_EQ(assets->audioClipNames, (std::vector<std::string>{"_INVALID_", "beep", "cracked", "hum"}));
  EXPECT_GT(assets->GetAudioClip("beep")->frames, 1000);
  EXPECT_EQ(assets->GetAudioClip("hum")->channels, 2);
  EXPECT_TRUE(assets->GetAudioClip("cracked")->empty());
  EXPECT_TRUE(log.Contains("Failed to load audio clip cracked"));
  EXPECT_TRUE(log.Contains("AssetManager: Loaded Audio clip: beep"));
}

TEST(AssetLoader, FailedLookUpsReturnThePlaceholderWithAnError) {
  testsupport::TempDir dir("assets");
  MakeTree(dir.Path());
  auto assets = Loaded(dir.Path());
  testsupport::LogCapture log;
  EXPECT_EQ(assets->GetTexture("missing"), &assets->textures[0]);
  EXPECT_TRUE(log.Contains("AssetManager: Texture called missing doesn't exist"));
  EXPECT_EQ(assets->GetAudioClip("missing"), &assets->audioClips[0]);
  EXPECT_TRUE(log.Contains("AssetManager: Audio clip called missing doesn't exist"));
  EXPECT_EQ(assets->GetShader("standard.glsl"), &assets->shaders[0]);
  EXPECT_TRUE(log.Contains("AssetManager: Shader called standard.glsl doesn't exist"));
  EXPECT_EQ(assets->GetTexture("Rock"), &assets->textures[0]);
}

TEST(AssetLoader, MissingOrPlainFileRootIsRefused) {
  testsupport::TempDir dir("assets");
  testsupport::WriteFile(dir / "file.png", "x");
  AssetManager assets;
  assets.Init();
  testsupport::LogCapture log;
  EXPECT_EQ(assets.LoadAll((dir / "nowhere").string(), false), 1);
  EXPECT_TRUE(log.Contains("but the folder doesn't exist."));
  EXPECT_EQ(assets.LoadAll((dir / "file.png").string(), false), 1);
  EXPECT_EQ(assets.textures.size(), 1u);
}

TEST(AssetLoader, CapacityLoadsOneLessThanItAndRefusesTheRest) {
  testsupport::TempDir dir("assets");
  for (int i = 0; i < 7; ++i)
    WritePng(dir / Numbered("t", i, ".png"), static_cast<unsigned char>(i));
  for (int i = 0; i < 4; ++i)
    WriteWav(dir / Numbered("s", i, ".wav"));
  testsupport::LogCapture log;
  auto assets = std::make_unique<AssetManager>();
  assets->textureCapacity = 5;
  assets->audioClipCapacity = 3;
  assets->Init();
  ASSERT_EQ(assets->LoadAll(dir.Path().string(), false), 0);

  EXPECT_EQ(assets->textureNames, (std::vector<std::string>{"_INVALID_", "t0", "t1", "t2", "t3"}));
  EXPECT_EQ(assets->audioClipNames, (std::vector<std::string>{"_INVALID_", "s0", "s1"}));
  size_t textureErrors = 0, clipErrors = 0;
  for (const std::string& m : log.Messages()) {
    textureErrors += m == "Textures over capacity, maximum capacity: 5";
    clipErrors += m == "Audio clips over capacity, maximum capacity: 3";
  }
  EXPECT_EQ(textureErrors, 3u);
  EXPECT_EQ(clipErrors, 2u);
  EXPECT_EQ(assets->GetTexture("t5"), &assets->textures[0]);
}

TEST(AssetLoader, LinkLoopsAndUnreadableFoldersDoNotStopTheWalk) {
  testsupport::TempDir dir("assets");
  WritePng(dir / "deep" / "stone.png", 1);
  std::error_code ec;
  fs::create_directory_symlink(dir.Path(), dir / "deep" / "loop", ec);
  ASSERT_FALSE(ec) << ec.message();
  fs::create_directory_symlink(dir / "deep", dir / "again", ec);
  fs::create_directories(dir / "locked");
  WritePng(dir / "locked" / "hidden.png", 2);
  fs::permissions(dir / "locked", fs::perms::none, ec);
  fs::create_directory_symlink(dir / "nowhere", dir / "dangling", ec);

  auto assets = Loaded(dir.Path());
  EXPECT_EQ(assets->GetTexture("stone")->width, 4);
  EXPECT_EQ(assets->textureNames.size(), geteuid() == 0 ? 3u : 2u) << "stone once (and hidden, as root)";
  fs::permissions(dir / "locked", fs::perms::owner_all, ec);
}

TEST(AssetLoader, DuplicateWinnerIsTheSameEveryRun) {
  testsupport::TempDir dir("assets");
  // Many same-stem files in many folders: with slots chosen on the loader
  // threads the winner would depend on timing.
  for (int i = 0; i < 12; ++i)
    WritePng(dir / Numbered("f", 10 + i, "") / "rock.png", static_cast<unsigned char>(i + 1));
  for (int run = 0; run < 5; ++run) {
    auto assets = Loaded(dir.Path());
    ASSERT_EQ(assets->textureNames.size(), 2u);
    EXPECT_EQ(RedOf(assets->GetTexture("rock")), 1) << "run " << run;
  }
}

// Runs under ThreadSanitizer in the test script: the walk and the decoding with loader threads.
TEST(AssetLoaderThreads, ThreadedWalkDecodesLikeTheSingleThreadedOne) {
  testsupport::TempDir dir("assets");
  MakeTree(dir.Path());
  for (int i = 0; i < 16; ++i) {
    WritePng(dir / "many" / Numbered("tex", i, ".png"), static_cast<unsigned char>(10 * i));
    WriteWav(dir / "many" / Numbered("snd", i, ".wav"), 0.02f);
  }
  auto threaded = Loaded(dir.Path(), true, 16);
  auto single = Loaded(dir.Path(), false, 16);
  EXPECT_EQ(threaded->textureNames, single->textureNames);
  EXPECT_EQ(threaded->audioClipNames, single->audioClipNames);
  ASSERT_EQ(threaded->textures.size(), 16u) << "capacity decided in walk order";
  for (size_t i = 1; i < threaded->textures.size(); ++i) {
    EXPECT_EQ(RedOf(&threaded->textures[i]), RedOf(&single->textures[i])) << threaded->textureNames[i];
    EXPECT_EQ(threaded->textures[i].width, single->textures[i].width);
  }
  for (size_t i = 1; i < threaded->audioClips.size(); ++i)
    EXPECT_EQ(threaded->audioClips[i].frames, single->audioClips[i].frames) << threaded->audioClipNames[i];
}

TEST(AssetLoaderThreads, DecodesOnItsOwnThreadWhenNoLoaderThreadCanStart) {
  if (testsupport::kSanitized) GTEST_SKIP() << "the address space cannot be capped under a sanitizer";
  testsupport::TempDir dir("no-threads");
  WritePng(dir / "rock.png", 200);
  WriteWav(dir / "beep.wav");
  auto assets = std::make_unique<AssetManager>();
  assets->useLoaderThreads = true;
  assets->Init();
  // No room for a thread's stack: every thread fails to start.
  const int code = testsupport::RunInChild(60, [&] {
    // Stacks of threads that ended earlier are kept for reuse (at most 40 MB of
    // them): idle threads hold them all while the load runs.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::thread> holders;
    for (int i = 0; i < 8; ++i)
      holders.emplace_back([released] { released.wait(); });
    testsupport::LogCapture log;
    const bool limited = testsupport::LimitAddressSpace(size_t(1) << 20);
    const int loaded = limited ? assets->LoadAll(dir.Path().string(), false) : -1;
    release.set_value();
    for (std::thread& t : holders)
      t.join();
    if (!limited) return 3;
    if (loaded != 0) return 4;
    if (!log.Contains("no loader thread")) return 5;
    const Texture* rock = assets->GetTexture("rock");
    if (rock == &assets->textures[0] || RedOf(rock) != 200) return 1;
    const AudioClip* beep = assets->GetAudioClip("beep");
    return beep != &assets->audioClips[0] && !beep->empty() ? 0 : 2;
  });
  EXPECT_EQ(code, 0) << "1: texture not decoded, 2: clip not decoded, 5: threads started";
}
