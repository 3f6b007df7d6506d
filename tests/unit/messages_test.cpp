#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "game_state.h"
#include "imgui_headless.h"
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

namespace {
struct PictureOnScreen {
  ImRect image{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}; // where the picture's vertices lie
  ImRect clip{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};  // what of it the renderer lets through
  ImRect backdrop{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  ImU32 backdropColor = 0;
};

// The rendered draw lists of the last frame: the picture is the command that
// samples `texture`, the backdrop the background list's rectangle.
PictureOnScreen FindPicture(ImTextureID texture) {
  PictureOnScreen found;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.TextureId != texture) continue;
      found.clip.Add(ImRect(cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w));
      for (unsigned i = 0; i < cmd.ElemCount; ++i)
        found.image.Add(list->VtxBuffer[list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)]].pos);
    }
  }
  const ImDrawList* background = ImGui::GetBackgroundDrawList();
  for (const ImDrawVert& v : background->VtxBuffer) {
    found.backdrop.Add(v.pos);
    found.backdropColor = v.col;
  }
  return found;
}
} // namespace

TEST(CenteredImageTest, FitsAnyScreenShapeWholeOnBlack) {
  const struct {
    ImVec2 display;
    int width, height; // the picture
    float fraction;
  } cases[] = {
      {{1280, 1024}, 512, 384, 1.0f}, // 5:4 screen, 4:3 picture: fitted to the width
      {{800, 600}, 512, 384, 1.0f},   // the same shape: the whole screen
      {{1280, 720}, 512, 384, 1.0f},  // 16:9: fitted to the height
      {{800, 600}, 512, 256, 1.0f},   // a 2:1 picture on 4:3
      {{800, 600}, 256, 64, 0.25f},   // the loading picture: a quarter of the height
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.display.x << "x" << c.display.y << " picture " << c.width << "x"
                                    << c.height);
    testsupport::HeadlessGui gui(c.display);
    Texture picture;
    picture.width = c.width;
    picture.height = c.height;
    picture.id = 7;
    gui.Settle([&] { DrawCenteredImage(&picture, c.fraction); });
    const PictureOnScreen seen = FindPicture(reinterpret_cast<ImTextureID>(uintptr_t{7}));

    // Whole and undistorted, inside the screen, centred, as large as the fraction and the width allow.
    const ImVec2 size = seen.image.GetSize();
    EXPECT_NEAR(size.x / size.y, float(c.width) / float(c.height), 1e-3f);
    EXPECT_GE(seen.image.Min.x, 0.0f);
    EXPECT_GE(seen.image.Min.y, 0.0f);
    EXPECT_LE(seen.image.Max.x, c.display.x);
    EXPECT_LE(seen.image.Max.y, c.display.y);
    EXPECT_NEAR(seen.image.GetCenter().x, c.display.x * 0.5f, 0.5f);
    EXPECT_NEAR(seen.image.GetCenter().y, c.display.y * 0.5f, 0.5f);
    const float wanted = c.display.y * c.fraction;
    EXPECT_TRUE(std::abs(size.y - wanted) < 0.5f || std::abs(size.x - c.display.x) < 0.5f)
        << size.x << "x" << size.y;
    EXPECT_LE(size.y, wanted + 0.5f);
    // Nothing of it cut off by the window's clipping.
    EXPECT_TRUE(seen.clip.Contains(seen.image))
        << "clip " << seen.clip.Min.x << "," << seen.clip.Min.y << " - " << seen.clip.Max.x << ","
        << seen.clip.Max.y << " image " << seen.image.Min.x << "," << seen.image.Min.y << " - "
        << seen.image.Max.x << "," << seen.image.Max.y;
    // Black over the rest of the screen: no scene shows around the picture.
    EXPECT_TRUE(seen.backdrop.Contains(ImRect(ImVec2(0, 0), c.display)));
    EXPECT_EQ(seen.backdropColor, IM_COL32(0, 0, 0, 255));
  }
}
