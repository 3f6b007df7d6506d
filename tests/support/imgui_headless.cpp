/*
 * Drives Dear ImGui with no window or renderer, so that a test can lay out frames, read the text
 * they show and feed them input. The input helpers write to the IO fields and then run whole
 * frames, because ImGui takes in input at NewFrame. CaptureText logs one frame to a file in the
 * temp folder and reads it back. ItemId rebuilds the ID of a widget, FindItem searches for a mouse
 * position that hovers it, and Click can then use that position.
 */
#include "imgui_headless.h"

#include <imgui_internal.h>

#include <filesystem>
#include <system_error>

#include "test_support.h"

namespace testsupport {

// The search resumes after the whole match, so "aaaa" holds "aa" twice, not three times. `part`
// must not be empty, or the search never advances.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++n;
  return n;
}

HeadlessGui::HeadlessGui(ImVec2 displaySize) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr; // no imgui.ini in the working folder
  io.LogFilename = nullptr;
  io.DisplaySize = displaySize;
  io.DeltaTime = 1.0f / 60.0f;
  // Keys are their own indices, so PressKey can use KeysDown[ImGuiKey_*].
  for (int k = 0; k < ImGuiKey_COUNT; ++k)
    io.KeyMap[k] = k;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // Fetching the pixels builds the font atlas, which NewFrame requires; the pixels themselves are
  // not used.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

HeadlessGui::~HeadlessGui() {
  ImGui::DestroyContext();
}

void HeadlessGui::Frame(const DrawFn& draw) {
  ImGui::NewFrame();
  if (draw) draw();
  ImGui::Render();
}

void HeadlessGui::Settle(const DrawFn& draw, int frames) {
  for (int i = 0; i < frames; ++i)
    Frame(draw);
}

std::string HeadlessGui::CaptureText(const DrawFn& draw, int openDepth) {
  const std::filesystem::path file = logDir / "capture.txt";
  std::error_code ec;
  // LogToFile appends, so text from an earlier capture has to go first.
  std::filesystem::remove(file, ec);
  const std::string name = file.string();
  ImGui::NewFrame();
  ImGui::LogToFile(openDepth, name.c_str());
  if (draw) draw();
  ImGui::LogFinish(); // closes the file unless a window's End already did
  ImGui::Render();
  return ReadFile(file);
}

void HeadlessGui::OpenNodes(const char* window, std::initializer_list<const char*> labels) {
  // Through the window's storage, so that no Begin/End ends a text capture.
  ImGuiWindow* w = ImGui::FindWindowByName(window);
  // A window has no storage until it has been begun once, so an empty Begin/End creates it.
  if (!w) {
    ImGui::Begin(window);
    ImGui::End();
    w = ImGui::FindWindowByName(window);
  }
  for (const char* label : labels)
    w->StateStorage.SetInt(ItemId(window, {label}), 1);
}

ImGuiID HeadlessGui::ItemId(const char* window, std::initializer_list<GuiIdPart> path) {
  // Each hash seeds the next, as nested PushID and GetID calls do: {"a", 3} hashes the window
  // name, then "a" with that seed, then the bytes of 3.
  ImGuiID id = ImHashStr(window);
  for (const GuiIdPart& part : path)
    id = part.label ? ImHashStr(part.label, 0, id) : ImHashData(&part.number, sizeof(part.number), id);
  return id;
}

std::optional<ImVec2> HeadlessGui::FindItem(const char* window, ImGuiID id, const DrawFn& draw) {
  ImGuiIO& io = IO();
  // A held button would keep an item active and stop others from being hovered.
  io.MouseDown[0] = false;
  Settle(draw);
  ImGuiWindow* w = ImGui::FindWindowByName(window);
  if (!w) return std::nullopt;
  const ImRect rect = w->Rect();
  // The grid is coarse across and fine down, as widgets tend to be wide and low: a window from x =
  // 0 to 100 is tried at 12, 36, 60 and 84.
  for (float x = rect.Min.x + 12.0f; x < rect.Max.x; x += 24.0f) {
    for (float y = rect.Min.y + 2.0f; y < rect.Max.y; y += 4.0f) {
      io.MousePos = ImVec2(x, y);
      Frame(draw);
      if (GImGui->HoveredId == id) return io.MousePos;
    }
  }
  return std::nullopt;
}

void HeadlessGui::Click(ImVec2 pos, const DrawFn& draw, bool ctrl) {
  ImGuiIO& io = IO();
  io.MousePos = pos;
  io.MouseDown[0] = false;
  // A frame with the button up makes the next one a fresh press over an item already hovered.
  Frame(draw);
  io.KeyCtrl = ctrl;
  io.MouseDown[0] = true;
  Frame(draw);
  io.MouseDown[0] = false;
  Frame(draw);
  io.KeyCtrl = false;
}

void HeadlessGui::Type(std::string_view text, const DrawFn& draw) {
  IO().AddInputCharactersUTF8(std::string(text).c_str());
  Frame(draw);
}

void HeadlessGui::PressKey(ImGuiKey key, const DrawFn& draw) {
  IO().KeysDown[key] = true;
  Frame(draw);
  // The release needs its own frame, or a second press of the same key would look like a held one.
  IO().KeysDown[key] = false;
  Frame(draw);
}

} // namespace testsupport
