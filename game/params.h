#pragma once

#include <filesystem>
#include <string>

#include "config_file.h"
#include "param_registry.h"

// The configuration file in use ("config.ini" unless the command line names
// another); every parameter set is read from and saved to it.
extern std::string configFilePath;

// A parameter set and the file it is saved to and loaded from.
struct ParamFile {
  std::string path;
  ParamRegistry* set = nullptr;

  // False when the set has no entries (one registered only after a readable
  // configuration), or the file is missing, unreadable or not written; and,
  // with a warning, for a car set whose suspension is unstable.
  bool Save() const;
  // The checked read of ReadParamSet from the file; false, changing nothing,
  // when the set has no entries or the file cannot be read.
  bool Load() const;
};

// Fills game.carParams, game.mapParams and game.configParams, in table order.
void RegisterAllParams();

// The one checked read of a set, which every caller uses: the registry's
// read, then values that would break the simulation or never fire are
// refused with a warning naming the key and keep the value they had:
// non-finite numbers, a car mass of 0 or below, a mass, springMult or
// dampMult that leaves the three unstable together (stage_limits.h; the
// value the read changed is the one refused), a start position off every
// stage, a binding that is neither a key nor a joystick button. A torque
// table that peaks above 1 (files from before the curve was normalised) is
// scaled to a peak of 1 with the scale moved into powerMult: the same car.
void ReadParamSet(ParamRegistry& set, const ConfigData& data);

// Start-up: ParamFile::Load of the configuration file; returns its path.
std::filesystem::path LoadParamSet(ParamRegistry& set, const std::string& path = configFilePath);

// Stores the values as the float list key the car set reads (the prefix
// without its trailing '_', "engine_torque_" -> "engine_torque") in `section`
// of the configuration file, replacing it atomically. False, with an error,
// when the file cannot be read or written; then the file is left as it was.
bool WriteFloatArrayToConfig(const ParamFloatArray& array, const std::string& section,
                             const std::string& keyPrefix, const std::string& path = configFilePath);
