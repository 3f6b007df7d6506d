#pragma once

#include <string>

// What the command line chose; empty fields leave the defaults in force.
struct CommandLineOptions {
  std::string resourcesPath;
  std::string configPath;
  std::string carOverride;
  std::string mapOverride;
};

// Scans argv[1] to argv[argc - 1] once; logs each value it stores and every
// argument it does not know. A value option given last takes no value.
void ParseArguments(CommandLineOptions& options, int argc, const char* const* argv);
