/*
 * Draws the driving HUD as ImGui windows, rebuilt every frame from the global car and game state.
 * DrawHud decides which windows appear. Most are opened through BeginOverlay, and each Begin is
 * matched by an End even when the window reports itself closed. Floats headed for int widgets pass
 * through HudInt first, so NaN and huge values never reach a cast. Some widgets write straight
 * back into the state: the gear slider changes the car, and the replay bar changes the playback
 * speed and cursor.
 */
#include "hud.h"

#include <climits>
#include <cmath>

#include <imgui.h>

#include "car_audio.h"
#include "game_state.h"
#include "messages.h"
#include "pause_menu.h"
#include "replay.h"
#include "timing.h"

namespace {
constexpr int kBuildNumber = 2847;

ImVec2 DisplaySize() {
  return ImGui::GetIO().DisplaySize;
}

// An overlay window placed at `pos` by its `pivot`, every frame.
bool BeginOverlay(const char* name, ImVec2 pos, ImVec2 pivot, float fontScale, int removedFlags = 0,
                  bool background = true) {
  // The SetNextWindow calls apply to the next Begin alone, so they must come before it. The font
  // scale acts on the current window and so has to follow it.
  ImGui::SetNextWindowPos(pos, ImGuiCond_Always, pivot);
  if (background) ImGui::SetNextWindowBgAlpha(0.35f);
  int flags = OverlayWindowFlags() & ~removedFlags;
  if (!background) flags |= ImGuiWindowFlags_NoBackground;
  const bool open = ImGui::Begin(name, nullptr, flags);
  ImGui::SetWindowFontScale(fontScale);
  return open;
}

// The format of an int widget over a HudInt value: a dash for none.
const char* IntFormat(const std::optional<int>& value) {
  // "-" has no conversion in it, so the widget prints the dash and ignores the 0 its caller passes
  // in place of a missing value.
  return value ? "%d" : "-";
}

void DrawGearWindow(ImVec2 d) {
  if (BeginOverlay("HUD", ImVec2(d.x * 0.5f, d.y - 20.0f), ImVec2(0.5f, 1.0f), 2.0f)) {
    ImGui::SetNextItemWidth(600.0f);
    // A typed value outside the gearbox would index past the ratios.
    ImGui::SliderInt("Gear", &car.gear, 0, 7, GearText(car.gear), ImGuiSliderFlags_AlwaysClamp);
    // Engine speed is a fraction of 8500 here: 0.5 shows as 4250. The slider edits a local copy,
    // so dragging it does not touch the engine; the same holds for km/h below.
    const std::optional<int> rpm = HudInt(car.engineSpeed * 8500.0f);
    int rpmShown = rpm.value_or(0);
    ImGui::SetNextItemWidth(600.0f);
    ImGui::SliderInt("RPM", &rpmShown, 0, 8500, IntFormat(rpm));
    const std::optional<int> kmh = HudInt(game.pcar.forwardVelocity * 3.6f);
    int kmhShown = kmh.value_or(0);
    ImGui::SetNextItemWidth(600.0f);
    ImGui::DragInt("km/h", &kmhShown, 1.0f, 0, 0, IntFormat(kmh));
  }
  ImGui::End();
}

void DrawInputWindow(ImVec2 d) {
  ImGui::SetNextWindowSize(ImVec2(110.0f, 100.0f), ImGuiCond_Always);
  // A fixed size: auto-resize would shrink the window to its (empty) items.
  if (BeginOverlay("Input", ImVec2(20.0f, d.y - 20.0f), ImVec2(0.0f, 1.0f), 1.0f,
                   ImGuiWindowFlags_AlwaysAutoResize)) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Four bars with three gaps of 5 between them. With 95 by 85 pixels available, b is 20 and the
    // bars are 85 - 20 - 5 = 60 high, which leaves a strip 20 high for the steering.
    const float b = (avail.x - 15.0f) / 4.0f;
    const float h = avail.y - b - 5.0f;
    const ImU32 black = IM_COL32(0, 0, 0, 255);
    const float values[4] = {car.throttleInput, car.brakeInput, 0.0f, 1.0f - car.clutchInput};
    const ImU32 colors[4] = {IM_COL32(0, 255, 0, 255), IM_COL32(255, 0, 0, 255), IM_COL32(0, 0, 255, 255),
                             IM_COL32(255, 255, 0, 255)};
    for (int i = 0; i < 4; ++i) {
      const float x = p.x + i * (b + 5.0f);
      draw->AddRectFilled(ImVec2(x, p.y), ImVec2(x + b, p.y + h), black);
      // Clamping keeps a bar inside its black track. NaN passes both comparisons unchanged and is
      // then stopped by v > 0, so the track stays black.
      const float v = values[i] < 0.0f ? 0.0f : (values[i] > 1.0f ? 1.0f : values[i]);
      // Screen y grows downward, so the fill starts at the bottom: with h = 60 and v = 0.25 it
      // covers the lowest 15 pixels.
      if (v > 0.0f) draw->AddRectFilled(ImVec2(x, p.y + h - h * v), ImVec2(x + b, p.y + h), colors[i]);
    }
    const float top = p.y + avail.y - b;
    draw->AddRectFilled(ImVec2(p.x, top), ImVec2(p.x + avail.x, top + b), black);
    const float mid = p.x + avail.x * 0.5f;
    const float end = mid + avail.x * car.steerInput * 0.5f;
    // AddRectFilled takes the upper left corner first, and steering left puts `end` before `mid`,
    // so the two are swapped as needed.
    draw->AddRectFilled(ImVec2(end < mid ? end : mid, top), ImVec2(end < mid ? mid : end, top + b),
                        IM_COL32(255, 255, 255, 255));
  }
  ImGui::End();
}

void DrawTimingWindow() {
  if (BeginOverlay("Timing", ImVec2(20.0f, 20.0f), ImVec2(0.0f, 0.0f), 2.0f)) {
    if (game.bestTime > 0.0f) ImGui::Text("Best:  %.2f", game.bestTime);
    if (game.lastTime > 0.0f) ImGui::Text("Last:  %.2f", game.lastTime);
    if (game.nextCheckpoint < game.checkpointCount)
      ImGui::Text("Time:  %.1f", game.timingRunning ? game.stageTime : 0.0f);
  }
  ImGui::End();
  game.timingOverlay.position = glm::vec2(20.0f, 140.0f);
  game.timingOverlay.Draw();
}

void DrawReplayWindows(ImVec2 d) {
  ReplayRecorder& replay = game.replay;
  float width = 0.0f, height = 0.0f;
  if (BeginOverlay("Replay", ImVec2(d.x * 0.5f, 20.0f), ImVec2(0.5f, 0.0f), 2.0f)) {
    if (ImGui::Button("0x")) replay.playbackSpeed = 0.0f;
    ImGui::SameLine();
    if (ImGui::Button("1x")) replay.playbackSpeed = 1.0f;
    ImGui::SameLine();
    // The buttons' share of the row comes off the 600, so this slider ends about where the Seek
    // slider below it does: with the cursor at 108 and a spacing of 8 it gets 500.
    ImGui::SetNextItemWidth(600.0f - (ImGui::GetCursorPosX() - ImGui::GetStyle().ItemSpacing.x));
    ImGui::SliderFloat("Speed", &replay.playbackSpeed, 0.0f, 2.0f, "%.3f", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SetNextItemWidth(600.0f);
    const int last = static_cast<int>(replay.frames.size()) - 1;
    // A seek moves the car at once: the listener must not hear it as speed.
    if (ImGui::SliderInt("Seek", &replay.cursor, 0, last > 0 ? last : 0, "%d", ImGuiSliderFlags_AlwaysClamp))
      ResetListenerHistory();
    // These read the current window, so they must run before End. The second window is placed from
    // them.
    width = ImGui::GetWindowWidth();
    height = ImGui::GetWindowHeight();
  }
  ImGui::End();
  // Left of the bar; under its left end when the screen is too narrow for
  // that (at 800 pixels the bar leaves the buttons 35 pixels).
  const ImGuiStyle& style = ImGui::GetStyle();
  // Load and Save are stacked, so one button's width is enough. The factor 2 in front allows for
  // the font scale of 2 that the window will use.
  const float buttons =
      2.0f * (ImGui::CalcTextSize("Load").x + 2.0f * style.FramePadding.x) + 2.0f * style.WindowPadding.x;
  const float left = d.x * 0.5f - width * 0.5f;
  const bool beside = left - 20.0f >= buttons;
  const ImVec2 at = beside ? ImVec2(left - 20.0f, 20.0f) : ImVec2(left, 20.0f + height + 10.0f);
  if (BeginOverlay("Replay SaveLoad", at, ImVec2(beside ? 1.0f : 0.0f, 0.0f), 2.0f)) {
    if (ImGui::Button("Load")) OpenReplayDialog(true);
    if (ImGui::Button("Save")) OpenReplayDialog(false);
  }
  ImGui::End();
}

void DrawBuildLine(ImVec2 d) {
  if (BeginOverlay("Build", ImVec2(d.x - 2.0f, d.y - 2.0f), ImVec2(1.0f, 1.0f), 1.0f, 0, false))
    ImGui::Text("Kestravel Rally - by Pellum - build %i DEMO", kBuildNumber);
  ImGui::End();
}

void DrawCenterText(ImVec2 d) {
  ImGui::SetNextWindowPos(ImVec2(d.x * 0.5f, d.y * 0.25f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (ImGui::Begin("Center Text", nullptr, OverlayWindowFlags() | ImGuiWindowFlags_NoBackground)) {
    ImGui::SetWindowFontScale(4.0f);
    // Computed and stored on each drawn frame, timed stage or not, so the sound plays only when
    // the number changes: going from -2.01 to -1.99 turns 3 into 2 and plays it once.
    const int n = CountdownNumber(game.stageTime);
    if (StageIsTimed() && game.stageTime < 1.0f) {
      if (game.stageTime < 0.0f) {
        ImGui::Text("%i", n);
        if (n != game.lastCountdownNumber) PlaySound(game.countdownClip);
      } else {
        ImGui::TextUnformatted("GO!");
      }
    } else if (centerText.duration > ProgramClock() - centerText.shownAt) {
      ImGui::Text("%s", centerText.text.c_str());
    }
    game.lastCountdownNumber = n;
  }
  ImGui::End();
}

} // namespace

const char* GearText(int gear) {
  static const char* const kTexts[] = {"R", "N", "1", "2", "3", "4", "5", "6"};
  // Index 0 is reverse and 1 is neutral, so gear 2 reads "1" and gear 7 reads "6".
  if (gear < 0 || gear > 7) return "?";
  return kTexts[gear];
}

int CountdownNumber(float stageTime) {
  // -2.5 gives 2 + 1 = 3, and exactly -3.0 gives 4. Adding 1 to INT_MAX would overflow, so that
  // value is returned as it is.
  const int whole = HudInt(-stageTime).value_or(0);
  return whole == INT_MAX ? whole : whole + 1;
}

std::optional<int> HudInt(float value) {
  // NaN must be caught first: it fails both range comparisons below and would reach the cast.
  if (std::isnan(value)) return std::nullopt;
  // 2^31 is a float: at or past it the cast would be undefined.
  if (value >= 2147483648.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(value);
}

void DrawHud() {
  const ImVec2 d = DisplaySize();
  if (game.showHUD) {
    DrawGearWindow(d);
    DrawInputWindow(d);
    // Read once, so the timing window and the replay bar cannot both appear in one frame.
    const bool playing = game.replay.IsPlaying();
    if (StageIsTimed() && !playing) DrawTimingWindow();
    if (playing) DrawReplayWindows(d);
  }
  game.messages.Draw(20.0f);
  DrawBuildLine(d);
  if (!game.intro) DrawCenterText(d);
  if (game.paused) DrawPauseMenu();
}

void DrawQuickDebugWindow() {
  if (!quickDebugValues.empty()) {
    if (ImGui::Begin("Quick Debug")) {
      for (QuickDebugValue& v : quickDebugValues) {
        const char* label = v.name.c_str();
        switch (v.type) {
        case QuickDebugValue::Float: ImGui::DragFloat(label, &v.value.x, 1.0f, 0.0f, 0.0f, "%.3f"); break;
        case QuickDebugValue::Int: {
          const std::optional<int> value = HudInt(v.value.x);
          int i = value.value_or(0);
          // Written back only on an edit; otherwise merely showing 2.7 would cut it to 2.
          if (ImGui::DragInt(label, &i, 1.0f, 0, 0, IntFormat(value))) v.value.x = static_cast<float>(i);
          break;
        }
        case QuickDebugValue::Vec3: ImGui::DragFloat3(label, &v.value.x, 1.0f, 0.0f, 0.0f, "%.3f"); break;
        case QuickDebugValue::Vec4: ImGui::DragFloat4(label, &v.value.x, 1.0f, 0.0f, 0.0f, "%.3f"); break;
        default: ImGui::TextUnformatted("UNSUPPORTED TYPE"); break;
        }
      }
    }
    ImGui::End();
  }
  // Emptied even when the window is collapsed, so values must be added again for each frame.
  quickDebugValues.clear();
}
