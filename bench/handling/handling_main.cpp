// Test-drives the default car (the shipped tuning and surfaces) on flat
// tarmac, gravel and snow through the physics world and the game's frame
// step, and prints one table of handling figures.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "vehicle_fixture.h"

namespace {

// NaN prints as a dash, so a figure without a value still fills its cell.
std::string Num(float v, const char* format) {
  if (std::isnan(v)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof(buf), format, static_cast<double>(v));
  return buf;
}

// Joins the values with single spaces; a NaN inside the list keeps its place as a dash, and an
// empty list becomes one dash.
std::string List(const std::vector<float>& values, const char* format) {
  std::string out;
  for (float v : values) {
    if (!out.empty()) out += ' ';
    out += Num(v, format);
  }
  return out.empty() ? "-" : out;
}

} // namespace

int main() {
  // Keeps info lines from the physics and game code out of the printed table.
  spdlog::set_level(spdlog::level::warn);
  const char* names[] = {"tarmac", "gravel", "snow"};
  std::vector<testsupport::HandlingFigures> figures;
  // Measured in the order of names, which is also the order of the header's columns; the rows rely
  // on that match.
  for (const char* name : names)
    figures.push_back(testsupport::MeasureHandling(name));

  // Prints one figure for every surface. The string a cell returns lives until its printf ends, so
  // c_str() stays valid. The widths pad but do not cut: a long gear list pushes its row wider.
  auto row = [&](const char* label, auto cell) {
    std::printf("| %-34s |", label);
    for (const auto& f : figures)
      std::printf(" %-26s |", cell(f).c_str());
    std::printf("\n");
  };
  std::printf("| %-34s | %-26s | %-26s | %-26s |\n", "default car", names[0], names[1], names[2]);
  // The dashes cover each column's width plus the blank on either side: 34 + 2 = 36 and 26 + 2 =
  // 28.
  std::printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(28, '-').c_str(),
              std::string(28, '-').c_str(), std::string(28, '-').c_str());
  using F = testsupport::HandlingFigures;
  row("0-100 km/h (s)", [](const F& f) { return Num(f.zeroTo100, "%.1f"); });
  row("0-160 km/h (s)", [](const F& f) { return Num(f.zeroTo160, "%.1f"); });
  row("top speed (km/h) / to 95 % (s)",
      [](const F& f) { return Num(f.topSpeed, "%.0f") + " / " + Num(f.timeTo95, "%.1f"); });
  row("up-shifts (km/h)", [](const F& f) { return List(f.upshiftSpeeds, "%.0f"); });
  row("mean acceleration by gear (g)", [](const F& f) { return List(f.gearAccelG, "%.2f"); });
  row("largest slip ratio, 10-100 km/h", [](const F& f) { return Num(f.launchSlip, "%.2f"); });
  row("100-0 km/h (m)", [](const F& f) { return Num(f.brake100, "%.1f"); });
  row("steady lateral at 60 km/h (g)", [](const F& f) { return Num(f.lateral60G, "%.2f"); });
  row("coast at 100 km/h, neutral (m/s2)", [](const F& f) { return Num(f.coastNeutral, "%.2f"); });
  row("coast at 100 km/h, in gear (m/s2)", [](const F& f) { return Num(f.coastInGear, "%.2f"); });
  // Three figures share this cell, in the order the label names them.
  row("at rest: creep m / jitter m/s / sink m", [](const F& f) {
    return Num(f.restCreep, "%.4f") + " / " + Num(f.restJitter, "%.3f") + " / " + Num(f.restSink, "%.4f");
  });
  return 0;
}
