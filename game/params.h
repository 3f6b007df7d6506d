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

  bool Save() const; // false when the file is missing, unreadable or not written
  bool Load() const; // false when the file cannot be read; refused values keep theirs
};

// Fills game.carParams, game.mapParams and game.configParams, in table order.
void RegisterAllParams();

// The registry's read, then values that would break the simulation (non-finite
// numbers, a car mass of 0 or below) or never fire (a binding that is neither
// a key nor a joystick button) are refused with a warning and keep the value
// they had.
void ReadParamSet(ParamRegistry& set, const ConfigData& data);

// Reads the configuration file into the set when it can be read; returns its path.
std::filesystem::path LoadParamSet(ParamRegistry& set, const std::string& path = configFilePath);

// Stores the values as the float list key the car set reads (the prefix
// without its trailing '_', "engine_torque_" -> "engine_torque") in `section`
// of the configuration file, replacing it atomically. False, with an error,
// when the file cannot be read or written; then the file is left as it was.
bool WriteFloatArrayToConfig(const ParamFloatArray& array, const std::string& section,
                             const std::string& keyPrefix, const std::string& path = configFilePath);
