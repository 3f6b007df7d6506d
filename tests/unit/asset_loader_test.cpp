/*
 * Builds small asset folders in temporary directories, loads them through AssetManager and checks
 * which files end up in which slots. Slot 0 of the textures, shaders and audio clips holds a
 * placeholder, so expected counts are one more than the number of loaded files, and a failed
 * lookup is recognised by a pointer to that slot. Log messages are checked together with return
 * values, which makes their wording part of what is tested. Where a capture is used, its place
 * before or after the load decides which messages it can see.
 */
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
#include "asset_tree.h"
#include "log_capture.h"
#include "sound_files.h"
#include "subprocess.h"
#include "temp_files.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Loaded;
using testsupport::MakeTree;
using testsupport::Numbered;
using testsupport::RedOf;
using testsupport::WritePng;
using testsupport::WriteWav;

} // namespace

TEST(AssetLoader, WalkNamesAssetsByStemAndSkipsOtherFiles) {
  testsupport::TempDir dir("assets");
  MakeTree(dir.Path());
  // The capture has to exist before the load, because the decode and duplicate messages are logged
  // while the folder is being read.
  testsupport::LogCapture log;
  auto assets = Loaded(dir.Path());

  EXPECT_EQ(assets->textureNames, (std::vector<std::string>{"_INVALID_", "rock", "broken", "grass"}))
      << "sorted walk: a/, b/ (duplicate), broken.png, grass.png; Rock.PNG and .png are not textures";
  EXPECT_EQ(RedOf(assets->GetTexture("rock")), 200) << "the first rock (in a/) wins";
  EXPECT_TRUE(
      log.Contains("AssetManager: Another texture with name rock already exists, returning the first"));
  EXPECT_EQ(assets->GetTexture("grass")->width, 4);
  // The explicit length of 6 keeps the NUL inside the string; built from the literal alone, the
  // string would end at "grass" and the case would not be tested.
  EXPECT_EQ(assets->GetTexture(std::string("grass\0", 6)), assets->GetTexture("grass")) << "one trailing NUL";

  // A failed decode keeps its slot and is reported as a failure.
  EXPECT_EQ(assets->GetTexture("broken")->buffer, nullptr);
  EXPECT_TRUE(log.Contains("Failed to decode texture broken"));
  EXPECT_FALSE(log.Contains("AssetManager: Loaded Texture: broken"));
  EXPECT_TRUE(log.Contains("AssetManager: Loaded Texture: grass"));

  // Two entries are the placeholder at 0 and standard.glsl at 1. The lookup takes the stem, while
  // shaderNames keeps the full path.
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
  // Created after the load, so a match can only come from the lookups below.
  testsupport::LogCapture log;
  EXPECT_EQ(assets->GetTexture("missing"), &assets->textures[0]);
  EXPECT_TRUE(log.Contains("AssetManager: Texture called missing doesn't exist"));
  EXPECT_EQ(assets->GetAudioClip("missing"), &assets->audioClips[0]);
  EXPECT_TRUE(log.Contains("AssetManager: Audio clip called missing doesn't exist"));
  EXPECT_EQ(assets->GetShader("standard.glsl"), &assets->shaders[0]);
  EXPECT_TRUE(log.Contains("AssetManager: Shader called standard.glsl doesn't exist"));
  // Lookup is case-sensitive: the tree does hold a texture named rock, yet "Rock" gives the
  // placeholder.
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
  // One texture is the placeholder made by Init; neither refused root added anything.
  EXPECT_EQ(assets.textures.size(), 1u);
}

// The placeholder counts toward the capacity. With 5 texture slots, t0 to t3 fit and the other 3
// of 7 files are refused; with 3 clip slots, s0 and s1 fit and 2 of 4 are refused.
TEST(AssetLoader, CapacityLoadsOneLessThanItAndRefusesTheRest) {
  testsupport::TempDir dir("assets");
  for (int i = 0; i < 7; ++i)
    WritePng(dir / Numbered("t", i, ".png"), static_cast<unsigned char>(i));
  for (int i = 0; i < 4; ++i)
    WriteWav(dir / Numbered("s", i, ".wav"));
  testsupport::LogCapture log;
  auto assets = std::make_unique<AssetManager>();
  // The capacities are set before Init, which already fills slot 0 of each list.
  assets->textureCapacity = 5;
  assets->audioClipCapacity = 3;
  assets->Init();
  ASSERT_EQ(assets->LoadAll(dir.Path().string(), false), 0);

  EXPECT_EQ(assets->textureNames, (std::vector<std::string>{"_INVALID_", "t0", "t1", "t2", "t3"}));
  EXPECT_EQ(assets->audioClipNames, (std::vector<std::string>{"_INVALID_", "s0", "s1"}));
  size_t textureErrors = 0, clipErrors = 0;
  for (const std::string& m : log.Messages()) {
    // Each exact match adds 1, so the totals show one error per refused file and not one for the
    // whole load.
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
  // This link leads back to the root, so a walk that followed it without a check would go down
  // forever. The link "again" below offers a second path to the same stone.png.
  fs::create_directory_symlink(dir.Path(), dir / "deep" / "loop", ec);
  ASSERT_FALSE(ec) << ec.message();
  fs::create_directory_symlink(dir / "deep", dir / "again", ec);
  fs::create_directories(dir / "locked");
  WritePng(dir / "locked" / "hidden.png", 2);
  fs::permissions(dir / "locked", fs::perms::none, ec);
  fs::create_directory_symlink(dir / "nowhere", dir / "dangling", ec);

  auto assets = Loaded(dir.Path());
  EXPECT_EQ(assets->GetTexture("stone")->width, 4);
  // Two names are the placeholder and stone. Root can read a folder without permissions, so
  // hidden.png is loaded as well and the count is 3.
  EXPECT_EQ(assets->textureNames.size(), geteuid() == 0 ? 3u : 2u) << "stone once (and hidden, as root)";
  // The permissions are given back because an ordinary user could not list or empty the folder
  // when the tree is removed.
  fs::permissions(dir / "locked", fs::perms::owner_all, ec);
}

// Numbering from 10 keeps all folder names at two digits, so sorted order equals numeric order.
// The first folder, f10, holds the image with red value 1, which has to win in each run.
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

