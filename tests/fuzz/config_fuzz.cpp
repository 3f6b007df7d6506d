// Fuzzes the INI reader, the merge writer and the typed value parsers.
// Input: one flag byte (bit 0: pretty), the old file's bytes, then optionally
// "\x1e" and the text of the new data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

#include "config_file.h"
#include "config_values.h"

namespace {

ConfigData Parse(std::string_view bytes, std::vector<std::string>* kept) {
  ConfigData data;
  ParseConfigLines(SplitConfigLines(bytes), data, kept);
  return data;
}

// Order-free view of a data, for comparing what a rewrite stored.
std::map<std::string, std::map<std::string, std::string>> Contents(const ConfigData& data) {
  std::map<std::string, std::map<std::string, std::string>> out;
  for (const auto& [section, keys] : data) {
    auto& values = out[section];
    for (const auto& [key, value] : keys)
      values[key] = value;
  }
  return out;
}

void ExerciseValues(const ConfigData& data) {
  float list[8] = {};
  for (const auto& [section, keys] : data) {
    for (const auto& [key, value] : keys) {
      GetConfigInt(data, section, key, 0);
      GetConfigFloat(data, section, key, 0.0f);
      GetConfigBool(data, section, key, false);
      ParseVec3(value);
      ParseVec4(value);
      ParseFloatList(value, list, 8);
    }
  }
  FloatListToConfigText(list, 8);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  spdlog::set_level(spdlog::level::off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const bool pretty = bytes[0] & 1;
  std::string_view input(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  std::size_t split = input.find('\x1e');
  std::string_view oldFile = input.substr(0, split);
  std::string_view newText = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  std::vector<std::string> kept;
  ConfigData previous = Parse(oldFile, &kept);
  ConfigWriter writer("unused.ini", pretty);

  // Saving unchanged data must read back as the same data.
  std::string same = JoinConfigLines(writer.MergeLines(kept, previous, previous));
  if (!(Parse(same, nullptr) == previous)) {
    std::fprintf(stderr, "rewrite with unchanged data changed the data\n");
    std::abort();
  }

  ConfigData data = Parse(newText, nullptr);
  std::string merged = JoinConfigLines(writer.MergeLines(kept, data, previous));
  // What a pretty rewrite stores reads back as the new data.
  if (pretty && Contents(Parse(merged, nullptr)) != Contents(data)) {
    std::fprintf(stderr, "rewrite did not store the new data\n");
    std::abort();
  }
  JoinConfigLines(ConfigGenerator("unused.ini", pretty).GenerateLines(data));

  ExerciseValues(previous);
  if (input.size() >= sizeof(float)) {
    float f = 0.0f;
    std::memcpy(&f, input.data(), sizeof(f));
    FloatToConfigText(f);
  }
  return 0;
}
