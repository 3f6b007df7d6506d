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
  const ImGuiIO& io = ImGui::GetIO();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float scale = io.DisplaySize.y / static_cast<float>(texture->height) * heightFraction;
  const ImVec2 size(static_cast<float>(texture->width) * scale, static_cast<float>(texture->height) * scale);
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(size.x + style.FramePadding.x * 2.0f, size.y + style.FramePadding.y * 2.0f),
                           ImGuiCond_Always);
  const int flags = (OverlayWindowFlags() & ~ImGuiWindowFlags_AlwaysAutoResize) | ImGuiWindowFlags_NoBackground;
  if (ImGui::Begin("##CENTER_WINDOW", nullptr, flags))
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture->id)), size, ImVec2(0.0f, 1.0f),
                 ImVec2(1.0f, 0.0f));
  ImGui::End();
}
