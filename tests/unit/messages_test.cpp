#include <gtest/gtest.h>

#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "game_state.h"
#include "log_capture.h"
#include "messages.h"
#include "texture.h"

using testsupport::LogCapture;

namespace {

float fakeNow = 0.0f;
float FakeClock() {
  return fakeNow;
}

class MessagesTest : public testing::Test {
protected:
  void SetUp() override {
    fakeNow = 100.0f;
    SetProgramClockSource(FakeClock);
  }

  // One headless GUI frame around `draw`.
  template <typename F> void Frame(F draw) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    ImGui::DestroyContext(context);
  }
};

} // namespace

TEST(PackColorTest, ClampsRoundsAndPacksRedLowest) {
  EXPECT_EQ(PackColor({2.0f, -1.0f, 0.5f, 1.0f}), 0xFF8000FFu);
  EXPECT_EQ(PackColor({1, 1, 1, 1}), 0xFFFFFFFFu);
  EXPECT_EQ(PackColor({0, 0, 0, 0}), 0u);
  EXPECT_EQ(PackColor({NAN, 0, 0, 1}), 0xFF000000u);
}

TEST_F(MessagesTest, KeepsTheLastSixAndLogsEachAsText) {
  MessageLog log;
  LogCapture capture;
  for (int i = 1; i <= 7; ++i)
    log.Push("message " + std::to_string(i));
  log.Push("{} {0} not a format", PackColor({1, 0, 0, 1}));
  ASSERT_EQ(log.entries.size(), 6u);
  EXPECT_EQ(log.entries.front().text, "message 3");
  EXPECT_EQ(log.entries.back().text, "{} {0} not a format");
  EXPECT_EQ(log.entries.back().color, 0xFF0000FFu);
  const auto infos = capture.Messages(spdlog::level::info);
  ASSERT_EQ(infos.size(), 8u);
  EXPECT_EQ(infos.back(), "{} {0} not a format");
}

TEST_F(MessagesTest, HoldAndFadeTimings) {
  MessageLog log;
  log.Push("first");
  struct Step {
    float t;     // seconds after the push
    float alpha; // expected
  };
  // A lone first message fades in over 0.1 s, holds until 5 s, fades out over 3 s.
  for (Step s : {Step{0.0f, 0.0f}, Step{0.05f, 0.5f}, Step{0.1f, 1.0f}, Step{5.0f, 1.0f}, Step{6.5f, 0.5f},
                 Step{8.0f, 0.0f}, Step{9.0f, 0.0f}})
    EXPECT_NEAR(log.Alpha(100.0f + s.t), s.alpha, 1e-3f) << s.t;

  // A second message during the fade-in shows both at once.
  fakeNow = 100.05f;
  log.Push("second");
  EXPECT_FLOAT_EQ(log.Alpha(fakeNow), 1.0f);

  // One more while fading resets the fade for all.
  fakeNow = 107.0f;
  EXPECT_LT(log.Alpha(fakeNow), 1.0f);
  log.Push("third");
  EXPECT_FLOAT_EQ(log.Alpha(fakeNow + 4.0f), 1.0f);
}

TEST_F(MessagesTest, DrawEmptiesTheLogOnceFadedOut) {
  MessageLog log;
  log.Push("%s%n{}");
  Frame([&] { log.Draw(20.0f); }); // drawn in the tick of its push: still fading in
  EXPECT_EQ(log.entries.size(), 1u);
  fakeNow += 4.0f;
  Frame([&] { log.Draw(20.0f); });
  EXPECT_EQ(log.entries.size(), 1u);
  fakeNow += 4.1f;
  Frame([&] { log.Draw(20.0f); });
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(MessagesTest, CenterTextSetStampsTheClock) {
  EXPECT_FLOAT_EQ(centerText.duration, 4.0f);
  EXPECT_TRUE(centerText.text.empty());
  centerText.Set("GO!");
  EXPECT_EQ(centerText.text, "GO!");
  EXPECT_FLOAT_EQ(centerText.shownAt, 100.0f);
}

TEST_F(MessagesTest, CenteredImageOfAMissingTextureDrawsNothing) {
  Texture empty; // a missing image: 0 by 0
  Texture flat;
  flat.width = 64; // a width but no height
  Texture good;
  good.width = 200;
  good.height = 100;
  bool drewEmpty = true, drewFlat = true, drewGood = false;
  Frame([&] {
    DrawCenteredImage(nullptr, 0.5f);
    DrawCenteredImage(&empty, 0.5f);
    drewEmpty = ImGui::FindWindowByName("##CENTER_WINDOW") != nullptr;
    DrawCenteredImage(&flat, 0.5f);
    drewFlat = ImGui::FindWindowByName("##CENTER_WINDOW") != nullptr;
    DrawCenteredImage(&good, 0.5f);
    ImGuiWindow* window = ImGui::FindWindowByName("##CENTER_WINDOW");
    drewGood = window != nullptr;
  });
  EXPECT_FALSE(drewEmpty);
  EXPECT_FALSE(drewFlat);
  EXPECT_TRUE(drewGood);
}
