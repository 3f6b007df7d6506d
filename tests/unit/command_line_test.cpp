/*
 * Feeds a table of argument lists to ParseArguments and compares the options it fills in, the log
 * messages and their levels. Each row builds its own argv, options and LogCapture, so nothing
 * carries over from one row to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "log_capture.h"

using testsupport::LogCapture;

namespace {

struct Case {
  const char* name;
  std::vector<const char*> args; // after the program name
  CommandLineOptions expected;
  // Compared as a whole list, so an extra, missing or reordered message fails the row.
  std::vector<std::string> logged; // every message, in order
};

} // namespace

TEST(CommandLineTest, ParsesTheTable) {
  const Case cases[] = {
      {"none", {}, {}, {}},
      {"all four",
       {"-r", "data", "-cfg", "my.ini", "-car", "rally", "-map", "maps/x.ini"},
       {"data", "my.ini", "rally", "maps/x.ini"},
       {"Args: Set resources path at: data", "Args: Set config path at: my.ini",
        "Args: Set car override path: rally", "Args: Set map override path: maps/x.ini"}},
      {"long names", {"--resources-path", "a", "--config-path", "b"}, {"a", "b", "", ""},
       {"Args: Set resources path at: a", "Args: Set config path at: b"}},
      {"value looks like an option",
       {"-r", "-cfg", "x"},
       {"-cfg", "", "", ""},
       {"Args: Set resources path at: -cfg", "Args: argument x not recognized"}},
      {"repeat overwrites", {"-car", "a", "-car", "b"}, {"", "", "b", ""},
       {"Args: Set car override path: a", "Args: Set car override path: b"}},
      {"skip splash then a word", {"--skip-splash", "word"}, {}, {"Args: argument word not recognized"}},
      {"case-sensitive", {"-R", "x"}, {}, {"Args: argument -R not recognized", "Args: argument x not recognized"}},
      {"value option last", {"-map", "m", "-cfg"}, {"", "", "", "m"},
       {"Args: Set map override path: m", "Args: -cfg needs a value"}},
      {"lone value option", {"-r"}, {}, {"Args: -r needs a value"}},
      {"empty value", {"-r", ""}, {}, {"Args: Set resources path at: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ParseArguments gets the program name at index 0, as main would; the rows leave it out.
    std::vector<const char*> argv{"kestravel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(nullptr); // argv[argc] as the system gives it
    LogCapture log;
    CommandLineOptions options;
    // The count leaves out the closing null pointer: {"-r", "data"} makes four elements and an
    // argc of 3.
    ParseArguments(options, static_cast<int>(argv.size() - 1), argv.data());
    EXPECT_EQ(options.resourcesPath, c.expected.resourcesPath);
    EXPECT_EQ(options.configPath, c.expected.configPath);
    EXPECT_EQ(options.carOverride, c.expected.carOverride);
    EXPECT_EQ(options.mapOverride, c.expected.mapOverride);
    EXPECT_EQ(log.Messages(), c.logged);
    for (const auto& line : log.Lines()) {
      // The expected level comes from the message text. A value that itself held one of these
      // phrases would be taken for an error here, so a new row must not use such a value.
      const bool error = line.text.find("recognized") != std::string::npos ||
                         line.text.find("needs a value") != std::string::npos;
      EXPECT_EQ(line.level, error ? spdlog::level::err : spdlog::level::info) << line.text;
    }
  }
}
