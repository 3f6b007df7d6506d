/*
 * Makes four threads fail to open sound files at the same time and checks that each log line gives
 * the reason for its own file, not one from another thread.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine.h"
#include "log_capture.h"
#include "test_support.h"

TEST(AudioClipDecode, OpenErrorsOnLoaderThreadsNameTheirOwnReason) {
  const auto dir = testsupport::MakeTempDir("audio-errors");
  const std::string junk = (dir / "junk.wav").string(), missing = (dir / "missing.wav").string();
  std::FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("RIFF not really a wave file", f);
  std::fclose(f);
  testsupport::LogCapture log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Even threads begin with the missing file and odd ones with the junk file, then alternate,
      // which mixes both kinds of failure.
      for (int i = 0; i < 200; ++i) {
        AudioClip clip;
        clip.load((t + i) % 2 ? junk : missing);
      }
    });
  for (std::thread& t : threads)
    t.join();
  // A missing file is a system error; an unreadable one is not.
  size_t lines = 0;
  for (const std::string& m : log.Messages()) {
    if (m.find("Audio: cannot open") == std::string::npos) continue;
    ++lines;
    const bool isMissing = m.find(missing) != std::string::npos;
    EXPECT_EQ(m.find("System error") != std::string::npos, isMissing) << m;
  }
  // Four threads with 200 loads each, and one line for each failure.
  EXPECT_EQ(lines, 800u);
  std::filesystem::remove_all(dir);
}
