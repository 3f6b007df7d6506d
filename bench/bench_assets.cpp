// Loading a resources folder: loader threads against the same walk on one thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>
#include <stb_image_write.h>

#include <sndfile.h>

#include "asset_manager.h"

namespace {

constexpr int kTextures = 64;
constexpr int kSounds = 16;
constexpr int kSize = 1024;

void WriteTone(const std::filesystem::path& path, float seconds, int rate) {
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = rate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return;
  std::vector<int16_t> frames(size_t(seconds * rate) * 2);
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i] = static_cast<int16_t>(8000.0 * std::sin(i * 0.02));
  sf_writef_short(file, frames.data(), sf_count_t(frames.size() / 2));
  sf_close(file);
}

// Generated once per process: 64 textures of 1024 x 1024 and 16 sounds.
// Removed again at exit.
struct GeneratedFolder {
  std::filesystem::path path;
  ~GeneratedFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::filesystem::path& Folder() {
  static const GeneratedFolder folder{[] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bench-assets-XXXXXX").string();
    std::filesystem::path dir =
        mkdtemp(tmpl.data()) ? std::filesystem::path(tmpl) : std::filesystem::path("bench-assets");
    std::filesystem::create_directories(dir);
    std::vector<unsigned char> pixels(size_t(kSize) * kSize * 4);
    for (int t = 0; t < kTextures; ++t) {
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          unsigned char* p = &pixels[(size_t(y) * kSize + x) * 4];
          const unsigned h = unsigned(x * 7919 + y * 104729 + t * 31) * 2654435761u;
          p[0] = static_cast<unsigned char>(x + t);
          p[1] = static_cast<unsigned char>(y);
          p[2] = static_cast<unsigned char>(h >> 24); // some noise, as real textures have
          p[3] = 255;
        }
      std::string name = "texture";
      name += std::to_string(t);
      name += ".png";
      stbi_write_png((dir / name).c_str(), kSize, kSize, 4, pixels.data(), kSize * 4);
    }
    for (int s = 0; s < kSounds; ++s) {
      std::string name = "sound";
      name += std::to_string(s);
      name += ".wav";
      WriteTone(dir / name, 2.0f, 44100);
    }
    return dir;
  }()};
  return folder.path;
}

// LoadAll's time over all single-threaded runs (repetitions), for the ratio.
double singleSecondsTotal = 0.0;
int singleRuns = 0;

// LoadAll alone is timed: the manager's set-up and teardown stay out of the time column.
double LoadOnce(bool threads) {
  AssetManager assets;
  assets.textureCapacity = kTextures + 1;
  assets.audioClipCapacity = kSounds + 1;
  assets.useLoaderThreads = threads;
  assets.Init();
  const auto start = std::chrono::steady_clock::now();
  assets.LoadAll(Folder().string(), false);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Mean wall time of the benchmark's loads, quiet below warnings.
double MeanLoadSeconds(benchmark::State& state, bool threads) {
  Folder();
  spdlog::set_level(spdlog::level::warn);
  double total = 0.0;
  for (auto _ : state) {
    const double seconds = LoadOnce(threads);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  spdlog::set_level(spdlog::level::info);
  return total / double(state.iterations());
}

void BM_LoadAllSingle(benchmark::State& state) {
  singleSecondsTotal += MeanLoadSeconds(state, false);
  ++singleRuns;
}

void BM_LoadAllThreads(benchmark::State& state) {
  const double threaded = MeanLoadSeconds(state, true);
  // How many times faster than one thread (near the core count when decoding dominates).
  if (singleRuns > 0 && threaded > 0.0)
    state.counters["speedup"] = singleSecondsTotal / singleRuns / threaded;
  state.counters["cores"] = double(std::thread::hardware_concurrency());
}

} // namespace

BENCHMARK(BM_LoadAllSingle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LoadAllThreads)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
