/*
 * Checks the way from a configuration file and a joystick to usable input values: axis shaping,
 * the list of registered keys, the refusal of impossible key codes and the choice of joystick.
 * InputBindings holds the values and, once Register has run, a registry through which ReadParamSet
 * fills them. Input copies the axes of one joystick on each Update, and ReadAxis turns such raw
 * axes into a control value using an AxisBinding. A fake device stands in for the hardware.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "config_file.h"
#include "fake_input.h"
#include "input.h"
#include "input_bindings.h"
#include "log_capture.h"
#include "params.h"

using testsupport::LogCapture;
using testsupport::ScopedInputDevice;

TEST(InputBindingsTest, DeadzoneAndAxisModesOverRawValues) {
  struct Case {
    float raw;
    AxisBinding binding;
    float expected;
  };
  // Outside the deadzone the rest is stretched to the full range: (0.5 - 0.2) / (1 - 0.2) = 0.375,
  // so there is no jump at the edge and 1 stays 1. A normalized axis is first mapped from -1..1 to
  // 0..1, which is why -0.6 becomes 0.2 before it meets the deadzone. Inverting flips the sign, or
  // takes 1 minus the value when normalized. A deadzone of 1 or more gives 0, where the formula
  // would divide by zero or less.
  const Case cases[] = {
      {0.5f, {0, 0.2f, false, false}, 0.375f},
      {-0.5f, {0, 0.2f, false, false}, -0.375f},
      {0.1f, {0, 0.2f, false, false}, 0.0f},
      {0.7f, {0, 0.0f, false, false}, 0.7f},
      {1.0f, {0, 0.2f, false, false}, 1.0f},
      {0.9f, {0, 1.0f, false, false}, 0.0f},
      {-0.9f, {0, 1.5f, false, false}, 0.0f},
      {0.6f, {0, 0.0f, false, true}, -0.6f},
      {-1.0f, {0, 0.0f, true, false}, 0.0f}, // pedal at rest
      {1.0f, {0, 0.0f, true, false}, 1.0f},  // fully pressed
      {0.0f, {0, 0.0f, true, false}, 0.5f},
      {-1.0f, {0, 0.0f, true, true}, 1.0f}, // inverted pedal at rest
      {1.0f, {0, 0.0f, true, true}, 0.0f},
      {-0.6f, {0, 0.5f, true, false}, 0.0f}, // (0.2) inside the deadzone
      {0.5f, {-1, 0.0f, false, false}, 0.0f}, // unbound
      {0.5f, {3, 0.0f, false, false}, 0.0f},  // index 3 of three axes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "raw " << c.raw << " index " << c.binding.index << " dz "
                                    << c.binding.deadzone << " norm " << c.binding.normalized << " inv "
                                    << c.binding.invert);
    // Only axis 0 carries the value, and the count is 3, so index 3 is the first that must not be
    // read.
    float axes[3] = {c.raw, 0.0f, 0.0f};
    EXPECT_NEAR(ReadAxis(c.binding, axes, 3), c.expected, 1e-6f);
  }
  // With no axes there is no array either, and the null pointer must not be followed.
  EXPECT_EQ(ReadAxis(AxisBinding{0}, nullptr, 0), 0.0f);
}

TEST(InputBindingsTest, RegistersEveryKeyOnceInOrder) {
  InputBindings bindings;
  bindings.Register();
  ASSERT_EQ(bindings.registry.sections, std::vector<std::string>{"bindings"});
  // 22 key codes come first, then four entries for each of three axes.
  ASSERT_EQ(bindings.registry.entries.size(), 22u + 12u);
  EXPECT_EQ(bindings.registry.entries[0].key, "steerLeft");
  EXPECT_EQ(bindings.registry.entries[21].key, "cameraZoomOut");
  const char* axisKeys[] = {"steerAxis", "steerAxisDeadzone", "steerAxisNormalized", "steerAxisInvert"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(bindings.registry.entries[22 + i].key, axisKeys[i]);
  EXPECT_EQ(bindings.registry.entries.back().key, "throttleAxisInvert");
  // A key registered twice would let one line of the file set two variables; insert reports the
  // second as not new.
  std::set<std::string> keys;
  for (const ParamEntry& e : bindings.registry.entries)
    EXPECT_TRUE(keys.insert(e.key).second) << e.key;
}

TEST(InputBindingsTest, LoadRefusesCodesThatAreNeitherKeysNorButtons) {
  struct Case {
    const char* text;
    int expected; // gearUp after the read; default 46
    bool warns;
  };
  // Two ranges are accepted, 32 to 348 for keys and 500 to 755 for buttons. A button is stored as
  // 500 plus its number, so 503 is button 3 and 755 is button 255.
  const Case cases[] = {
      {"503", 503, false},    // joystick button 3
      {"348", 348, false},    // GLFW_KEY_LAST
      {"32", 32, false},      // space, the first key
      {"31", 46, true},       // below GLFW's keys
      {"-1", 46, true},
      {"349", 46, true},      // past GLFW's keys, below the joystick codes
      {"499", 46, true},
      {"755", 755, false},    // the last button accepted
      {"756", 46, true},
      {"2000000000", 46, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    InputBindings bindings;
    bindings.Register();
    ConfigData data;
    // Axis numbers are not key codes.
    ParseConfigLines({"[bindings]", std::string("gearUp = ") + c.text, "steerAxis = -1", "throttleAxis = 7",
                      "brakeAxisDeadzone = nan"},
                     data, nullptr);
    // Capturing starts after the parsing, so only what ReadParamSet logs is counted.
    LogCapture log;
    ReadParamSet(bindings.registry, data);
    // A refused code leaves the default of 46 in place.
    EXPECT_EQ(bindings.gearUp, c.expected);
    EXPECT_EQ(bindings.throttleAxis.index, 7);
    EXPECT_EQ(bindings.steerAxis.index, -1);
    // The nan must not get through: comparisons with NaN are false, so a deadzone of NaN would
    // never take effect.
    EXPECT_EQ(bindings.brakeAxis.deadzone, 0.0f);
    EXPECT_EQ(log.Contains("Binding gearUp"), c.warns);
  }
}

TEST(InputBindingsTest, GlobalBindingsHoldTheirDefaultsBeforeAnyCode) {
  EXPECT_EQ(inputBindings.steerLeft, 65);
  EXPECT_EQ(inputBindings.cameraZoomOut, 333);
  EXPECT_EQ(inputBindings.throttleAxis.index, -1);
  // Register has not run on the global object, so the values above come from its initialisers
  // alone.
  EXPECT_TRUE(inputBindings.registry.entries.empty());
}

TEST(InputBindingsTest, AxesOfTheHighestPresentJoystickReachTheInput) {
  Input input;
  ScopedInputDevice fake(input);
  input.Update();
  EXPECT_EQ(input.joystickAxisCount, 0);

  fake.device.SetJoystickAxes(2, {0.5f, -1.0f, 0.25f});
  // Two joysticks are now present. The higher one wins, and the count must follow it down to a
  // single axis.
  fake.device.SetJoystickAxes(kJoystickCount - 1, {0.75f}); // joystick 15 is read too
  input.Update();
  ASSERT_EQ(input.joystickAxisCount, 1);
  EXPECT_EQ(input.joystickAxes[0], 0.75f);

  // With joystick 15 gone, the choice falls back to number 2 and its three axes.
  fake.device.joysticks.erase(kJoystickCount - 1);
  input.Update();
  ASSERT_EQ(input.joystickAxisCount, 3);
  EXPECT_FLOAT_EQ(ReadAxis(AxisBinding{2}, input.joystickAxes.data(), input.joystickAxisCount), 0.25f);

  // A frame without any joystick keeps the last values.
  fake.device.joysticks.clear();
  input.Update();
  EXPECT_EQ(input.joystickAxisCount, 3);
  EXPECT_EQ(input.joystickAxes[1], -1.0f);
}
