/*
 * Attaches an extra sink to spdlog's default logger and keeps the lines it receives in memory. The
 * logger's calls append to the sink under its mutex, and the query methods work on a copy of the
 * list, so a test can read while other threads log. The constructor adds the sink and the
 * destructor takes it out of that same logger.
 */
#include "log_capture.h"

#include <algorithm>
#include <mutex>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace testsupport {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
public:
  std::vector<Line> Lines() {
    // base_sink holds this same mutex while it calls sink_it_, so that method must not lock it
    // again.
    std::lock_guard<std::mutex> lock(mutex_);
    return lines;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines.clear();
  }

protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // The payload is a view that ends with the log call, so the text is copied.
    lines.push_back(Line{msg.level, std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}

private:
  std::vector<Line> lines;
};

LogCapture::LogCapture() : sink(std::make_shared<Sink>()), logger(spdlog::default_logger()) {
  // The sink lets all levels through; the logger's own level still filters before it.
  sink->set_level(spdlog::level::trace);
  logger->sinks().push_back(sink);
}

LogCapture::~LogCapture() {
  auto& sinks = logger->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

std::vector<LogCapture::Line> LogCapture::Lines() const {
  return sink->Lines();
}

std::vector<std::string> LogCapture::Messages() const {
  std::vector<std::string> out;
  for (const Line& line : sink->Lines())
    out.push_back(line.text);
  return out;
}

std::vector<std::string> LogCapture::Messages(spdlog::level::level_enum level) const {
  std::vector<std::string> out;
  for (const Line& line : sink->Lines())
    if (line.level == level) out.push_back(line.text);
  return out;
}

bool LogCapture::Contains(const std::string& part) const {
  for (const Line& line : sink->Lines())
    if (line.text.find(part) != std::string::npos) return true;
  return false;
}

void LogCapture::Clear() {
  sink->Clear();
}

} // namespace testsupport
