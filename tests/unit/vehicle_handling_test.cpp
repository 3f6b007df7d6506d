// The default car driven as the test-drive program drives it (flat meshes,
// the game's frame step at 60 frames per second, simulated time) holds the
// figures of a front-engined 1200 kg rally car on each surface.
#include <cmath>

#include <gtest/gtest.h>

#include "vehicle_fixture.h"

namespace {

struct Band {
  float low, high;
};

struct SurfaceBands {
  const char* surface;
  Band brake100;  // m
  Band lateral60; // g
};

void ExpectIn(float value, Band band, const char* what) {
  EXPECT_GE(value, band.low) << what;
  EXPECT_LE(value, band.high) << what;
}

void PrintTo(const SurfaceBands& b, std::ostream* os) {
  *os << b.surface;
}

class HandlingTest : public ::testing::TestWithParam<SurfaceBands> {};

TEST_P(HandlingTest, HoldsTheBandsOfARallyCar) {
  const SurfaceBands& b = GetParam();
  const testsupport::HandlingFigures f = testsupport::MeasureHandling(b.surface);
  const std::string surface = b.surface;

  if (surface == "tarmac") {
    ExpectIn(f.zeroTo100, {6.0f, 8.0f}, "0-100 km/h");
    ExpectIn(f.topSpeed, {180.0f, 200.0f}, "top speed");
    EXPECT_GE(f.timeTo95, 30.0f) << "the top speed comes after half a minute or more";
  } else {
    testsupport::HandlingOptions launchOnly;
    launchOnly.launchSeconds = 15.0f;
    launchOnly.lateral = false;
    const float tarmac = testsupport::MeasureHandling("tarmac", launchOnly).zeroTo100;
    EXPECT_GT(f.zeroTo100, tarmac) << "loose ground is never quicker than tarmac";
  }
  EXPECT_FALSE(std::isnan(f.zeroTo100)) << "reaches 100 km/h";

  // Power, not a clamp, sets the pace: every gear pulls less than the one below.
  ASSERT_GE(f.gearAccelG.size(), 4u);
  for (size_t i = 1; i < f.gearAccelG.size(); ++i)
    EXPECT_LT(f.gearAccelG[i], f.gearAccelG[i - 1]) << "gear " << i + 1;
  // Full throttle keeps the driven wheels near the tire curve's peak, out of its tail.
  EXPECT_LT(f.launchSlip, 0.3f);
  ExpectIn(f.brake100, b.brake100, "100-0 km/h");
  ExpectIn(f.lateral60G, b.lateral60, "steady lateral at 60 km/h");
  ExpectIn(f.coastNeutral, {0.4f, 0.6f}, "coasting in neutral");
  EXPECT_GT(f.coastInGear, 1.5f * f.coastNeutral) << "engine braking in gear";

  EXPECT_LT(f.restCreep, 0.001f);
  EXPECT_LT(f.restJitter, 0.01f);
  EXPECT_LT(std::abs(f.restSink), 0.001f);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, HandlingTest,
                         ::testing::Values(SurfaceBands{"tarmac", {35.0f, 42.0f}, {1.0f, 1.2f}},
                                           SurfaceBands{"gravel", {50.0f, 65.0f}, {0.6f, 0.8f}},
                                           SurfaceBands{"snow", {80.0f, 110.0f}, {0.3f, 0.5f}}),
                         [](const auto& info) { return std::string(info.param.surface); });

} // namespace
