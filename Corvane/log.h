#pragma once

#include <memory>

#include <string>

#include <spdlog/formatter.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

// Removes the terminal's colour and style sequences (ESC [ ... final byte) from a text.
void StripTerminalSequences(spdlog::memory_buf_t& text);

// The pattern formatter of "log.txt": the same lines as the console without the
// colour codes that messages may carry (a file viewer shows them as garbage).
class PlainTextFormatter : public spdlog::formatter {
public:
  explicit PlainTextFormatter(std::string pattern);
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;

private:
  std::string pattern;
  std::unique_ptr<spdlog::formatter> inner;
};

// Sets up spdlog's default logger "multi_sink": the coloured console and
// "log.txt" in the working directory (truncated at start).
class Log {
public:
  // Standard output at first; ConsoleToStandardError moves it.
  std::shared_ptr<spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>> consoleSink;
  std::shared_ptr<spdlog::sinks::basic_file_sink_mt> fileSink; // null when "log.txt" could not be opened
  std::shared_ptr<spdlog::logger> logger;
  int flushLevel = 3; // spdlog level from which every message is flushed at once (3 = warn)

  static constexpr const char* kPattern = "[%C/%m/%d %H:%M:%S.%e] [%^%l%$] %v";
  static constexpr const char* kFileName = "log.txt";

  Log();
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // A file sink like the one of "log.txt" (level, pattern, no colour codes); throws spdlog_ex.
  static std::shared_ptr<spdlog::sinks::basic_file_sink_mt> MakeFileSink(const std::string& path, bool truncate);

  void ApplyFlushLevel();
  // For programs whose standard output carries data of its own (benchmark records):
  // the console lines go to standard error instead, with the same level and pattern.
  void ConsoleToStandardError();
};
