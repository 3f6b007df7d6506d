/*
 * Sets up one spdlog logger that writes to the console and to a file, and makes it the default.
 * The Log constructor builds both sinks and goes on with the console alone if the file cannot be
 * opened. Lines for the file pass through PlainTextFormatter, which lets spdlog format them and
 * then strips the terminal sequences.
 */
#include "log.h"

#include <algorithm>
#include <cstdio>

#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

// Works in place: out never gets ahead of in, since text is only dropped. ESC[31mred followed by
// ESC[0m leaves just "red".
void StripTerminalSequences(spdlog::memory_buf_t& text) {
  char* out = text.data();
  const char* in = text.data();
  const char* end = in + text.size();
  while (in < end) {
    if (*in == '\x1b' && in + 1 < end && in[1] == '[') {
      // Parameters and intermediates, then one final byte from '@' to '~'.
      const char* p = in + 2;
      while (p < end && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) <= 0x3f)
        ++p;
      // An unfinished or malformed sequence falls through and is copied as ordinary text.
      if (p < end && *p >= '@' && *p <= '~') {
        in = p + 1;
        continue;
      }
    }
    *out++ = *in++;
  }
  text.resize(static_cast<size_t>(out - text.data()));
}

// The parameter has been moved from by the time inner is built, hence this->pattern. It relies on
// pattern being declared before inner.
PlainTextFormatter::PlainTextFormatter(std::string pattern)
    : pattern(std::move(pattern)), inner(std::make_unique<spdlog::pattern_formatter>(this->pattern)) {}

void PlainTextFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
  // A separate buffer, so that only this line is stripped and anything already in dest stays
  // untouched.
  spdlog::memory_buf_t line;
  inner->format(msg, line);
  StripTerminalSequences(line);
  dest.append(line.data(), line.data() + line.size());
}

std::unique_ptr<spdlog::formatter> PlainTextFormatter::clone() const {
  return std::make_unique<PlainTextFormatter>(pattern);
}

std::shared_ptr<spdlog::sinks::basic_file_sink_mt> Log::MakeFileSink(const std::string& path, bool truncate) {
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, truncate);
  sink->set_level(spdlog::level::trace);
  // Calling set_pattern on the logger later would replace this formatter and bring the colour
  // codes back into the file.
  sink->set_formatter(std::make_unique<PlainTextFormatter>(kPattern));
  return sink;
}

Log::Log() {
  consoleSink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
  consoleSink->set_level(spdlog::level::trace);
  consoleSink->set_pattern(kPattern);

  std::vector<spdlog::sink_ptr> sinks{consoleSink};
  std::string fileError;
  try {
    fileSink = MakeFileSink(kFileName, true);
    sinks.push_back(fileSink);
  } catch (const spdlog::spdlog_ex& e) {
    // This runs before main: a read-only working folder must not end the program.
    fileError = e.what();
  }

  logger = std::make_shared<spdlog::logger>("multi_sink", sinks.begin(), sinks.end());
  ApplyFlushLevel();
  spdlog::set_default_logger(logger);
  if (!fileSink) logger->warn("Could not open {}, logging to the console only: {}", kFileName, fileError);
}

Log::~Log() {
  // Drops only this object's references; spdlog holds its own to the default logger.
  logger.reset();
  fileSink.reset();
  consoleSink.reset();
}

// Must run again after flushLevel changes. A value of 9 becomes off, and -1 becomes trace.
void Log::ApplyFlushLevel() {
  // The value comes from the configuration: keep it inside spdlog's levels.
  int level =
      std::clamp(flushLevel, static_cast<int>(spdlog::level::trace), static_cast<int>(spdlog::level::off));
  if (logger) logger->flush_on(static_cast<spdlog::level::level_enum>(level));
}

void Log::ConsoleToStandardError() {
  if (!logger || !consoleSink) return;
  auto errorSink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  errorSink->set_level(consoleSink->level());
  errorSink->set_pattern(kPattern);
  // Swapped inside the logger's own sink list, which has no lock: no other thread may log
  // meanwhile.
  std::replace(logger->sinks().begin(), logger->sinks().end(), spdlog::sink_ptr(consoleSink),
               spdlog::sink_ptr(errorSink));
  consoleSink = errorSink;
}
