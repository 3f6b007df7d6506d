#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class Texture;

// Colour packed as red in the lowest byte, then green, blue, alpha.
uint32_t PackColor(const glm::vec4& rgba);

struct HudMessage {
  uint32_t color = 0xFFFFFFFFu;
  std::string text;
};

// The on-screen message log: at most six lines that fade out together.
struct MessageLog {
  static constexpr size_t kCapacity = 6;
  std::vector<HudMessage> entries;
  float lastTime = -10000.0f;
  float holdTime = 5.0f;
  float fadeInTime = 0.1f;
  float fadeOutTime = 3.0f;

  void Push(const std::string& text, uint32_t color = 0xFFFFFFFFu);
  // Opacity of the whole log at clock time `now`: 0 once the fade-out is over.
  float Alpha(float now) const;
  void Draw(float x);
};

// One line shown large in the upper middle of the screen for a while.
struct CenterText {
  float shownAt = 0.0f;
  float duration = 4.0f;
  std::string text;

  void Set(const std::string& newText);
};
extern CenterText centerText;

// The program clock: the window system's clock in seconds.
float ProgramClock();
// Replaces the clock (tests); null restores the window system's clock.
void SetProgramClockSource(float (*source)());

// The window flags every overlay window of the HUD uses.
int OverlayWindowFlags();

// Draws a texture centred on the screen at a fraction of the display height
// (at most the display width), on black.
void DrawCenteredImage(const Texture* texture, float heightFraction);
