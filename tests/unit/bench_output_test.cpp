/*
 * Runs the benchmark program as a separate process, parses the JSON it prints and checks that the
 * ratios it reports agree with the times it reports. Records are grouped by benchmark name, so
 * repetitions can be averaged and compared with the runs of another benchmark. If the program has
 * not been built, the output is empty and the tests skip.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "subprocess.h"
#include "temp_files.h"

namespace {

// The benchmark program's standard output alone (its standard error is dropped).
std::string BenchOutput(const std::string& arguments) {
  const std::string bench = KESTRAVEL_BINARY_DIR "/bench/kestravel_bench";
  if (!std::filesystem::exists(bench)) return {};
  testsupport::TempDir dir("bench-output");
  // A shell is needed for the redirection and for the quotes inside the arguments: they keep the |
  // in a filter from being read as a pipe.
  return testsupport::RunProgram({"/bin/sh", "-c", bench + " " + arguments + " 2>/dev/null"}, dir.Path())
      .output;
}

// Each run's record (not the aggregates), by benchmark name, in order.
std::map<std::string, std::vector<nlohmann::json>> Runs(const nlohmann::json& report) {
  // Repetitions share one run_name and are collected under one key. The default given to value()
  // lets a record without run_type be passed over instead of throwing.
  std::map<std::string, std::vector<nlohmann::json>> runs;
  for (const nlohmann::json& b : report.at("benchmarks"))
    if (b.value("run_type", "") == "iteration") runs[b.at("run_name").get<std::string>()].push_back(b);
  return runs;
}

// Needs at least one run, since it divides by their number; the tests assert the sizes before
// calling it.
double Mean(const std::vector<nlohmann::json>& runs, const char* field) {
  double total = 0.0;
  for (const nlohmann::json& r : runs)
    total += r.at(field).get<double>();
  return total / double(runs.size());
}

} // namespace

TEST(BenchOutput, JsonIsValidAndRatiosCompareTheSameWork) {
  const std::string out = BenchOutput("--benchmark_filter='BM_CarSubStep|BM_RaycastVehicleSubStep' "
                                      "--benchmark_repetitions=3 --benchmark_format=json");
  if (out.empty()) GTEST_SKIP() << "the benchmarks are not built";
  nlohmann::json report;
  // Any text mixed into standard output breaks the parse, so the start of the output is printed to
  // show what got in.
  ASSERT_NO_THROW(report = nlohmann::json::parse(out)) << "log lines in the records:\n"
                                                       << out.substr(0, 2000);
  auto runs = Runs(report);
  // The key includes the iteration count, so it has to change with the benchmark's settings. A
  // name that is not found creates an empty list, which the size checks below catch. Adding the
  // second key leaves this reference valid, as std::map does not move its elements.
  const auto& car = runs["BM_CarSubStep/iterations:20000"];
  const auto& raycast = runs["BM_RaycastVehicleSubStep/iterations:20000"];
  ASSERT_EQ(car.size(), 3u);
  ASSERT_EQ(raycast.size(), 3u);
  // Both hold the same speed.
  EXPECT_NEAR(car.back().at("speed").get<double>(), raycast.back().at("speed").get<double>(), 1.0);
  // Every raycast run is compared with the car's runs as a whole, not with the last one.
  const double carMean = Mean(car, "us_per_substep");
  // Multiplying back avoids recomputing the ratio: with a car mean of 10 us, a raycast run of 2 us
  // has to report 5, and 5 * 2 gives 10 again.
  for (const nlohmann::json& r : raycast)
    EXPECT_NEAR(r.at("car_to_raycast_ratio").get<double>() * r.at("us_per_substep").get<double>(), carMean,
                carMean * 1e-3);
}

TEST(BenchOutput, LoadSpeedupDividesTheTimesItReports) {
  const std::string out = BenchOutput("--benchmark_filter='BM_LoadAll' --benchmark_repetitions=2 "
                                      "--benchmark_format=json");
  if (out.empty()) GTEST_SKIP() << "the benchmarks are not built";
  nlohmann::json report;
  ASSERT_NO_THROW(report = nlohmann::json::parse(out)) << out.substr(0, 2000);
  auto runs = Runs(report);
  const auto& single = runs["BM_LoadAllSingle/iterations:3/manual_time"];
  const auto& threads = runs["BM_LoadAllThreads/iterations:3/manual_time"];
  ASSERT_EQ(single.size(), 2u);
  ASSERT_EQ(threads.size(), 2u);
  // The time column is LoadAll alone, as the ratio is.
  const double singleMean = Mean(single, "real_time");
  // Each threaded run's speedup times its own time has to give the mean single-threaded time,
  // within 0.1 percent.
  for (const nlohmann::json& r : threads)
    EXPECT_NEAR(r.at("speedup").get<double>() * r.at("real_time").get<double>(), singleMean,
                singleMean * 1e-3);
}
