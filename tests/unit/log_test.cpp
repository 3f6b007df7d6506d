/*
 * Checks the engine's logger: its levels and sinks, and the text that reaches log.txt and the
 * console. Settings are read straight from gEngine.log, while the file's whole life, from opening
 * to the shutdown lines, is seen by running this test binary again with one named test in a
 * temporary folder. DefaultLoggerSetUp is such a child as well as a test, and others match its
 * sample lines word for word. Tests in one process share the logger, so what one changes the next
 * one sees.
 */
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "engine.h"
#include "subprocess.h"
#include "temp_files.h"
#include "test_support.h"

namespace {

// Also the child of the file test below: writes one line per level.
TEST(Log, DefaultLoggerSetUp) {
  auto logger = spdlog::default_logger();
  // The engine's logger has to be the very object behind spdlog::info() and its like, or the calls
  // below would bypass its sinks.
  ASSERT_EQ(logger, gEngine.log.logger);
  EXPECT_EQ(logger->name(), "multi_sink");
  EXPECT_EQ(logger->level(), spdlog::level::info);
  EXPECT_EQ(logger->flush_level(), spdlog::level::warn);
  ASSERT_EQ(logger->sinks().size(), 2u);
  EXPECT_EQ(logger->sinks()[0], gEngine.log.consoleSink);
  EXPECT_EQ(logger->sinks()[1], gEngine.log.fileSink);
  // The sinks let everything through, so the logger's own level alone decides what is written.
  EXPECT_EQ(gEngine.log.consoleSink->level(), spdlog::level::trace);
  EXPECT_EQ(gEngine.log.fileSink->level(), spdlog::level::trace);

  spdlog::trace("sample trace line");
  spdlog::debug("sample debug line");
  spdlog::info("sample info {}", 1);
  spdlog::warn("sample warn {}", 2);
  // Only the first string is a format; braces in an argument stay as they are.
  spdlog::error("sample error {}", "{braces}");
  spdlog::warn("sample \x1b[1;33mcoloured\x1b[0m line");
}

TEST(Log, FlushLevelIsClampedToSpdlogLevels) {
  Log& log = gEngine.log;
  // spdlog's levels run from 0 (trace) to 6 (off), so -3 is applied as 0 and 99 as 6.
  struct Case {
    int set;
    spdlog::level::level_enum applied;
  } cases[] = {{0, spdlog::level::trace}, {4, spdlog::level::err},  {-3, spdlog::level::trace},
               {6, spdlog::level::off},   {99, spdlog::level::off}, {3, spdlog::level::warn}};
  // The last case, 3, leaves the shared logger at warn, the flush level DefaultLoggerSetUp
  // expects.
  for (const Case& c : cases) {
    log.flushLevel = c.set;
    log.ApplyFlushLevel();
    EXPECT_EQ(log.logger->flush_level(), c.applied) << c.set;
  }
}

TEST(Log, FileIsTruncatedAndUsesThePattern) {
  std::filesystem::path dir = testsupport::MakeTempDir("kestravel-log");
  ASSERT_FALSE(dir.empty());
  // Plants an old line, so that its absence later shows truncation rather than appending. The
  // temporary stream closes at the end of the statement, before the child starts.
  std::ofstream(dir / "log.txt") << "a line from the previous run\n";
  testsupport::ProcessResult child = testsupport::RunSelf("Log.DefaultLoggerSetUp", dir);
  // The file is read and the folder removed before the next ASSERT, so a failing child leaves no
  // folder behind.
  std::string text = testsupport::ReadFile(dir / "log.txt");
  std::filesystem::remove_all(dir);
  ASSERT_EQ(child.exitCode, 0) << child.output;

  EXPECT_EQ(text.find("previous run"), std::string::npos);
  EXPECT_EQ(text.find("sample trace"), std::string::npos); // below the logger's level
  EXPECT_EQ(text.find("sample debug"), std::string::npos);
  std::vector<std::string> lines = testsupport::SplitLines(text);
  // Date, time to the millisecond, one of the three levels the samples can pass with, then some
  // text. The match covers the whole line, so a message broken over two lines would fail.
  const std::regex pattern(R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}\] \[(info|warning|error)\] .+)");
  for (const std::string& line : lines)
    EXPECT_TRUE(std::regex_match(line, pattern)) << line;
  // Compares line ends, since the start holds a changing time. The size check has to come first:
  // for a shorter line the unsigned subtraction would wrap around.
  auto has = [&](const std::string& wanted) {
    for (const std::string& line : lines)
      if (line.size() >= wanted.size() &&
          line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0)
        return true;
    return false;
  };
  EXPECT_TRUE(has("] [info] sample info 1"));
  EXPECT_TRUE(has("] [warning] sample warn 2"));
  EXPECT_TRUE(has("] [error] sample error {braces}"));
  // The engine's shutdown is the last thing written.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[lines.size() - 2].ends_with("] [info] Shutting down.."));
  EXPECT_TRUE(lines.back().ends_with("] [info] Goodbye! See you soon!"));
}

// Colour codes in a message are for the console: the file gets the plain text.
TEST(Log, ColourCodesStayOutOfTheFile) {
  // Only a complete sequence is removed, from the escape character to its closing m. One without
  // the escape, a lone escape and one cut short stay as text.
  const struct {
    const char* message;
    const char* written;
  } cases[] = {
      {"A shader \x1b[1;33m'fb_pass'\x1b[0m failed", "A shader 'fb_pass' failed"},
      {"\x1b[31mred\x1b[m and \x1b[1;4;32mgreen\x1b[0m", "red and green"},
      {"plain text [1;33m stays", "plain text [1;33m stays"},
      {"a lone \x1b escape stays", "a lone \x1b escape stays"},
      {"cut short \x1b[1;3", "cut short \x1b[1;3"},
  };
  testsupport::TempDir dir("log-colours");
  const std::string path = (dir / "plain.txt").string();
  auto logger = std::make_shared<spdlog::logger>("colours", spdlog::sinks_init_list{Log::MakeFileSink(path, true)});
  for (const auto& c : cases)
    logger->warn("{}", c.message);
  // The logger still holds the file open, so its buffered lines must be pushed out before the file
  // is read.
  logger->flush();
  const std::vector<std::string> lines = testsupport::SplitLines(testsupport::ReadFile(path));
  // Lines and cases are paired by index below, so a lost or split line has to stop the test here.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(lines[i].ends_with(std::string("] [warning] ") + cases[i].written)) << lines[i];
}

// The game's own "log.txt" strips them too, while the console keeps them.
TEST(Log, TheGameLogFileHasNoColourCodes) {
  testsupport::TempDir dir("log-game-colours");
  testsupport::ProcessResult child = testsupport::RunSelf("Log.DefaultLoggerSetUp", dir.Path());
  ASSERT_EQ(child.exitCode, 0) << child.output;
  const std::string text = testsupport::ReadFile(dir / "log.txt");
  EXPECT_NE(text.find("] [warning] sample coloured line"), std::string::npos) << text;
  // Looks for the bare escape character, which covers the whole file and not just the sample line.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(child.output.find("sample \x1b[1;33mcoloured"), std::string::npos) << child.output;
}

TEST(Log, UnopenableFileFallsBackToTheConsole) {
  std::filesystem::path dir = testsupport::MakeTempDir("kestravel-log-dir");
  ASSERT_FALSE(dir.empty());
  std::filesystem::create_directory(dir / "log.txt"); // cannot be opened as a file, not even by root
  // This child looks only at the flush level, so it can pass without a file sink.
  testsupport::ProcessResult child = testsupport::RunSelf("Log.FlushLevelIsClampedToSpdlogLevels", dir);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(child.exitCode, 0) << child.output;
  EXPECT_NE(child.output.find("Could not open log.txt, logging to the console only"), std::string::npos)
      << child.output;
  EXPECT_NE(child.output.find("Goodbye! See you soon!"), std::string::npos);
}

} // namespace

// In a child with its standard output and error in two files: after the switch,
// log lines reach only standard error (a benchmark's JSON stays on standard output).
TEST(Log, ConsoleCanMoveToStandardError) {
  testsupport::TempDir dir("log-stderr");
  const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
  const int code = testsupport::RunInChild(30, [&] {
    // Redirects the streams of the whole process, which is why this runs in a child. Exit code 3
    // means a redirect failed, 1 that the console sink is no longer the first sink.
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) return 3;
    gEngine.log.ConsoleToStandardError();
    spdlog::warn("moved line");
    gEngine.log.logger->flush();
    // Standard output is buffered when it goes to a file; a line sent there by mistake has to
    // reach the file for the check below to see it.
    std::fflush(stdout);
    std::fflush(stderr);
    return gEngine.log.logger->sinks()[0] == gEngine.log.consoleSink ? 0 : 1;
  });
  ASSERT_EQ(code, 0) << "the console sink keeps its place";
  std::ifstream outFile(out), errFile(err);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string outText((std::istreambuf_iterator<char>(outFile)), std::istreambuf_iterator<char>());
  const std::string errText((std::istreambuf_iterator<char>(errFile)), std::istreambuf_iterator<char>());
  EXPECT_EQ(outText.find("moved line"), std::string::npos) << outText;
  EXPECT_NE(errText.find("moved line"), std::string::npos) << errText;
}
