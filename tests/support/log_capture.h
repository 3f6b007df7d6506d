#pragma once

#include <memory>
#include <string>
#include <vector>

#include <spdlog/common.h>

namespace spdlog {
class logger;
}

namespace testsupport {

// Records what the default logger writes while it is alive: attach at the
// start of a test, read the messages, and the sink is removed on destruction.
class LogCapture {
public:
  struct Line {
    spdlog::level::level_enum level;
    std::string text; // the message alone, without time or level
  };

  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> Lines() const;
  // Messages only, optionally just those of one level.
  std::vector<std::string> Messages() const;
  std::vector<std::string> Messages(spdlog::level::level_enum level) const;
  // True when some message contains `part`.
  bool Contains(const std::string& part) const;
  void Clear();

private:
  class Sink;
  std::shared_ptr<Sink> sink;
  std::shared_ptr<spdlog::logger> logger; // the one attached to, even if the default changes later
};

} // namespace testsupport
