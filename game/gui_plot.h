#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <imgui.h>

#include "car_controller.h"

class PhysicsCar;

using PlotCurve = std::function<float(const float&)>;

// The points PlotFunction joins: one per horizontal pixel of `size`, x_i =
// xStart + i / xScale, drawn upwards from the bottom edge. None for xScale 0.
std::vector<ImVec2> PlotPoints(const PlotCurve& f, float xStart, float yOffset, float xScale, float yScale,
                               ImVec2 origin, ImVec2 size);
// Draws f as a polyline into the current window's draw list, over the
// remaining content region unless origin and size are given; reserves no space.
void PlotFunction(const PlotCurve& f, float xStart, float yOffset, float xScale, float yScale, uint32_t color,
                  std::optional<ImVec2> origin = std::nullopt, std::optional<ImVec2> size = std::nullopt);

// A four-value magic-formula drag; B, C and D are kept at 0 or above, E keeps its sign.
bool DragPacejkaParams(const char* label, float* params);

// The car's longitudinal tire force at a slip ratio, with these B, C, D, E in
// place of the active ones: the same function (slip scaling, load, grip) the drivetrain uses.
class LongTireCurve {
public:
  LongTireCurve(const CarController& controller, const std::array<float, 4>& params);
  float operator()(const float& slip) const { return probe.LongitudinalForce(slip); }

private:
  CarController probe;
};

// The car's lateral force at a side velocity, under the blended surface's grip as in the sub-step.
struct SideTireCurve {
  const PhysicsCar* pcar;
  float operator()(const float& sideVelocity) const;
};

struct SlipCurvePlot {
  const PhysicsCar* pcar;
  float operator()(const float& x) const;
};

// The "Plot" window: longitudinal and side tire curves with their parameters.
void DrawTireCurveWindow();
