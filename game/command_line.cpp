/*
 * Turns the arguments into option strings through a table pairing each flag with a pointer to the
 * member it fills, so another value option needs just one more row.
 */
#include "command_line.h"

#include <string_view>

#include <spdlog/spdlog.h>

void ParseArguments(CommandLineOptions& options, int argc, const char* const* argv) {
  struct ValueOption {
    std::string_view shortName, longName;
    std::string CommandLineOptions::*field;
    const char* message; // followed by the value
  };
  static const ValueOption kValueOptions[] = {
      {"-r", "--resources-path", &CommandLineOptions::resourcesPath, "Args: Set resources path at: "},
      {"-cfg", "--config-path", &CommandLineOptions::configPath, "Args: Set config path at: "},
      {"-car", "", &CommandLineOptions::carOverride, "Args: Set car override path: "},
      {"-map", "", &CommandLineOptions::mapOverride, "Args: Set map override path: "},
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    const ValueOption* option = nullptr;
    // An empty longName must not match: otherwise an empty or null argument would pick the -map
    // row and swallow the next one.
    for (const ValueOption& o : kValueOptions)
      if (arg == o.shortName || (!o.longName.empty() && arg == o.longName)) option = &o;
    if (option) {
      if (i + 1 >= argc || !argv[i + 1]) {
        spdlog::error("Args: {} needs a value", arg);
        break;
      }
      // Whatever follows is taken as the value, even a flag: "-car -map" stores "-map" as the car
      // path.
      options.*(option->field) = argv[++i];
      spdlog::info("{}{}", option->message, options.*(option->field));
    } else if (arg != "--skip-splash") {
      spdlog::error("Args: argument {} not recognized", arg);
    }
  }
}
