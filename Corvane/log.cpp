#include "log.h"

#include <algorithm>
#include <cstdio>

#include <spdlog/spdlog.h>

Log::Log() {
  consoleSink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
  consoleSink->set_level(spdlog::level::trace);
  consoleSink->set_pattern(kPattern);

  std::vector<spdlog::sink_ptr> sinks{consoleSink};
  std::string fileError;
  try {
    fileSink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(kFileName, true);
    fileSink->set_level(spdlog::level::trace);
    fileSink->set_pattern(kPattern);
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
  logger.reset();
  fileSink.reset();
  consoleSink.reset();
}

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
  std::replace(logger->sinks().begin(), logger->sinks().end(), spdlog::sink_ptr(consoleSink),
               spdlog::sink_ptr(errorSink));
  consoleSink = errorSink;
}
