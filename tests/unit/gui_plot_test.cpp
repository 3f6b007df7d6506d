/*
 * Checks that the tire plots show the same forces the car is driven with, and that the plot
 * window's widgets keep their values usable. The curve tests compare small function objects with
 * the controller's and the car's own functions, then check how PlotPoints turns a curve into
 * screen points. TireWindowTest draws the real window headless and types or drags on its widgets,
 * which write to the globals car, game and guiState.
 */
#include <cmath>
#include <functional>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "game_state.h"
#include "gui_menus.h"
#include "gui_plot.h"
#include "imgui_headless.h"

namespace {

using testsupport::HeadlessGui;

constexpr const char* kWindow = "Plot";

TEST(TireCurves, LongCurveIsTheDrivetrainsForceAtEverySlip) {
  CarController controller;
  float fz = 1.7f;
  controller.Fz = &fz;
  controller.longGripMult = 0.8f;
  controller.activeTireParams = {12.0f, 1.6f, 1.1f, 0.9f};
  const LongTireCurve curve(controller, controller.activeTireParams);
  // Covers the steep start near zero, the far end and a negative slip, so a curve that matched
  // only in the plotted range would fail.
  for (float slip : {0.0f, 0.001f, 0.005f, 0.01f, 0.05f, 0.3f, 1.0f, -0.02f})
    EXPECT_FLOAT_EQ(curve(slip), controller.LongitudinalForce(slip)) << slip;
  // Its peak lies where the car's slip is: near 1 % slip, not at 1.0.
  EXPECT_GT(curve(0.01f), 0.9f * 1.1f * 1.7f * 0.8f);

  // Other B, C, D, E change the curve only, never the controller.
  const LongTireCurve other(controller, {5.0f, 1.6f, 1.1f, 0.9f});
  EXPECT_NE(other(0.01f), curve(0.01f));
  EXPECT_FLOAT_EQ(controller.activeTireParams[0], 12.0f);
}

TEST(TireCurves, SideCurvesAreTheCarsFunctions) {
  PhysicsCar pcar;
  pcar.sideGripMult = 1.3f;
  pcar.surface.gripMult = 0.5f;
  pcar.earlyTraction = 9000.0f;
  const SideTireCurve side{&pcar};
  const SlipCurvePlot slip{&pcar};
  for (float v : {0.0f, 0.5f, 2.0f, 8.0f, 30.0f}) {
    // The side force takes the surface and the tire grip as one factor, 0.5 * 1.3 = 0.65, while
    // the slip curve below takes 1.3 without the surface.
    EXPECT_FLOAT_EQ(side(v), pcar.SideTireForce(v, 0.5f * 1.3f)) << v;
    EXPECT_FLOAT_EQ(slip(v), SlipCurve(v, 9000.0f, 1.3f)) << v;
  }
}

TEST(TireCurves, PlotPointsSampleOnePixelEachFromTheBottomEdge) {
  const PlotCurve line = [](const float& x) { return 2.0f * x; };
  // A width of 4.5 gives five points, at pixels 0 to 4. The first samples x = 1 and lies at y =
  // 250 - (2 * 3 + 5) = 239; the last samples x = 1.4 and lies at 236.6. Screen y grows downward,
  // hence the subtraction from the bottom edge.
  const auto points = PlotPoints(line, 1.0f, 5.0f, 10.0f, 3.0f, ImVec2(100, 50), ImVec2(4.5f, 200));
  ASSERT_EQ(points.size(), 5u);
  for (size_t i = 0; i < points.size(); ++i) {
    const float x = 1.0f + static_cast<float>(i) / 10.0f;
    EXPECT_FLOAT_EQ(points[i].x, 100.0f + static_cast<float>(i));
    EXPECT_FLOAT_EQ(points[i].y, 50.0f + 200.0f - (2.0f * x * 3.0f + 5.0f));
  }
  // Counts the calls: with a zero scale, which would divide, or a negative width, the curve must
  // not be evaluated even once.
  int calls = 0;
  const PlotCurve counted = [&](const float&) { return static_cast<float>(++calls); };
  EXPECT_TRUE(PlotPoints(counted, 0, 0, 0.0f, 1, ImVec2(0, 0), ImVec2(100, 100)).empty());
  EXPECT_TRUE(PlotPoints(counted, 0, 0, 1.0f, 1, ImVec2(0, 0), ImVec2(-3, 100)).empty());
  EXPECT_EQ(calls, 0);
}

class TireWindowTest : public ::testing::Test {
protected:
  // Fixes the place and size in every frame so that the widgets are in view.
  static void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Always);
    DrawTireCurveWindow();
  }

  // Ctrl+click on a widget in the "Long Tire" tab, type, Enter.
  void TypeInto(ImGuiID id, const char* text) {
    auto pos = gui.FindItem(kWindow, id, Draw);
    ASSERT_TRUE(pos.has_value());
    gui.Click(*pos, Draw, true);
    gui.Type(text, Draw);
    gui.PressKey(ImGuiKey_Enter, Draw);
  }

  HeadlessGui gui;
};

TEST_F(TireWindowTest, TypedValuesStayInTheirRanges) {
  // The path follows the ID stack: tab bar, tab, label and, for a widget with several fields, the
  // index of the field.
  const ImGuiID scaleX = HeadlessGui::ItemId(kWindow, {"MyTabbar", "Long Tire", "Scale", 0});
  const ImGuiID fz = HeadlessGui::ItemId(kWindow, {"MyTabbar", "Long Tire", "Fz"});
  const ImGuiID pacejkaB = HeadlessGui::ItemId(kWindow, {"MyTabbar", "Long Tire", "Long Pacejka Params", 0});
  const ImGuiID pacejkaE = HeadlessGui::ItemId(kWindow, {"MyTabbar", "Long Tire", "Long Pacejka Params", 3});
  gui.Settle(Draw);
  // Fails early and with a clear message if a label or its nesting has changed.
  ASSERT_TRUE(gui.FindItem(kWindow, fz, Draw).has_value()) << "widget IDs as drawn";

  TypeInto(scaleX, "0");
  EXPECT_GT(guiState.tirePlotScale.x, 0.0f); // a zero scale would divide
  TypeInto(fz, "-5");
  EXPECT_GT(game.Fz, 0.0f);
  TypeInto(pacejkaB, "-3");
  // B is held at zero or above, whereas E may be negative and keeps the typed -2.5.
  EXPECT_FLOAT_EQ(car.tire_b, 0.0f);
  TypeInto(pacejkaE, "-2.5");
  EXPECT_FLOAT_EQ(car.tire_e, -2.5f);
}

TEST_F(TireWindowTest, FirstDragOfALogarithmicValueDoesNotZeroIt) {
  const ImGuiID fz = HeadlessGui::ItemId(kWindow, {"MyTabbar", "Long Tire", "Fz"});
  auto pos = gui.FindItem(kWindow, fz, Draw);
  ASSERT_TRUE(pos.has_value());
  ImGuiIO& io = gui.IO();
  // The drag is done by hand, one frame each for press, move and release, because ImGui must see
  // the button held while the mouse moves three pixels.
  io.MousePos = *pos;
  io.MouseDown[0] = true;
  gui.Frame(Draw);
  io.MousePos.x += 3.0f;
  gui.Frame(Draw);
  io.MouseDown[0] = false;
  gui.Frame(Draw);
  EXPECT_GT(game.Fz, 0.5f);
  EXPECT_LT(game.Fz, 2.0f);
}

} // namespace
