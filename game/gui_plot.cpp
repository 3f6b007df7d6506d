/*
 * Draws the tire tuning window: drags for the curve coefficients above a plot of the resulting
 * force. PlotPoints samples a curve at one point per pixel, PlotFunction joins the samples with
 * lines, and small callables adapt the car's own force functions to that interface. The window's
 * edits go straight into car, game and guiState, so they act on the running car as well as on the
 * plot.
 */
#include "gui_plot.h"

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

#include "game_state.h"
#include "gui_menus.h"
#include "messages.h"
#include "physics_car.h"

namespace {

// Logarithmic drags need a range: with none ImGui snaps the value to its minimum (0).
constexpr float kPlotScaleMin = 0.01f, kPlotScaleMax = 1.0e6f;
constexpr float kFzMin = 0.001f, kFzMax = 100.0f;

// The sign is dropped because the plots start at 0 and run to the right: a slip of -0.05 at 10000
// pixels per unit lands 500 pixels in. PlotFunction leaves the cursor where it was, so a marker
// drawn right after it shares the curve's origin; a widget in between would shift it.
void DrawSlipMarker(float at, float xScale, uint32_t color) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::GetContentRegionAvail();
  const float x = origin.x + std::abs(at) * xScale;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x, origin.y), ImVec2(x, origin.y + size.y), color, 1.0f);
}

} // namespace

std::vector<ImVec2> PlotPoints(const PlotCurve& f, float xStart, float yOffset, float xScale, float yScale,
                               ImVec2 origin, ImVec2 size) {
  std::vector<ImVec2> points;
  // A zero scale would divide by zero below. The negated test also turns away a NaN width.
  if (xScale == 0.0f || !(size.x > 0.0f)) return points;
  // A part pixel still gets a point, so a width of 300.5 gives 301; the cap keeps a huge width
  // from asking for a huge list.
  const int count = static_cast<int>(std::ceil(std::min(size.x, 16384.0f)));
  points.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float x = xStart + static_cast<float>(i) / xScale;
    // Screen y grows downwards, hence the subtraction: with the origin at 0, a height of 200 and
    // no offset, a value of 0.5 at yScale 300 lands at y 50.
    points.emplace_back(origin.x + static_cast<float>(i), origin.y + size.y - (f(x) * yScale + yOffset));
  }
  return points;
}

void PlotFunction(const PlotCurve& f, float xStart, float yOffset, float xScale, float yScale, uint32_t color,
                  std::optional<ImVec2> origin, std::optional<ImVec2> size) {
  if (xScale == 0.0f) return;
  const std::vector<ImVec2> points =
      PlotPoints(f, xStart, yOffset, xScale, yScale, origin.value_or(ImGui::GetCursorScreenPos()),
                 size.value_or(ImGui::GetContentRegionAvail()));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Starting at 1 also covers an empty or single-point list, which draws nothing.
  for (size_t i = 1; i < points.size(); ++i)
    draw->AddLine(points[i - 1], points[i], color, 1.0f);
}

bool DragPacejkaParams(const char* label, float* params) {
  const bool changed = ImGui::DragFloat4(label, params, 0.1f, 0.0f, 0.0f, "%.3f");
  if (changed)
    for (int i = 0; i < 3; ++i)
      params[i] = std::max(params[i], 0.0f);
  return changed;
}

LongTireCurve::LongTireCurve(const CarController& controller, const std::array<float, 4>& params)
    : probe(controller) {
  // The parameters go into the probe, a separate controller object, so the real car keeps its own.
  probe.activeTireParams = params;
}

float SideTireCurve::operator()(const float& sideVelocity) const {
  return pcar->SideTireForce(sideVelocity, pcar->surface.gripMult * pcar->sideGripMult);
}

float SlipCurvePlot::operator()(const float& x) const {
  return SlipCurve(x, pcar->earlyTraction, pcar->sideGripMult);
}

void DrawTireCurveWindow() {
  const uint32_t white = PackColor(glm::vec4(1, 1, 1, 1));
  const uint32_t red = PackColor(glm::vec4(1, 0, 0, 1));
  const uint32_t cyan = PackColor(glm::vec4(0, 1, 1, 1));
  PhysicsCar& pcar = game.pcar;
  glm::vec2& scale = guiState.tirePlotScale;

  ImGui::SetNextWindowBgAlpha(0.1f);
  ImGui::Begin("Plot");
  if (ImGui::BeginTabBar("MyTabbar")) {
    if (ImGui::BeginTabItem("Long Tire")) {
      // A copy taken anew each frame, so nothing done to it reaches car.activeTireParams.
      std::array<float, 4> final = car.activeTireParams;
      ImGui::DragFloat2("Scale", &scale.x, 0.1f, kPlotScaleMin, kPlotScaleMax, "%.3f",
                        ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
      ImGui::DragFloat("Fz", &game.Fz, 0.01f, kFzMin, kFzMax, "%.3f",
                       ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
      float params[4] = {car.tire_b, car.tire_c, car.tire_d, car.tire_e};
      if (DragPacejkaParams("Long Pacejka Params", params)) {
        car.tire_b = params[0];
        car.tire_c = params[1];
        car.tire_d = params[2];
        car.tire_e = params[3];
      }
      ImGui::DragFloat4("Final Pacejka params", final.data(), 0.0f, 0.0f, 0.0f, "%.3f");
      pcar.surface.DrawDebug();
      PlotFunction(LongTireCurve(car, final), 0.0f, 0.0f, scale.x, scale.y, white);
      DrawSlipMarker(car.slipRatio, scale.x, car.slipRatio > 0.0f ? red : cyan);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Side Tire")) {
      ImGui::DragFloat("Side Pacejka Mult", &pcar.sidePacejkaMult, 0.01f, 0.0f, 0.0f, "%.3f");
      float params[4] = {pcar.tire_side_b, pcar.tire_side_c, pcar.tire_side_d, pcar.tire_side_e};
      if (DragPacejkaParams("Side Pacejka Params", params)) {
        pcar.tire_side_b = params[0];
        pcar.tire_side_c = params[1];
        pcar.tire_side_d = params[2];
        pcar.tire_side_e = params[3];
      }
      ImGui::DragFloat("Side Traction Force", &pcar.sideTractionForce, 1.0f, 0.0f, 0.0f, "%.3f");
      PlotFunction(SideTireCurve{&pcar}, 0.0f, 0.0f, 30.0f, 0.01f, cyan);
      PlotFunction(SlipCurvePlot{&pcar}, 0.0f, 0.0f, 30.0f, 0.01f, white);
      // The scale must equal the 30 pixels per unit of the two curves above, or the marker would
      // miss its point on them.
      DrawSlipMarker(pcar.sideVelocity, 30.0f, car.slipRatio > 0.0f ? red : cyan);
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  ImGui::End();
}
