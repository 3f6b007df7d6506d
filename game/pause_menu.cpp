/*
 * Draws the paused overlay as centred lines of text and reads no input itself.
 */
#include "pause_menu.h"

#include <imgui.h>

#include "messages.h"

namespace {
void CenteredLine(const char* text) {
  ImGui::SetCursorPosX((ImGui::GetWindowWidth() - ImGui::CalcTextSize(text).x) * 0.5f);
  ImGui::TextUnformatted(text);
}
} // namespace

void DrawPauseMenu() {
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  // The pivot (0.5, 0.5) puts the window's middle on the screen centre, whatever its size.
  ImGui::SetNextWindowPos(ImVec2(d.x * 0.5f, d.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowBgAlpha(0.35f);
  if (ImGui::Begin("Ingame Menu", nullptr, OverlayWindowFlags())) {
    ImGui::SetWindowFontScale(2.0f);
    CenteredLine("Paused");
    for (int i = 0; i < 6; ++i)
      ImGui::Spacing();
    CenteredLine("Resume - Esc");
    CenteredLine("Restart - Space");
    CenteredLine("Replay - R");
    CenteredLine("Quit - Enter");
  }
  // ImGui needs End even when Begin returned false.
  ImGui::End();
}
