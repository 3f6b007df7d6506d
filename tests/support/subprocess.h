#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  int exitCode = -1;  // -1 when the program did not exit normally (signal, failed start)
  std::string output; // stdout and stderr together
};

// Runs a program with its working directory `dir` and waits for it. Variables
// named in `unsetEnv` are removed from its environment.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                         const std::vector<std::string>& unsetEnv = {});

// This test binary again, with only the tests that match `filter`: a way to
// check what a fresh process writes at start and at exit (the global engine's log).
ProcessResult RunSelf(const std::string& filter, const std::filesystem::path& dir,
                      const std::vector<std::string>& unsetEnv = {});

// The text's lines without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

} // namespace testsupport
