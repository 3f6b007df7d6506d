/*
 * Pins how the config layer turns text into numbers and back: which spellings the scalar getters,
 * vector getters and list parser accept, what they return otherwise, and the exact warnings they
 * log. Most tests walk a table of cases and run each row through the function under test. Where
 * warnings matter, a LogCapture is created just before the calls so that it holds only their
 * messages. The last test joins both directions by formatting values, writing them to a file,
 * reading it back and parsing the result.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "config_file.h"
#include "config_values.h"
#include "log_capture.h"
#include "temp_files.h"

using testsupport::LogCapture;

namespace {

// Goes through the real line parser, so the getters see sections, keys and values as the parser
// stores them, not as the test typed them.
ConfigData ParseText(const std::string& text) {
  ConfigData data;
  ParseConfigLines(SplitConfigLines(text), data, nullptr);
  return data;
}

// fmt prints the shortest text that reads back to the same float, so equal text means equal
// components. It also separates -0 from 0, which a float comparison would not.
std::string VecText(const glm::vec4& v) {
  return fmt::format("({}, {}, {}, {})", v.x, v.y, v.z, v.w);
}

} // namespace

// The scalar getters and the float lists read numbers by different rules.
TEST(ConfigValues, NumberSyntaxOfGettersAndLists) {
  // One text run through three parsers. A value field counts only where its ok flag is true.
  struct Case {
    std::string text;
    bool intOk;
    int intValue;
    bool floatOk;
    float floatValue;
    bool listOk;
    float listValue;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The scalar parsers stop at the first character that doesn't fit: as an int "12.7" gives 12 and
  // "-3e2" gives -3, and "0x10" gives 0 where the list parser reads hexadecimal 16. They also
  // refuse a leading plus or space, which the list accepts. 2147483648 is one past the int
  // maximum, so only the int parse fails, while 1e39 is past the float maximum, so both float
  // parses fail and the int still reads 1.
  const std::vector<Case> cases = {
      {"12", true, 12, true, 12.0f, true, 12.0f},
      {"12abc", true, 12, true, 12.0f, true, 12.0f},
      {"12.7", true, 12, true, 12.7f, true, 12.7f},
      {"-3e2", true, -3, true, -300.0f, true, -300.0f},
      {"+1280", false, 0, false, 0.0f, true, 1280.0f},
      {" 5", false, 0, false, 0.0f, true, 5.0f},
      {"0x10", true, 0, true, 0.0f, true, 16.0f},
      {"2147483647", true, 2147483647, true, 2147483647.0f, true, 2147483647.0f},
      {"-2147483648", true, -2147483647 - 1, true, -2147483648.0f, true, -2147483648.0f},
      {"2147483648", false, 0, true, 2147483648.0f, true, 2147483648.0f},
      {"1e39", true, 1, false, 0.0f, false, 0.0f},
      {"inf", false, 0, true, inf, true, inf},
      {"-Infinity", false, 0, true, -inf, true, -inf},
      {"abc", false, 0, false, 0.0f, false, 0.0f},
      {"-", false, 0, false, 0.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    int i = 0;
    EXPECT_EQ(ParseConfigInt(c.text, i), c.intOk) << c.text;
    if (c.intOk) {
      EXPECT_EQ(i, c.intValue) << c.text;
    }
    float f = 0.0f;
    EXPECT_EQ(ParseConfigFloat(c.text, f), c.floatOk) << c.text;
    if (c.floatOk) {
      EXPECT_EQ(f, c.floatValue) << c.text;
    }
    // Starts at -1, which no row expects as a result, so a failed list parse that wrote anything
    // would show.
    float list = -1.0f;
    EXPECT_EQ(ParseFloatList(c.text, &list, 1), c.listOk) << c.text;
    EXPECT_EQ(list, c.listOk ? c.listValue : -1.0f) << c.text;
  }
  // NaN never equals itself, so it can't be a table row compared with EXPECT_EQ.
  float nan = 0.0f;
  EXPECT_TRUE(ParseConfigFloat("nan(chars_1)", nan));
  EXPECT_TRUE(std::isnan(nan));
}

TEST(ConfigValues, ScalarGettersWarnAndKeepTheDefault) {
  const ConfigData data = ParseText("[screen]\n"
                                    "width = 1280px\n"
                                    "plus = +1280\n"
                                    "big = 99999999999\n"
                                    "maximized = true\n"
                                    "one = 1\n"
                                    "half = 2.5\n"
                                    "minus = -1\n"
                                    "zero = 0.0\n"
                                    "nan = nan\n"
                                    "name = a\\=b ; kept\n"
                                    "[graphics]\n"
                                    "mipBias = abc\n");
  // The getter call is stored as a closure so that it runs inside the loop, once the log capture
  // exists.
  struct Case {
    std::function<std::string()> get;
    std::string result;
    std::string warning; // empty: no warning at all
  };
  // Formatting each result as text lets int, float and bool getters share one table.
  auto show = [](auto v) { return fmt::format("{}", v); };
  // Lookup ignores case and outer blanks, yet the warning quotes the names as the caller spelled
  // them, hence the two spaces after "gearDownshiftClip". Booleans are read as numbers: 2.5, -1
  // and nan count as true, 0.0 as false, and the word "true" fails to parse.
  const std::vector<Case> cases = {
      {[&] { return show(GetConfigInt(data, "screen", "width", 800)); }, "1280", ""},
      {[&] { return show(GetConfigInt(data, "Screen", "Width ", 800)); }, "1280", ""},
      {[&] { return show(GetConfigInt(data, "screen", "plus", 800)); }, "800",
       "Config entry screen:plus parsing failed, int expected. Using default: 800"},
      {[&] { return show(GetConfigInt(data, "screen", "big", -7)); }, "-7",
       "Config entry screen:big parsing failed, int expected. Using default: -7"},
      {[&] { return show(GetConfigInt(data, "Screen", "Height", 600)); }, "600",
       "Config entry Screen:Height not found, using default: 600"},
      {[&] { return show(GetConfigInt(data, "nowhere", "height", 600)); }, "600",
       "Config entry nowhere:height not found, using default: 600"},
      {[&] { return show(GetConfigFloat(data, "graphics", "mipBias", -1.5f)); }, "-1.5",
       "Config entry graphics:mipBias parsing failed, float expected. Using default: -1.5"},
      {[&] { return show(GetConfigFloat(data, "screen", "half", 0.0f)); }, "2.5", ""},
      {[&] { return show(GetConfigFloat(data, "screen", "missing", 0.1f)); }, "0.1",
       "Config entry screen:missing not found, using default: 0.1"},
      {[&] { return show(GetConfigBool(data, "screen", "maximized", false)); }, "false",
       "Config entry screen:maximized parsing failed, bool expected. Using default: false"},
      {[&] { return show(GetConfigBool(data, "screen", "one", false)); }, "true", ""},
      {[&] { return show(GetConfigBool(data, "screen", "half", false)); }, "true", ""},
      {[&] { return show(GetConfigBool(data, "screen", "minus", false)); }, "true", ""},
      {[&] { return show(GetConfigBool(data, "screen", "nan", false)); }, "true", ""},
      {[&] { return show(GetConfigBool(data, "screen", "zero", true)); }, "false", ""},
      {[&] { return show(GetConfigBool(data, "screen", "missing", true)); }, "true",
       "Config entry screen:missing not found, using default: true"},
      {[&] { return GetConfigString(data, "screen", "name", "x"); }, "a\\=b ; kept", ""},
      {[&] { return GetConfigString(data, "car audio", "gearDownshiftClip ", "shift"); }, "shift",
       "Config entry car audio:gearDownshiftClip  not found, using default: shift"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(c.get(), c.result) << c.warning;
    std::vector<std::string> expected;
    // The whole list is compared, so a second or unexpected warning fails the row as well.
    if (!c.warning.empty()) expected.push_back(c.warning);
    EXPECT_EQ(log.Messages(spdlog::level::warn), expected) << c.result;
  }
  // The two sections are screen and graphics. Asking for "nowhere" and "car audio" must not add
  // them, as operator[] on a map would.
  EXPECT_EQ(data.size(), 2u); // nothing was created
}

TEST(ConfigValues, VectorsFallBackToZero) {
  const std::string countWarning =
      "Expected {} parameters of vector, found {}. Rest of the components will be 0.";
  // Compared as it stands: passed through fmt::format, its {0, 0, 0} would be taken for a
  // replacement field.
  const std::string formatWarning =
      "Couldn't read vector from config, incorrect format. Should be 'value = 123, "
      "123.0, 123.0`, returning {0, 0, 0}.";
  struct Case {
    std::string text;
    // Chooses the getter: 3 for vec3, 4 for vec4. A vec3 result is widened with w = 0, so those
    // rows expect 0 last.
    int size;
    glm::vec4 expected;
    std::vector<std::string> warnings;
  };
  // A wrong count keeps what fits: two values for a vec3 leave z at 0, and a fourth is dropped.
  // One unreadable piece zeroes the whole vector, so "7, 8, x" doesn't keep 7 and 8. Empty text
  // counts as zero parameters, not as a format error.
  const std::vector<Case> cases = {
      {"0.4, 0.7, 0.1", 3, {0.4f, 0.7f, 0.1f, 0}, {}},
      {" 1 ,2 ,\t3 ", 3, {1, 2, 3, 0}, {}},
      {"0, -9.81", 3, {0, -9.81f, 0, 0}, {fmt::format(fmt::runtime(countWarning), 3, 2)}},
      {"0, -9.81, 0, 5", 3, {0, -9.81f, 0, 0}, {fmt::format(fmt::runtime(countWarning), 3, 4)}},
      {"0, x, 0", 3, {0, 0, 0, 0}, {formatWarning}},
      {"7, 8, x", 3, {0, 0, 0, 0}, {formatWarning}},
      {"+1, 2, 3", 3, {0, 0, 0, 0}, {formatWarning}},
      {"", 3, {0, 0, 0, 0}, {fmt::format(fmt::runtime(countWarning), 3, 0)}},
      {"1, 1, 1, 1", 4, {1, 1, 1, 1}, {}},
      {"1, 1, 1, 1", 3, {1, 1, 1, 0}, {fmt::format(fmt::runtime(countWarning), 3, 4)}},
      {"1, 2", 4, {1, 2, 0, 0}, {fmt::format(fmt::runtime(countWarning), 4, 2)}},
      {"1, , 3", 3, {0, 0, 0, 0}, {formatWarning}},
  };
  for (const Case& c : cases) {
    ConfigData data;
    // Stored directly, without the line parser, so outer blanks and the empty text reach the
    // getter unchanged.
    data["physics"]["gravity"] = c.text;
    LogCapture log;
    glm::vec4 got(0.0f);
    // The defaults differ from every expected result, which proves that a present but malformed
    // entry gives zeros and not the default.
    const glm::vec3 def3(5.0f, 6.0f, 7.0f);
    if (c.size == 3)
      got = glm::vec4(GetConfigVec3(data, "physics", "gravity", def3), 0.0f);
    else
      got = GetConfigVec4(data, "physics", "gravity", glm::vec4(5.0f));
    EXPECT_EQ(VecText(got), VecText(c.expected)) << c.text;
    EXPECT_EQ(log.Messages(spdlog::level::warn), c.warnings) << c.text;
  }

  // Only a missing entry returns the default.
  ConfigData empty;
  LogCapture log;
  EXPECT_EQ(GetConfigVec3(empty, "car", "onboardCameraPosition", glm::vec3(0.4f, 0.7f, 0.1f)),
            glm::vec3(0.4f, 0.7f, 0.1f));
  EXPECT_EQ(GetConfigVec4(empty, "colors", "fogColor", glm::vec4(1.0f)), glm::vec4(1.0f));
  EXPECT_EQ(log.Messages(spdlog::level::warn),
            (std::vector<std::string>{"Config entry car:onboardCameraPosition not found, using default: "
                                      "vec3(0.400000, 0.700000, 0.100000)",
                                      "Config entry colors:fogColor not found, using default: vec4(1.000000, "
                                      "1.000000, 1.000000, 1.000000)"}));
}

TEST(ConfigValues, SplitString) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  // A trailing separator adds no empty piece, but a leading or doubled one does, so "," gives one
  // piece and not two. Pieces keep their blanks, as in " 2".
  const std::vector<Case> cases = {
      {"", {}},    {"a", {"a"}}, {"1, 2,", {"1", " 2"}}, {",a", {"", "a"}}, {"a,,b", {"a", "", "b"}},
      {",", {""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitStringToVector(c.text, ','), c.pieces) << c.text;
}

TEST(ConfigValues, FloatListsChangeOnlyWhatTheyRead) {
  struct Case {
    std::string text;
    bool ok;
    std::vector<float> expected; // after starting from 8 times -1
  };
  // Parsing is all or nothing: in "1, abc, 3" even the valid 1 is not stored. Extra numbers are
  // ignored, missing ones leave their slots alone, and empty text succeeds without writing.
  const std::vector<Case> cases = {
      {"1, 2, 3", true, {1, 2, 3, -1, -1, -1, -1, -1}},
      {"1, 2, 3, 4, 5, 6, 7, 8, 9, 10", true, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"-3, 0, 2", true, {-3, 0, 2, -1, -1, -1, -1, -1}},
      {" +1,0x10,\t2.5e1abc", true, {1, 16, 25, -1, -1, -1, -1, -1}},
      {"1, 2,", true, {1, 2, -1, -1, -1, -1, -1, -1}},
      {"", true, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"1, abc, 3", false, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"1, , 3", false, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"1, 1e39", false, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    std::vector<float> values(8, -1.0f);
    EXPECT_EQ(ParseFloatList(c.text, values.data(), 8), c.ok) << c.text;
    EXPECT_EQ(values, c.expected) << c.text;
  }
  // Pieces past the count are never converted.
  float one = -1.0f;
  EXPECT_TRUE(ParseFloatList("4, junk", &one, 1));
  EXPECT_EQ(one, 4.0f);
  // With a count of 0 nothing is written, so a null destination is accepted.
  EXPECT_TRUE(ParseFloatList("4", nullptr, 0));
}

TEST(ConfigValues, FloatToConfigText) {
  struct Case {
    float value;
    std::string text;
  };
  // Six decimals at most, with trailing zeros cut: 0.6132699 becomes 0.613270, then "0.61327".
  // Zeros before the point stay, as in 300000. A tiny negative rounds to zero but keeps its sign,
  // and large values are written out in full, never with an exponent.
  const std::vector<Case> cases = {
      {20.0f, "20"},
      {0.5f, "0.5"},
      {-9.81f, "-9.81"},
      {0.6132699f, "0.61327"},
      {300000.0f, "300000"},
      {100.0f, "100"},
      {0.0f, "0"},
      {0.0000001f, "0"},
      {-0.0000001f, "-0"},
      {4.4444447f, "4.444445"},
      {FLT_MAX, "340282346638528859811704183484516925440"},
      {-FLT_MAX, "-340282346638528859811704183484516925440"},
      {std::numeric_limits<float>::infinity(), "inf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToConfigText(c.value), c.text) << c.text;
  EXPECT_EQ(Vec3ToConfigText({0.4f, 0.7f, 0.1f}), "0.4, 0.7, 0.1");
  EXPECT_EQ(Vec3ToConfigText({0.0f, -9.81f, 0.0f}), "0, -9.81, 0");
  EXPECT_EQ(Vec4ToConfigText({0.1f, 0.1f, 0.1f, 1.0f}), "0.1, 0.1, 0.1, 1");
  const float ratios[] = {-2.142857f, 0.0f, 1.8f};
  EXPECT_EQ(FloatListToConfigText(ratios, 3), "-2.142857, 0, 1.8");
  // A count of 0 gives empty text, which the list parser accepts in turn.
  EXPECT_EQ(FloatListToConfigText(ratios, 0), "");
}

TEST(ConfigValues, WriteThenReadRoundTrip) {
  testsupport::TempDir dir;
  // Several ratios have seven decimals, one more than the text keeps: 1.2631578 is stored as
  // 1.263158. That is why they are compared with a tolerance below, while the shorter values must
  // match exactly.
  const float ratios[] = {-2.142857f, 0.0f, 1.8f, 1.2631578f, 1.0476191f, 0.7826087f, 0.64f, 0.5833333f};
  ConfigData data;
  data["car"]["mass"] = FloatToConfigText(1234.5f);
  data["car"]["gearRatios"] = FloatListToConfigText(ratios, 8);
  data["car"]["frontLightsPosition"] = Vec3ToConfigText({0.0f, 0.4f, 1.2f});
  data["colors"]["shadowColor"] = Vec4ToConfigText({0.1f, 0.1f, 0.1f, 1.0f});
  data["screen"]["width"] = std::to_string(-1280);
  data["screen"]["maximized"] = "1";
  data["car audio"]["turboClip"] = "turbine";
  const std::string path = (dir / "round.ini").string();
  ASSERT_TRUE(ConfigFile(path).Write(data, true));

  ConfigData back;
  ASSERT_TRUE(ConfigFile(path).Read(back));
  // Created after the write and the read, so the final check covers only the lookups and parsing:
  // none of them may log anything.
  LogCapture log;
  EXPECT_EQ(GetConfigFloat(back, "car", "mass", 0.0f), 1234.5f);
  float readRatios[8] = {};
  // Found in lower case although it was written as "gearRatios".
  ASSERT_TRUE(ParseFloatList(*FindConfigValue(back, "car", "gearratios"), readRatios, 8));
  for (int i = 0; i < 8; ++i)
    EXPECT_NEAR(readRatios[i], ratios[i], 1e-6f) << i;
  EXPECT_EQ(GetConfigVec3(back, "car", "frontLightsPosition", glm::vec3(0.0f)), glm::vec3(0.0f, 0.4f, 1.2f));
  EXPECT_EQ(GetConfigVec4(back, "colors", "shadowColor", glm::vec4(0.0f)), glm::vec4(0.1f, 0.1f, 0.1f, 1.0f));
  EXPECT_EQ(GetConfigInt(back, "screen", "width", 0), -1280);
  EXPECT_TRUE(GetConfigBool(back, "screen", "maximized", false));
  EXPECT_EQ(GetConfigString(back, "car audio", "turboClip", ""), "turbine");
  EXPECT_TRUE(log.Messages().empty());
}
