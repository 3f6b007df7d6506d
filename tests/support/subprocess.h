#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRAVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTRAVEL_SANITIZED 1
#endif
#endif
#ifndef KESTRAVEL_SANITIZED
#define KESTRAVEL_SANITIZED 0
#endif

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

// Runs `body` in a forked child with an alarm after `seconds`: its return value as
// the exit code, or -1 when the child hung or died of a signal (a crash, an abort).
int RunInChild(unsigned seconds, const std::function<int()>& body);

// In a child: caps the address space at its current size plus `extraBytes`, so a
// larger allocation, or a new thread's stack, fails. False when it cannot.
bool LimitAddressSpace(size_t extraBytes);

// Builds under a sanitizer reserve address space of their own (no limit applies
// there) and bring their own operator new (no test may replace it).
constexpr bool kSanitized = KESTRAVEL_SANITIZED;

// The text's lines without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

} // namespace testsupport
