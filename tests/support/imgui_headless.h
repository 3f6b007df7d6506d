#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "temp_files.h"

namespace testsupport {

// How often `part` occurs in a captured text, without overlaps.
size_t CountOf(const std::string& text, const std::string& part);

// One part of an ImGui ID path: a label (hashed like GetID, "###" included) or an int pushed with PushID.
struct GuiIdPart {
  GuiIdPart(const char* label) : label(label) {}
  GuiIdPart(int number) : number(number) {}
  const char* label = nullptr;
  int number = 0;
};

// A Dear ImGui context with a built font atlas and no renderer: frames are
// laid out and "rendered" into draw lists that nobody draws. Input is fed
// through the IO fields before each frame. One per test; it owns the context.
class HeadlessGui {
public:
  using DrawFn = std::function<void()>;

  explicit HeadlessGui(ImVec2 displaySize = ImVec2(1280.0f, 1024.0f));
  ~HeadlessGui();
  HeadlessGui(const HeadlessGui&) = delete;
  HeadlessGui& operator=(const HeadlessGui&) = delete;

  ImGuiIO& IO() { return ImGui::GetIO(); }

  // One frame: `draw` runs between NewFrame and Render.
  void Frame(const DrawFn& draw);
  // A few frames, so that new windows have their size and show their items.
  void Settle(const DrawFn& draw, int frames = 3);
  // One frame, returning the text its widgets showed. Tree nodes up to
  // `openDepth` levels deep open while the text is captured; collapsing
  // headers do not (see OpenNodes). The capture ends at the end of the first
  // top-level window drawn.
  std::string CaptureText(const DrawFn& draw, int openDepth = 64);

  // Inside a frame, before `window` is drawn: opens the collapsing headers
  // and tree nodes with these labels at the window's top level. Call it in
  // a frame before a capture when the window is new (it then begins it).
  static void OpenNodes(const char* window, std::initializer_list<const char*> labels);
  // The ID of an item in `window` reached through `path` (labels and PushID ints).
  static ImGuiID ItemId(const char* window, std::initializer_list<GuiIdPart> path);

  // Scans mouse positions over `window` (drawn by `draw`, one frame per
  // position) until the item `id` is hovered. A disabled item is found too:
  // GImGui->HoveredIdDisabled then tells it apart.
  std::optional<ImVec2> FindItem(const char* window, ImGuiID id, const DrawFn& draw);
  // Hover, press and release the left button at `pos` (three frames).
  void Click(ImVec2 pos, const DrawFn& draw, bool ctrl = false);
  // Queues the characters and runs a frame.
  void Type(std::string_view text, const DrawFn& draw);
  // Press and release one key (two frames).
  void PressKey(ImGuiKey key, const DrawFn& draw);

private:
  TempDir logDir{"kestravel-gui"};
};

} // namespace testsupport
