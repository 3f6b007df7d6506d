/*
 * Checks how registered parameters travel between the game's variables and an ini file: which keys
 * each set holds, which values are taken or refused, and what a save leaves of the file. The
 * fixture empties and refills the registries, and a test then usually writes a small file in its
 * own temporary folder, loads or saves a set, and looks at the variables, the file's text and the
 * captured log. The variables are globals, so tests remember the values they expect to survive
 * before they load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "config_file.h"
#include "config_values.h"
#include "game_state.h"
#include "input_bindings.h"
#include "log_capture.h"
#include "params.h"
#include "temp_files.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::LogCapture;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Generated by the build, so it may be absent; the test that needs it then skips.
const fs::path kShippedConfig = fs::path(KESTRAVEL_BINARY_DIR) / "res" / "config.ini";

// The sets are registered afresh for each test, also when the whole binary
// runs in one process.
class ParamsTest : public testing::Test {
protected:
  void SetUp() override {
    // Emptied first, so that entries from an earlier test cannot stand beside the new ones.
    for (ParamRegistry* set : {&game.carParams, &game.mapParams, &game.configParams, &inputBindings.registry})
      *set = ParamRegistry();
    RegisterAllParams();
  }

  // Replaces the test folder's config.ini and returns its path. The check is an EXPECT because
  // ASSERT works only in functions that return void.
  fs::path WriteConfig(const std::string& text) {
    fs::path path = dir / "config.ini";
    EXPECT_TRUE(WriteFile(path, text));
    return path;
  }

  TempDir dir;
};

} // namespace

TEST_F(ParamsTest, EveryKeyOnceInItsSectionInTableOrder) {
  // What one registry must hold: its sections in order, the number of entries, and the section and
  // key of the first and last entry.
  struct Set {
    const ParamRegistry& registry;
    std::vector<std::string> sections;
    size_t count;
    std::pair<const char*, const char*> first, last;
  };
  // Adding, removing or moving a parameter means changing this table too. The car set has 47
  // values and 5 audio clips, 52 in all, and its last key is compared with its trailing blank.
  const Set sets[] = {
      {game.carParams, {"car", "car audio"}, 47 + 5, {"car", "mass"}, {"car audio", "gearDownshiftClip "}},
      {game.mapParams,
       {"map", "physics", "fog", "colors", "particles", "intro"},
       18,
       {"map", "objectCapacity"},
       {"intro", "cameraFoV"}},
      {game.configParams,
       {"screen", "log", "controls", "audio", "graphics", "chase camera", "freelook camera"},
       22,
       {"screen", "maximized"},
       {"freelook camera", "noisePersistence"}},
  };
  for (const Set& s : sets) {
    SCOPED_TRACE(s.first.second);
    EXPECT_EQ(s.registry.sections, s.sections);
    // Has to stop the test on a mismatch, since front() and back() below need entries.
    ASSERT_EQ(s.registry.entries.size(), s.count);
    // An entry stores its section as an index into the registry's section list.
    auto name = [&](const ParamEntry& e) {
      return std::make_pair(s.registry.sections[static_cast<size_t>(e.section)], e.key);
    };
    EXPECT_EQ(name(s.registry.entries.front()), std::make_pair(std::string(s.first.first), std::string(s.first.second)));
    EXPECT_EQ(name(s.registry.entries.back()), std::make_pair(std::string(s.last.first), std::string(s.last.second)));
    std::set<std::pair<std::string, std::string>> seen;
    int lastSection = 0;
    for (const ParamEntry& e : s.registry.entries) {
      // Keys are compared in lower case and trimmed, so two that differ only in case or outer
      // blanks count as duplicates.
      std::string key = e.key;
      LowerConfigText(key);
      TrimConfigText(key);
      EXPECT_TRUE(seen.insert({s.registry.sections[static_cast<size_t>(e.section)], key}).second) << e.key;
      EXPECT_GE(e.section, lastSection) << "sections are filled one after another: " << e.key;
      lastSection = e.section;
    }
  }
  // The whole torque table is one entry under one key, not an entry for each point.
  EXPECT_EQ(game.carParams.entries[14].key, "engine_torque");
  EXPECT_EQ(game.carParams.entries[14].type, ParamType::FloatArray);
}

TEST_F(ParamsTest, ShippedConfigReadsWithoutWarningAndSavesByteIdentical) {
  if (!fs::exists(kShippedConfig)) GTEST_SKIP() << "no generated resources in this build";
  const fs::path copy = dir / "config.ini";
  // The saves below write to this copy, so the shipped file stays as built.
  fs::copy_file(kShippedConfig, copy);
  const std::string original = ReadFile(copy);

  LogCapture log;
  EXPECT_EQ(LoadParamSet(game.carParams, copy.string()), copy);
  LoadParamSet(game.mapParams, copy.string());
  ConfigData data;
  // The car and map sets are loaded by path; the other two are read from data parsed once here.
  ASSERT_TRUE(ConfigFile(copy.string()).Read(data));
  ReadParamSet(game.configParams, data);
  inputBindings.Register();
  ReadParamSet(inputBindings.registry, data);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(log.Messages(spdlog::level::warn).empty()) << log.Messages(spdlog::level::warn).front();
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
  EXPECT_GT(game.pcar.mass, 1.0f) << "the shipped car is read";

  // The four sets are saved one after another into the same file, so a single key that any of them
  // reformats, moves or adds shows in the final comparison.
  for (const ParamRegistry* set : {&game.carParams, &game.mapParams, &game.configParams, &inputBindings.registry})
    EXPECT_TRUE((ParamFile{copy.string(), const_cast<ParamRegistry*>(set)}.Save()));
  EXPECT_EQ(ReadFile(copy), original);
}

TEST_F(ParamsTest, ValuesThatBreakTheSimulationKeepTheirDefault) {
  struct Case {
    const char* lines;
    const char* refused; // part of the warning
  };
  // One bad element refuses a whole list: of "-3, nan, 2" not even the -3 is taken.
  const Case cases[] = {
      {"mass = 0", "car:mass"},
      {"mass = -1200", "car:mass"},
      {"mass = nan", "car:mass"},
      {"springMult = inf", "car:springMult"},
      {"frontLightsPosition = 0, nan, 1", "car:frontLightsPosition"},
      {"gearRatios = -3, nan, 2", "car:gearRatios"},
  };
  // Taken before the first load, as a refused value must leave exactly these in place.
  const float mass = game.pcar.mass, springMult = game.pcar.springMult;
  const glm::vec3 lights = car.frontLightsPosition;
  const auto ratios = car.gearRatios;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const fs::path path = WriteConfig(std::string("[car]\n") + c.lines + "\n");
    LogCapture log;
    LoadParamSet(game.carParams, path.string());
    EXPECT_TRUE(log.Contains(c.refused)) << c.refused;
    // All four are checked in each case: the file holds one key, and the keys it lacks must keep
    // their values too.
    EXPECT_EQ(game.pcar.mass, mass);
    EXPECT_EQ(game.pcar.springMult, springMult);
    EXPECT_EQ(car.frontLightsPosition, lights);
    EXPECT_EQ(car.gearRatios, ratios);
  }
  // A sound mass and a partial ratio list are taken.
  LoadParamSet(game.carParams, WriteConfig("[car]\nmass = 1200\ngearRatios = -3, 0, 2\n").string());
  EXPECT_EQ(game.pcar.mass, 1200.0f);
  // Three numbers fill elements 0 to 2 and leave element 3 as it was. A negative ratio is
  // accepted.
  EXPECT_EQ(car.gearRatios[0], -3.0f);
  EXPECT_EQ(car.gearRatios[2], 2.0f);
  EXPECT_EQ(car.gearRatios[3], ratios[3]);
}

TEST_F(ParamsTest, SavingIntoAFileWithoutTheClipSectionAppendsIt) {
  const fs::path path = WriteConfig("[car]\nmass = 1\n");
  EXPECT_TRUE((ParamFile{path.string(), &game.carParams}.Save()));
  // The added part has CRLF line ends, lower-case keys, a blank line before the section and no
  // line break after the last key.
  const std::string text = ReadFile(path);
  // The registered "gearDownshiftClip " loses its blank like every key of a file.
  EXPECT_TRUE(text.ends_with("\r\n\r\n[car audio]\r\nengineonhiclip = engine_hi\r\n"
                             "transmissionclip = transmission_clean\r\nturboclip = turbine\r\n"
                             "gearupshiftclip = gear_squeak\r\ngeardownshiftclip = shift"))
      << text;
  // Read back, the set finds every key: no warning.
  LogCapture log;
  // The file now has the keys in lower case and without the blank, so finding them shows that
  // lookup ignores both differences.
  LoadParamSet(game.carParams, path.string());
  EXPECT_TRUE(log.Messages(spdlog::level::warn).empty()) << log.Messages(spdlog::level::warn).front();
}

TEST_F(ParamsTest, UnreadableFileLeavesTheSetQuietly) {
  const float mass = game.pcar.mass;
  LogCapture log;
  const fs::path missing = dir / "missing.ini";
  // The path comes back even when nothing could be read, so the result does not tell whether the
  // load worked.
  EXPECT_EQ(LoadParamSet(game.carParams, missing.string()), missing);
  EXPECT_TRUE(log.Messages().empty());
  EXPECT_EQ(game.pcar.mass, mass);
}

TEST_F(ParamsTest, SavedTorqueTableIsReadBackByTheNextLoad) {
  const fs::path path = WriteConfig("; tuning\n[car]\nmass = 1200\n\n[map]\nobjectCapacity = 100\n");
  // The points run from 1/32 to 20/32 = 0.625. They are exact in binary and short in decimal, so
  // the values read back can be compared with ==.
  for (size_t i = 0; i < car.engine_torque.size(); ++i)
    car.engine_torque[i] = static_cast<float>(i + 1) / 32.0f; // below 1, as the editor keeps it
  LogCapture log;
  EXPECT_TRUE(WriteFloatArrayToConfig({car.engine_torque.data(), 20}, "car", car.torqueKeyPrefix, path.string()));
  EXPECT_TRUE(log.Contains("Wrote values into engine_torque_"));
  const std::string text = ReadFile(path);
  // The write replaces only its own key: comments and other sections stay.
  EXPECT_NE(text.find("; tuning"), std::string::npos) << text;
  EXPECT_NE(text.find("objectCapacity = 100"), std::string::npos) << text;

  const auto saved = car.engine_torque;
  // Cleared so that the values compared below can only come from the file.
  car.engine_torque.fill(0.0f);
  LoadParamSet(game.carParams, path.string());
  EXPECT_EQ(car.engine_torque, saved);
  EXPECT_EQ(game.pcar.mass, 1200.0f);
}

TEST_F(ParamsTest, TorqueTableGoesToTheConfigurationInUse) {
  // The working folder's config.ini is not the one in use.
  const fs::path other = dir / "other.ini";
  ASSERT_TRUE(WriteFile(other, "[car]\n"));
  configFilePath = other.string();
  car.engine_torque.fill(50.0f);
  // Without a path argument the write goes to configFilePath.
  EXPECT_TRUE(WriteFloatArrayToConfig({car.engine_torque.data(), 20}, "car", "engine_torque_"));
  // The prefix ends in an underscore but the key in the file does not. The points are written
  // unscaled, even above 1.
  EXPECT_NE(ReadFile(other).find("engine_torque = 50, 50"), std::string::npos) << ReadFile(other);
  EXPECT_FALSE(fs::exists(dir / "config.ini"));
}

TEST_F(ParamsTest, FailedTorqueWriteIsReportedAndLeavesTheFile) {
  float values[3] = {1, 2, 3};
  {
    LogCapture log;
    EXPECT_FALSE(WriteFloatArrayToConfig({values, 3}, "car", "engine_torque_", (dir / "none.ini").string()));
    EXPECT_TRUE(log.Contains("Failed reading ini while attempting to write engine_torque_"));
    EXPECT_FALSE(log.Contains("Wrote values into"));
    // A missing file is reported, not created.
    EXPECT_FALSE(fs::exists(dir / "none.ini"));
  }
  // A name at the length limit leaves no room for the temporary file beside it,
  // so the write fails for every user, root included.
  const fs::path path = dir / (std::string(250, 'c') + ".ini");
  // The name has 250 + 4 = 254 characters where file systems commonly allow 255, so this plain
  // write still succeeds.
  ASSERT_TRUE(WriteFile(path, "[car]\nmass = 3\n"));
  LogCapture log;
  EXPECT_FALSE(WriteFloatArrayToConfig({values, 3}, "car", "engine_torque_", path.string()));
  EXPECT_FALSE(log.Contains("Wrote values into"));
  EXPECT_TRUE(log.Contains("Failed writing ini while attempting to write engine_torque_"));
  EXPECT_EQ(ReadFile(path), "[car]\nmass = 3\n");
}

TEST_F(ParamsTest, ATorqueTableFromBeforeTheCurveWasNormalisedGivesTheSameCar) {
  // Play folders written before the curve peaked at 1 hold its scale in the points.
  std::array<float, 20> old{};
  std::string list;
  // A hump that starts at 1.6 and reaches about 3.2 at point 10, well above the peak of 1.
  for (size_t i = 0; i < old.size(); ++i) {
    old[i] = 1.6f + 1.6f * std::sin(static_cast<float>(i) * 0.16f);
    list += (i ? ", " : "") + std::to_string(old[i]);
  }
  const fs::path path = WriteConfig("[car]\npowerMult = 0.205\nengine_torque = " + list + "\n");
  ConfigData data;
  ASSERT_TRUE(ConfigFile(path).Read(data));
  // std::to_string keeps six decimals, so the expected values come from the file's text and not
  // from old.
  float asWritten[20];
  ASSERT_TRUE(ParseFloatList(*FindConfigValue(data, "car", "engine_torque"), asWritten, 20));
  const float peak = *std::max_element(asWritten, asWritten + 20);
  ASSERT_GT(peak, 1.0f);

  LogCapture log;
  LoadParamSet(game.carParams, path.string());
  EXPECT_TRUE(log.Contains("car:engine_torque peaks at"));
  EXPECT_FLOAT_EQ(*std::max_element(car.engine_torque.begin(), car.engine_torque.end()), 1.0f);
  // The scale moves from the points to the multiplier and their product stays: 3.2 * 0.205 is the
  // same torque as 1 * 0.656.
  EXPECT_FLOAT_EQ(car.powerMult, 0.205f * peak);
  // The torque the drivetrain samples, point by point and between points.
  for (size_t i = 0; i < 20; ++i)
    EXPECT_NEAR(car.engine_torque[i] * car.powerMult, asWritten[i] * 0.205f, 1e-6f) << "point " << i;

  // A normalised table, and one that never reaches 1, load as they stand.
  for (const char* table : {"0.5, 1, 0.25", "0.1, 0.2, 0.3"}) {
    // A list of three leaves points 3 to 19 alone, so the curve of the previous load is wiped
    // first.
    car.engine_torque.fill(0.0f);
    ASSERT_TRUE(WriteFile(path, std::string("[car]\npowerMult = 0.656\nengine_torque = ") + table + "\n"));
    // Drops the message of the earlier load, which would otherwise fail the check for "peaks at".
    log.Clear();
    LoadParamSet(game.carParams, path.string());
    EXPECT_FLOAT_EQ(car.powerMult, 0.656f) << table;
    EXPECT_FALSE(log.Contains("peaks at")) << table;
  }
  // From the second table: a peak below 1 is not scaled up.
  EXPECT_FLOAT_EQ(car.engine_torque[2], 0.3f);
}
