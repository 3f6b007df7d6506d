/*
 * Checks the texts and limits of the HUD, the pause menu and the quick debug window, partly by
 * calling the conversion functions directly and partly by drawing headless frames and reading back
 * the text. Values go in through the globals car, game and quickDebugValues, and the draw
 * functions may write some of them back, as the sliders and the countdown do. HudTest stops the
 * program clock and resets the replay before each of its tests.
 */
#include <climits>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "game_state.h"
#include "hud.h"
#include "imgui_headless.h"
#include "imgui_internal.h"
#include "messages.h"
#include "pause_menu.h"

namespace {

using testsupport::HeadlessGui;

// A clock that stands still makes whatever depends on program time come out the same in every run.
float FixedClock() {
  return 50.0f;
}

class HudTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetProgramClockSource(FixedClock);
    game.intro = false;
    // No checkpoints means an untimed stage; a test that needs the countdown sets its own count.
    game.checkpointCount = 0;
    game.replay = ReplayRecorder();
  }
  HeadlessGui gui{ImVec2(800.0f, 600.0f)};
};

TEST(HudText, GearsAndCountdownNumbers) {
  const char* gears[] = {"R", "N", "1", "2", "3", "4", "5", "6"};
  for (int g = 0; g < 8; ++g)
    EXPECT_STREQ(GearText(g), gears[g]);
  // One step outside the table on either side must give a placeholder and not read past the names.
  EXPECT_STREQ(GearText(-1), "?");
  EXPECT_STREQ(GearText(8), "?");

  // Truncation toward zero: a clock standing at exactly -3 shows 4.
  const struct {
    // The number is one more than the whole seconds left: -2.99 truncates to 2 and shows 3, and
    // -0.01 truncates to 0 and shows 1.
    float stageTime;
    int shown;
  } countdown[] = {{-3.0f, 4}, {-2.99f, 3}, {-2.0f, 3}, {-1.5f, 2}, {-0.01f, 1}};
  for (const auto& c : countdown)
    EXPECT_EQ(CountdownNumber(c.stageTime), c.shown) << c.stageTime;
}

TEST_F(HudTest, PauseMenuShowsItsKeys) {
  gui.Settle(DrawPauseMenu);
  const std::string text = gui.CaptureText(DrawPauseMenu);
  size_t at = 0;
  for (const char* line : {"Paused", "Resume - Esc", "Restart - Space", "Replay - R", "Quit - Enter"}) {
    // Each search starts where the previous line was found, so the lines must also appear in this
    // order.
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " in " << text;
    at = found;
  }
}

TEST_F(HudTest, TypedValuesOutsideTheSlidersAreClamped) {
  // Gear indexes the ratios, the seek cursor the frames, the speed scales time.
  game.showHUD = true;
  // Ten frames make 9 the last valid cursor, which is what a typed 500 must become.
  game.replay.frames.resize(10);
  game.replay.state = Playing;
  const struct {
    const char* window;
    const char* label;
    const char* typed;
    float expected;
    float (*read)();
  } cases[] = {
      {"HUD", "Gear", "99", 7.0f, [] { return float(car.gear); }},
      {"HUD", "Gear", "-5", 0.0f, [] { return float(car.gear); }},
      {"Replay", "Seek", "500", 9.0f, [] { return float(game.replay.cursor); }},
      {"Replay", "Seek", "-3", 0.0f, [] { return float(game.replay.cursor); }},
      {"Replay", "Speed", "40", 2.0f, [] { return game.replay.playbackSpeed; }},
      {"Replay", "Speed", "-1", 0.0f, [] { return game.replay.playbackSpeed; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.typed);
    // Every case starts from valid values that differ from the expected ones, so input that was
    // ignored cannot pass.
    car.gear = 2;
    game.replay.cursor = 1;
    game.replay.playbackSpeed = 1.0f;
    auto pos = gui.FindItem(c.window, HeadlessGui::ItemId(c.window, {c.label}), DrawHud);
    ASSERT_TRUE(pos.has_value());
    // Ctrl+click turns a slider into a text field. That is how a number beyond the slider's ends
    // can get in at all.
    gui.Click(*pos, DrawHud, true);
    gui.Type(c.typed, DrawHud);
    gui.PressKey(ImGuiKey_Enter, DrawHud);
    EXPECT_FLOAT_EQ(c.read(), c.expected);
  }
  game.replay = ReplayRecorder();
}

TEST(HudReplayBar, LoadAndSaveStayOnScreenAtAnyWidth) {
  // At 800 pixels the bar leaves no room beside it: the buttons go under it.
  for (const float width : {800.0f, 1280.0f, 1920.0f}) {
    SCOPED_TRACE(width);
    // Each width gets its own context, so no window position is carried over from the one before.
    HeadlessGui gui{ImVec2(width, 600.0f)};
    game.intro = false;
    game.showHUD = true;
    game.replay = ReplayRecorder();
    game.replay.frames.resize(4);
    game.replay.state = Playing;
    gui.Settle(DrawHud);
    gui.Frame(DrawHud);
    const ImGuiWindow* bar = ImGui::FindWindowByName("Replay");
    const ImGuiWindow* buttons = ImGui::FindWindowByName("Replay SaveLoad");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(buttons, nullptr);
    EXPECT_GE(buttons->Pos.x, 0.0f);
    EXPECT_LE(buttons->Pos.x + buttons->Size.x, width);
    // Two rectangles overlap only if they do so on both axes. The strict comparisons let the
    // windows touch.
    const bool overlap =
        buttons->Pos.x < bar->Pos.x + bar->Size.x && bar->Pos.x < buttons->Pos.x + buttons->Size.x &&
        buttons->Pos.y < bar->Pos.y + bar->Size.y && bar->Pos.y < buttons->Pos.y + buttons->Size.y;
    EXPECT_FALSE(overlap);
  }
}

TEST_F(HudTest, QuickDebugShowsThisFramesValuesThenForgetsThem) {
  // The type 9 is deliberately one the window does not know; it must be shown as such and not
  // skipped.
  quickDebugValues = {{"slip", QuickDebugValue::Float, glm::vec4(0.25f)},
                      {"gear", QuickDebugValue::Int, glm::vec4(3.0f)},
                      {"odd", 9, glm::vec4(0.0f)}};
  std::string text;
  gui.Frame([&] {
    // Drawing empties the list, so a copy is put back for the second frame, the one whose text is
    // captured.
    const std::vector<QuickDebugValue> kept = quickDebugValues;
    DrawQuickDebugWindow();
    EXPECT_TRUE(quickDebugValues.empty());
    quickDebugValues = kept;
  });
  text = gui.CaptureText(DrawQuickDebugWindow);
  EXPECT_NE(text.find("slip"), std::string::npos) << text;
  EXPECT_NE(text.find("0.250"), std::string::npos) << text;
  EXPECT_NE(text.find("UNSUPPORTED TYPE"), std::string::npos) << text;
  EXPECT_TRUE(quickDebugValues.empty());
}


// Values no car has (a replay's stage time of 3e38 reached the HUD every
// frame): the HUD saturates them at the ends of the int range and shows a
// dash for NaN, and never casts a float the int cannot hold.
TEST(HudText, FloatsShownAsIntsSaturateOrShowADash) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 2147483648 is 2^31, one more than INT_MAX, and must saturate. 2147483520 is the largest float
  // below it and must pass unchanged, while -2147483648 fits an int exactly.
  const struct {
    float value;
    std::optional<int> shown;
  } cases[] = {{3e38f, INT_MAX},       {-3e38f, INT_MIN}, {inf, INT_MAX},      {-inf, INT_MIN},
               {2147483648.0f, INT_MAX}, {-2147483648.0f, INT_MIN}, {2147483520.0f, 2147483520},
               {-7.9f, -7},            {7.9f, 7},         {nan, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(HudInt(c.value), c.shown);
  }
  // At this end the number is already INT_MAX, and adding the usual one would overflow. At the
  // other end it still fits, which gives INT_MIN + 1. NaN counts as zero seconds left and gives 1.
  EXPECT_EQ(CountdownNumber(-3e38f), INT_MAX);
  EXPECT_EQ(CountdownNumber(3e38f), INT_MIN + 1);
  EXPECT_EQ(CountdownNumber(nan), 1);
}

TEST_F(HudTest, HugeAndNaNCarValuesShowSaturatedOrADash) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  game.showHUD = true;
  game.checkpointCount = 2; // timed: the countdown is drawn
  const struct {
    float value;
    const char* shown; // RPM and km/h
    int countdown;
  } cases[] = {{3e38f, "2147483647", INT_MIN + 1}, {-3e38f, "-2147483648", INT_MAX}, {nan, "-", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    car.engineSpeed = c.value;
    game.pcar.forwardVelocity = c.value;
    // The opposite sign is drawn first and the value itself further down, so both ends of the
    // countdown go through the HUD in each case.
    game.stageTime = -c.value;
    // Reset so that the number checked below must come from the frames of this case.
    game.lastCountdownNumber = 0;
    gui.Settle(DrawHud);
    const std::string text = gui.CaptureText(DrawHud);
    EXPECT_NE(text.find(std::string("{ ") + c.shown + " } RPM"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("{ ") + c.shown + " } km/h"), std::string::npos) << text;
    game.stageTime = c.value;
    gui.Frame(DrawHud);
    EXPECT_EQ(game.lastCountdownNumber, c.countdown);
  }
}

} // namespace
