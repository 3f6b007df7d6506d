// The benchmarks' own main: standard output carries the benchmark records
// (JSON or CSV when asked), so the engine's log lines go to standard error.
#include <benchmark/benchmark.h>

#include "engine.h"

int main(int argc, char** argv) {
  gEngine.log.ConsoleToStandardError();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
