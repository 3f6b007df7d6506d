/*
 * Checks that loading assets with threads gives the same result as loading without them, and that
 * loading still works when no thread can be started. The first test compares two loads of one
 * generated folder. The second caps the address space in a child process and reports back through
 * its exit code.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "asset_manager.h"
#include "asset_tree.h"
#include "log_capture.h"
#include "subprocess.h"
#include "temp_files.h"

// The walk and the decoding with loader threads.
TEST(AssetLoaderThreads, ThreadedWalkDecodesLikeTheSingleThreadedOne) {
  testsupport::TempDir dir("assets");
  testsupport::MakeTree(dir.Path());
  for (int i = 0; i < 16; ++i) {
    // Each picture has its own red value, from 0 to 150, so a picture decoded into the wrong slot
    // shows up.
    testsupport::WritePng(dir / "many" / testsupport::Numbered("tex", i, ".png"),
                          static_cast<unsigned char>(10 * i));
    testsupport::WriteWav(dir / "many" / testsupport::Numbered("snd", i, ".wav"), 0.02f);
  }
  // The sixteen pictures and the default in slot 0 already exceed the capacity of 16, so the order
  // of the walk decides which names get a slot.
  auto threaded = testsupport::Loaded(dir.Path(), true, 16);
  auto single = testsupport::Loaded(dir.Path(), false, 16);
  EXPECT_EQ(threaded->textureNames, single->textureNames);
  EXPECT_EQ(threaded->audioClipNames, single->audioClipNames);
  ASSERT_EQ(threaded->textures.size(), 16u) << "capacity decided in walk order";
  for (size_t i = 1; i < threaded->textures.size(); ++i) {
    EXPECT_EQ(testsupport::RedOf(&threaded->textures[i]), testsupport::RedOf(&single->textures[i]))
        << threaded->textureNames[i];
    EXPECT_EQ(threaded->textures[i].width, single->textures[i].width);
  }
  for (size_t i = 1; i < threaded->audioClips.size(); ++i)
    EXPECT_EQ(threaded->audioClips[i].frames, single->audioClips[i].frames) << threaded->audioClipNames[i];
}

TEST(AssetLoaderThreads, DecodesOnItsOwnThreadWhenNoLoaderThreadCanStart) {
  if (testsupport::kSanitized) GTEST_SKIP() << "the address space cannot be capped under a sanitizer";
  testsupport::TempDir dir("no-threads");
  testsupport::WritePng(dir / "rock.png", 200);
  testsupport::WriteWav(dir / "beep.wav");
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
    // The cap comes after the holder threads have started, as they could not start under it.
    const bool limited = testsupport::LimitAddressSpace(size_t(1) << 20);
    const int loaded = limited ? assets->LoadAll(dir.Path().string(), false) : -1;
    // The holders are released and joined before any return: destroying a thread that is still
    // joinable would end the child.
    release.set_value();
    for (std::thread& t : holders)
      t.join();
    // 3 means the cap could not be set, 4 that LoadAll did not return 0.
    if (!limited) return 3;
    if (loaded != 0) return 4;
    if (!log.Contains("no loader thread")) return 5;
    const Texture* rock = assets->GetTexture("rock");
    // Slot 0 holds the fallback, so getting it back means the picture was not loaded.
    if (rock == &assets->textures[0] || testsupport::RedOf(rock) != 200) return 1;
    const AudioClip* beep = assets->GetAudioClip("beep");
    return beep != &assets->audioClips[0] && !beep->empty() ? 0 : 2;
  });
  EXPECT_EQ(code, 0) << "1: texture not decoded, 2: clip not decoded, 5: threads started";
}
