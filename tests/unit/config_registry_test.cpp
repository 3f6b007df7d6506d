/*
 * Checks how ParamRegistry ties program variables to section and key names and moves their values
 * to and from ConfigData and files. The Bound fixture registers one set of variables; tests change
 * them, then call ReadFrom and WriteTo on tables or Load and Save on files and compare values,
 * text and log messages. Registration comes first, because an entry needs an existing section and
 * a registry without entries neither loads nor saves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config_file.h"
#include "log_capture.h"
#include "param_registry.h"
#include "temp_files.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::LogCapture;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Variables bound the way the game binds its car and map sets.
struct Bound {
  // The values set here double as defaults: a key missing from the data leaves its variable as it
  // is, and the warning prints that value.
  float mass = 1.0f;
  float accelMult = 20.0f;
  int blurSteps = 1;
  bool headlights = false;
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  glm::vec4 fogColor{1.0f, 1.0f, 1.0f, 1.0f};
  std::string turboClip = "turbine";
  std::string downshiftClip = "shift";
  float ratios[8] = {-2.142857f, 0.0f, 1.8f, 1.2631578f, 1.0476191f, 0.7826087f, 0.64f, 0.5833333f};

  // Holds the addresses of the members above, so a copied Bound would have a registry that still
  // writes to the original's variables. Create each one in place.
  ParamRegistry registry;

  Bound() {
    int car = registry.FindOrAddSection("car");
    registry.AddFloat(car, "mass", &mass);
    registry.AddFloat(car, "accelMult", &accelMult);
    registry.AddInt(car, "wheelMotionBlurSteps", &blurSteps);
    // The array, vec4 and string calls below take no section argument and use currentSection, so
    // it must be set before them; the other calls name their section by index or by name.
    registry.currentSection = car;
    registry.AddFloatArray("gearRatios", ratios, 8);
    registry.AddBoolInSection("map", "startWithHeadlightsOn", &headlights);
    registry.AddVec3InSection("physics", "gravity", &gravity);
    registry.currentSection = registry.FindOrAddSection("colors");
    registry.AddVec4("fogColor", &fogColor);
    registry.currentSection = registry.FindOrAddSection("car audio");
    registry.AddString("turboClip", &turboClip);
    // The blank at the end is deliberate: the registry keeps the key as given, and it shows in
    // messages and in Print, while the table trims it for lookup and storage.
    registry.AddString("gearDownshiftClip ", &downshiftClip);
  }
};

// Mixes bound and unbound keys, odd spacing, comments and bytes beyond ASCII. wheelMotionBlurSteps
// and the map, colors and car audio sections are absent, so loading must fall back to defaults and
// saving must add them.
const char* const kConfig = "; Kestravel settings\n"
                            "[screen]\n"
                            "Width = 1280   \n"
                            "\n"
                            "[CAR]\n"
                            "Mass = 1200 ; kg\n"
                            "AccelMult=20\n"
                            "gearRatios = -3, 0, 2\n"
                            "# tuning notes stay\n"
                            "\n"
                            "[physics]\n"
                            "gravity = 0, -9.81, 0\n"
                            "custom = \xC3\xA9t\xC3\xA9\n";

} // namespace

TEST(ParamRegistry, RegistrationAndRefusedSections) {
  ParamRegistry registry;
  glm::vec4 v(0.0f);
  std::string s;
  float array[2] = {};
  registry.AddVec4("early", &v);
  registry.AddString("early", &s);
  registry.AddFloatArray("early", array, 2);
  EXPECT_TRUE(registry.entries.empty()); // nothing to add to before a section exists

  EXPECT_EQ(registry.FindOrAddSection("car"), 0);
  EXPECT_EQ(registry.FindOrAddSection("Car"), 1); // exact names
  EXPECT_EQ(registry.FindOrAddSection("car"), 0);
  EXPECT_EQ(registry.currentSection, 0);

  int i = 0;
  float f = 0.0f;
  bool b = false;
  glm::vec3 v3(0.0f);
  LogCapture log;
  // Sections 0 and 1 exist, so 2 is the first index past the end. This call, the three after it
  // and the one using currentSection 5 must each log one error and add nothing.
  registry.AddInt(2, "i", &i);
  registry.AddFloat(-1, "f", &f);
  registry.AddBool(7, "b", &b);
  registry.AddVec3(1000000, "v", &v3);
  registry.currentSection = 5;
  registry.AddVec4("v4", &v);
  EXPECT_TRUE(registry.entries.empty());
  EXPECT_EQ(log.Messages(spdlog::level::err).size(), 5u);

  registry.AddInt(1, "i", &i);
  ASSERT_EQ(registry.entries.size(), 1u);
  EXPECT_EQ(registry.entries[0].type, ParamType::Int);
  EXPECT_EQ(registry.entries[0].section, 1);
  EXPECT_EQ(registry.entries[0].key, "i");
}

TEST(ParamRegistry, ReadFromSetsVariablesAndWarns) {
  Bound b;
  ConfigData data;
  ParseConfigLines(SplitConfigLines(kConfig), data, nullptr);
  data["colors"]["fogColor"] = "0.5, x, 1, 1";
  LogCapture log;
  b.registry.ReadFrom(data);

  // The parser keeps "1200 ; kg" as the whole value; the conversion to a number takes the leading
  // 1200 and ignores the rest.
  EXPECT_EQ(b.mass, 1200.0f);
  EXPECT_EQ(b.accelMult, 20.0f);
  EXPECT_EQ(b.blurSteps, 1);
  // A list shorter than the array sets the leading elements only: three come from the text and
  // five keep their defaults.
  const float ratios[8] = {-3.0f, 0.0f, 2.0f, 1.2631578f, 1.0476191f, 0.7826087f, 0.64f, 0.5833333f};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(b.ratios[i], ratios[i]) << i;
  EXPECT_EQ(b.gravity, glm::vec3(0.0f, -9.81f, 0.0f));
  EXPECT_EQ(b.fogColor, glm::vec4(0.0f)); // a malformed vector becomes zero
  EXPECT_EQ(b.turboClip, "turbine");
  // The list is complete and follows registration order, so it also shows that the short
  // gearRatios list gives no warning.
  EXPECT_EQ(log.Messages(spdlog::level::warn),
            (std::vector<std::string>{
                "Config entry car:wheelMotionBlurSteps not found, using default: 1",
                "Config entry map:startWithHeadlightsOn not found, using default: false",
                "Couldn't read vector from config, incorrect format. Should be 'value = 123, 123.0, 123.0`, "
                "returning {0, 0, 0}.",
                "Config entry car audio:turboClip not found, using default: turbine",
                "Config entry car audio:gearDownshiftClip  not found, using default: shift",
            }));

  // A float list that is missing or does not convert keeps every value.
  for (const char* text : {"", "1, abc"}) {
    ConfigData lists;
    // An empty text stands for a missing key. With "1, abc" the valid 1 must not be stored either:
    // the list is applied in full or not at all, and the values from the first read stay.
    if (*text) lists["car"]["gearratios"] = text;
    LogCapture listLog;
    b.registry.ReadFrom(lists);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(b.ratios[i], ratios[i]) << text;
    EXPECT_TRUE(listLog.Contains("Unable to read car:gearRatios table")) << text;
  }
}

TEST(ParamRegistry, WriteToStoresText) {
  Bound b;
  b.blurSteps = -5;
  b.headlights = true;
  b.mass = 0.5f;
  ConfigData data;
  // A key already present keeps its place, so gearratios comes before mass in the result although
  // mass was registered first.
  data["car"]["gearRatios"] = "old";
  data["car"]["unrelated"] = "kept";
  b.registry.WriteTo(data);

  std::vector<std::string> lines;
  for (const auto& [section, keys] : data)
    for (const auto& [key, value] : keys)
      lines.push_back(section + ":" + key + "=" + value);
  // Numbers are rounded to six decimals and lose their trailing zeros: 1.2631578 becomes 1.263158
  // and 1.8 stays 1.8. A bool is stored as 1 or 0, although the warning for a missing one spells
  // it out as false.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "car:gearratios=-2.142857, 0, 1.8, 1.263158, 1.047619, 0.782609, 0.64, 0.583333",
                       "car:unrelated=kept",
                       "car:mass=0.5",
                       "car:accelmult=20",
                       "car:wheelmotionblursteps=-5",
                       "map:startwithheadlightson=1",
                       "physics:gravity=0, -9.81, 0",
                       "colors:fogcolor=1, 1, 1, 1",
                       "car audio:turboclip=turbine",
                       "car audio:geardownshiftclip=shift",
                   }));
}

TEST(ParamRegistry, SaveKeepsTheRestOfTheFile) {
  TempDir dir;
  fs::path path = dir / "config.ini";
  WriteFile(path, kConfig);
  Bound b;
  b.mass = 1300.0f;
  ASSERT_TRUE(b.registry.Save(ConfigFile(path.string())));
  // Only lines whose value changed are rewritten: Mass goes from "1200 ; kg" to 1300 and loses its
  // comment, while AccelMult=20 keeps its tight spacing. The new wheelmotionblursteps goes behind
  // the last key of [CAR], ahead of the tuning note, and sections the file lacked follow at the
  // end.
  EXPECT_EQ(ReadFile(path), "; Kestravel settings\r\n"
                            "[screen]\r\n"
                            "Width = 1280   \r\n"
                            "\r\n"
                            "[CAR]\r\n"
                            "Mass = 1300\r\n"
                            "AccelMult=20\r\n"
                            "gearRatios = -2.142857, 0, 1.8, 1.263158, 1.047619, 0.782609, 0.64, 0.583333\r\n"
                            "wheelmotionblursteps = 1\r\n"
                            "# tuning notes stay\r\n"
                            "\r\n"
                            "[physics]\r\n"
                            "gravity = 0, -9.81, 0\r\n"
                            "custom = \xC3\xA9t\xC3\xA9\r\n"
                            "\r\n"
                            "[map]\r\n"
                            "startwithheadlightson = 0\r\n"
                            "\r\n"
                            "[colors]\r\n"
                            "fogcolor = 1, 1, 1, 1\r\n"
                            "\r\n"
                            "[car audio]\r\n"
                            "turboclip = turbine\r\n"
                            "geardownshiftclip = shift");

  // Loading what was saved gives the same values back.
  Bound other;
  // Moves the variables away from their defaults, so that the values checked below can only come
  // from the file.
  other.mass = 0.0f;
  other.ratios[7] = 0.0f;
  other.turboClip.clear();
  ASSERT_TRUE(other.registry.Load(ConfigFile(path.string())));
  EXPECT_EQ(other.mass, 1300.0f);
  // The file holds 0.583333, about 3e-7 off the original, so an exact comparison would fail.
  EXPECT_NEAR(other.ratios[7], 0.5833333f, 1e-6f);
  EXPECT_EQ(other.turboClip, "turbine");
}

TEST(ParamRegistry, MissingOrUnreadableFilesChangeNothing) {
  TempDir dir;
  fs::create_directory(dir / "folder.ini");
  for (const std::string name : {"missing.ini", "folder.ini"}) {
    Bound b;
    b.mass = 42.0f;
    LogCapture log;
    ConfigFile file((dir / name).string());
    // Save needs a readable file to start from and does not create one, unlike ConfigFile::Write,
    // which does. Both calls fail without a log message.
    EXPECT_FALSE(b.registry.Save(file)) << name;
    EXPECT_FALSE(b.registry.Load(file)) << name;
    EXPECT_EQ(b.mass, 42.0f) << name;
    EXPECT_EQ(b.ratios[0], -2.142857f) << name;
    EXPECT_TRUE(log.Messages().empty()) << name;
  }
  EXPECT_FALSE(fs::exists(dir / "missing.ini"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
}

TEST(ParamRegistry, AnEmptyRegistryNeitherSavesNorLoads) {
  // A rewrite would show: LF line ends and a line without "=".
  const std::string text = "; kept\n[start]\nno equals here\nstartPosition = 1, 2, 3\n";
  TempDir dir;
  const fs::path path = dir / "config.ini";
  ASSERT_TRUE(WriteFile(path, text));
  ParamRegistry none, sectionOnly;
  // A section without variables does not count: the registry still has no entries, so both calls
  // must return false.
  sectionOnly.FindOrAddSection("start");
  for (ParamRegistry* r : {&none, &sectionOnly}) {
    EXPECT_FALSE(r->Save(ConfigFile(path.string())));
    EXPECT_FALSE(r->Load(ConfigFile(path.string())));
  }
  EXPECT_EQ(ReadFile(path), text);
}

TEST(ParamRegistry, FailedSaveLeavesTheOldFile) {
  TempDir dir;
  fs::path path = dir / "config.ini";
  WriteFile(path, kConfig);
  Bound b;
  // At 2 MiB this one value exceeds the 1 MiB limit below, so the write fails after the old file
  // was read and merged.
  b.turboClip = std::string(2 << 20, 't');
  {
    LogCapture log;
    testsupport::FileSizeLimit limit(1 << 20);
    EXPECT_FALSE(b.registry.Save(ConfigFile(path.string())));
    EXPECT_FALSE(log.Messages(spdlog::level::err).empty());
  }
  EXPECT_EQ(ReadFile(path), kConfig);
}

TEST(ParamRegistry, PrintListsEveryEntry) {
  Bound b;
  b.mass = 1000000.0f;
  b.accelMult = 0.1f;
  testing::internal::CaptureStdout();
  b.registry.Print();
  // The number after each key is its ParamType value, so reordering that enum changes this text.
  // Floats appear in default stream format, such as 1e+06, not in the form WriteTo stores, and a
  // float array prints no values.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "mass, 4: 1e+06\n"
                                                    "accelMult, 4: 0.1\n"
                                                    "wheelMotionBlurSteps, 3: 1\n"
                                                    "gearRatios, 7: \n"
                                                    "startWithHeadlightsOn, 2: 0\n"
                                                    "gravity, 5: 0, -9.81, 0\n"
                                                    "fogColor, 6: 1, 1, 1, 1\n"
                                                    "turboClip, 1: turbine\n"
                                                    "gearDownshiftClip , 1: shift\n");
}
