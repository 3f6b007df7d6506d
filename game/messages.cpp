#include "messages.h"

#include <algorithm>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "texture.h"

namespace {
float (*clockSource)() = nullptr;
} // namespace

uint32_t PackColor(const glm::vec4& rgba) {
  auto channel = [](float v) {
    // The negated test also sends NaN to 0.
    if (!(v > 0.0f)) return 0u;
    return static_cast<uint32_t>(std::min(v, 1.0f) * 255.0f + 0.5f);
  };
  return channel(rgba.r) | (channel(rgba.g) << 8) | (channel(rgba.b) << 16) | (channel(rgba.a) << 24);
}

float ProgramClock() {
  return clockSource ? clockSource() : static_cast<float>(glfwGetTime());
}

void SetProgramClockSource(float (*source)()) {
  clockSource = source;
}

int OverlayWindowFlags() {
  return ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
         ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
}

void MessageLog::Push(const std::string& text, uint32_t color) {
  if (entries.size() >= kCapacity) entries.erase(entries.begin(), entries.end() - (kCapacity - 1));
  entries.push_back({color, text});
  lastTime = ProgramClock();
  spdlog::info("{}", text);
}

float MessageLog::Alpha(float now) const {
  const float t = now - lastTime;
  const float fadeIn = entries.size() > 1 ? 1.0f : std::clamp(t / fadeInTime, 0.0f, 1.0f);
  const float fadeOut = std::clamp(1.0f - (t - holdTime) / fadeOutTime, 0.0f, 1.0f);
  return std::min(fadeIn, fadeOut);
}

void MessageLog::Draw(float x) {
  const float now = ProgramClock();
  float alpha = Alpha(now);
  if (!(alpha > 0.0f)) {
    // Only a finished fade-out empties the log: a lone message drawn in the
    // clock tick of its push is still fading in.
    if (now - lastTime > holdTime) entries.clear();
    alpha = 0.0001f;
  }
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowBgAlpha(alpha * 0.35f);
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, alpha);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::SetNextWindowPos(ImVec2(x, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  if (ImGui::Begin("Messages", nullptr, OverlayWindowFlags() & ~ImGuiWindowFlags_NoScrollWithMouse)) {
    ImGui::SetWindowFontScale(2.0f);
    for (const HudMessage& message : entries) {
      ImGui::PushStyleColor(ImGuiCol_Text, message.color);
      ImGui::Text("%s", message.text.c_str());
      ImGui::PopStyleColor();
    }
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
}

void CenterText::Set(const std::string& newText) {
  text = newText;
  shownAt = ProgramClock();
}

void DrawCenteredImage(const Texture* texture, float heightFraction) {
  // A missing image has no size; scaling by it would give an infinite window.
  if (!texture || texture->width <= 0 || texture->height <= 0) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float width = static_cast<float>(texture->width), height = static_cast<float>(texture->height);
  // Never wider than the display: a picture wider than the screen's shape is
  // fitted to the width instead, so it shows whole.
  const float scale = std::min(display.y * heightFraction / height, display.x / width);
  const ImVec2 size(width * scale, height * scale);
  // The picture stands alone: black wherever it leaves the screen free.
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0.0f, 0.0f), display, IM_COL32(0, 0, 0, 255));
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  // No padding or border: the window is exactly the picture, which starts at its corner.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  const int flags = (OverlayWindowFlags() & ~ImGuiWindowFlags_AlwaysAutoResize) | ImGuiWindowFlags_NoBackground;
  if (ImGui::Begin("##CENTER_WINDOW", nullptr, flags))
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture->id)), size, ImVec2(0.0f, 1.0f),
                 ImVec2(1.0f, 0.0f));
  ImGui::End();
  ImGui::PopStyleVar(2);
}
