// Reading and merge-writing a 10,000-line INI file, next to a plain inih parse
// of the same file. BM_IniReadMerge reports its time as a ratio of inih's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <ini.h>

#include "config_file.h"

namespace {

constexpr int kLines = 10000;

// A generated file in the shape of the game's configuration: sections of
// camelCase keys with scalars, vectors and lists, comments and blank lines.
class GeneratedIni {
public:
  GeneratedIni() {
    char folder[] = "/tmp/kestravel-bench-XXXXXX";
    if (!mkdtemp(folder)) return;
    dir = folder;
    path = (dir / "bench.ini").string();
    std::ofstream out(path, std::ios::binary);
    int lines = 0;
    for (int section = 0; lines < kLines; ++section) {
      out << "[Section " << section << "]\n";
      out << "; tuning of part " << section << "\n";
      lines += 2;
      for (int key = 0; key < 16 && lines < kLines - 1; ++key, ++lines) {
        out << "keyName" << key << "Mult = ";
        if (key % 4 == 0)
          out << section * 0.25 << ", " << key << ".5, -9.81\n";
        else if (key % 4 == 1)
          out << "12, 35, 80, 160, 200, 300, 400, 500\n";
        else
          out << section * 100 + key << "." << key << "\n";
      }
      out << "\n";
      ++lines;
    }
  }
  ~GeneratedIni() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  std::filesystem::path dir;
  std::string path;
};

const std::string& IniPath() {
  static GeneratedIni ini;
  return ini.path;
}

struct InihCounts {
  std::size_t entries = 0;
  std::size_t bytes = 0;
};

int CountEntry(void* user, const char* section, const char* name, const char* value) {
  auto* counts = static_cast<InihCounts*>(user);
  ++counts->entries;
  counts->bytes += std::char_traits<char>::length(section) + std::char_traits<char>::length(name) +
                   std::char_traits<char>::length(value);
  return 1;
}

void ParseWithInih(const std::string& path) {
  InihCounts counts;
  ini_parse(path.c_str(), CountEntry, &counts);
  benchmark::DoNotOptimize(counts);
}

// Read with kept lines, change one value in a hundred, merge into output text.
void ReadAndMerge(const std::string& path) {
  ConfigReader reader(path, true);
  ConfigData data;
  reader.Read(data);
  std::size_t n = 0;
  for (auto& [name, section] : data)
    for (auto& [key, value] : section)
      if (++n % 100 == 0) value = "1.5";
  ConfigWriter writer(path, true);
  std::string text = JoinConfigLines(writer.MergeLines(*reader.Lines(), data, data));
  benchmark::DoNotOptimize(text.data());
}

using Clock = std::chrono::steady_clock;
double gInihSecondsPerParse = 0.0;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_IniInihParse(benchmark::State& state) {
  const std::string& path = IniPath();
  Clock::time_point start = Clock::now();
  for (auto _ : state)
    ParseWithInih(path);
  gInihSecondsPerParse = SecondsSince(start) / static_cast<double>(state.iterations());
  state.counters["lines"] = kLines;
}

void BM_IniReadMerge(benchmark::State& state) {
  const std::string& path = IniPath();
  Clock::time_point start = Clock::now();
  for (auto _ : state)
    ReadAndMerge(path);
  double ours = SecondsSince(start) / static_cast<double>(state.iterations());
  if (gInihSecondsPerParse <= 0.0) {
    // inih was filtered out of this run: time it here.
    constexpr int kRuns = 20;
    Clock::time_point inihStart = Clock::now();
    for (int i = 0; i < kRuns; ++i)
      ParseWithInih(path);
    gInihSecondsPerParse = SecondsSince(inihStart) / kRuns;
  }
  state.counters["lines"] = kLines;
  state.counters["ratio_vs_inih"] = ours / gInihSecondsPerParse;
}

} // namespace

BENCHMARK(BM_IniInihParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IniReadMerge)->Unit(benchmark::kMicrosecond);
