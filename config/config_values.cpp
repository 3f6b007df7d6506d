/*
 * Turns the text stored in a ConfigData into numbers, flags, strings and vectors, and turns floats
 * back into text. The getters look an entry up without creating it, then hand its text to a
 * parser. Scalars share one template that takes the parser as an argument, while vectors are split
 * at commas and read piece by piece. The text written for float lists can be read back by both the
 * vector and the float list parsers. No state is kept between calls.
 */
#include "config_values.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/string_cast.hpp>
#include <spdlog/spdlog.h>

namespace {

constexpr const char* kNotFound = "Config entry {}:{} not found, using default: {}";
constexpr const char* kParseFailed = "Config entry {}:{} parsing failed, {} expected. Using default: {}";

// The parser fills a fresh local, so a failed parse cannot leak a partial result into the returned
// default. T must also be printable by spdlog, because both warnings show the default.
template <typename T, typename Parse>
T GetScalar(const ConfigData& data, const std::string& section, const std::string& key, const T& def,
            const char* typeName, Parse parse) {
  const std::string* text = FindConfigValue(data, section, key);
  if (!text) {
    spdlog::warn(kNotFound, section, key, def);
    return def;
  }
  T value{};
  if (parse(*text, value)) return value;
  spdlog::warn(kParseFailed, section, key, typeName, def);
  return def;
}

template <int N> glm::vec<N, float> ParseVec(const std::string& text) {
  glm::vec<N, float> result(0.0f);
  std::vector<std::string> pieces;
  SplitString(text, ',', pieces);
  int found = static_cast<int>(pieces.size());
  // A wrong count is only a warning: for N = 3, "1, 2" gives (1, 2, 0) and "1, 2, 3, 4" drops the
  // 4.
  if (found != N)
    spdlog::warn("Expected {} parameters of vector, found {}. Rest of the components will be 0.", N, found);
  for (int i = 0; i < N && i < found; ++i) {
    std::string piece = pieces[static_cast<std::size_t>(i)];
    // ParseConfigFloat rejects a leading blank, so without the trim "1, 2, 3" would fail at its
    // second piece.
    TrimConfigText(piece);
    if (!ParseConfigFloat(piece, result[i])) {
      // The message goes in as an argument because its braces would be taken for placeholders in a
      // format string.
      spdlog::warn("{}", "Couldn't read vector from config, incorrect format. Should be 'value = 123, 123.0, "
                         "123.0`, returning {0, 0, 0}.");
      return glm::vec<N, float>(0.0f);
    }
  }
  return result;
}

template <int N>
glm::vec<N, float> GetVec(const ConfigData& data, const std::string& section, const std::string& key,
                          const glm::vec<N, float>& def) {
  const std::string* text = FindConfigValue(data, section, key);
  // The default covers a missing entry only; once text exists, even empty text, the result comes
  // from ParseVec.
  if (text) return ParseVec<N>(*text);
  spdlog::warn(kNotFound, section, key, glm::to_string(def));
  return def;
}

} // namespace

const std::string* FindConfigValue(const ConfigData& data, std::string_view section, std::string_view key) {
  const ConfigSection* values = data.Find(section);
  // The pointer refers into `data`, so use it before the table is changed.
  return values ? values->Find(key) : nullptr;
}

bool ParseConfigInt(std::string_view text, int& value) {
  // Reading stops at the first character that does not fit, so "3.7" gives 3. On failure `value`
  // keeps its old content.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return ec == std::errc();
}

bool ParseConfigFloat(std::string_view text, float& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  (void)end;
  return ec == std::errc();
}

int GetConfigInt(const ConfigData& data, const std::string& section, const std::string& key, int def) {
  return GetScalar(data, section, key, def, "int", ParseConfigInt);
}

float GetConfigFloat(const ConfigData& data, const std::string& section, const std::string& key, float def) {
  return GetScalar(data, section, key, def, "float", ParseConfigFloat);
}

bool GetConfigBool(const ConfigData& data, const std::string& section, const std::string& key, bool def) {
  // Flags are read as numbers: "0" is false, "1" and "0.5" are true, and a word such as "true"
  // fails and yields the default.
  return GetScalar(data, section, key, def, "bool", [](std::string_view text, bool& value) {
    float number = 0.0f;
    if (!ParseConfigFloat(text, number)) return false;
    value = number != 0.0f;
    return true;
  });
}

std::string GetConfigString(const ConfigData& data, const std::string& section, const std::string& key,
                            const std::string& def) {
  // This parser cannot fail, so an entry with empty text returns an empty string, not the default.
  return GetScalar(data, section, key, def, "string", [](std::string_view text, std::string& value) {
    value.assign(text);
    return true;
  });
}

glm::vec3 GetConfigVec3(const ConfigData& data, const std::string& section, const std::string& key,
                        const glm::vec3& def) {
  return GetVec<3>(data, section, key, def);
}

glm::vec4 GetConfigVec4(const ConfigData& data, const std::string& section, const std::string& key,
                        const glm::vec4& def) {
  return GetVec<4>(data, section, key, def);
}

glm::vec3 ParseVec3(const std::string& text) {
  return ParseVec<3>(text);
}
glm::vec4 ParseVec4(const std::string& text) {
  return ParseVec<4>(text);
}

void SplitString(std::string_view text, char delimiter, std::vector<std::string>& pieces) {
  pieces.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = text.find(delimiter, pos);
    if (next == std::string_view::npos) next = text.size();
    pieces.emplace_back(text.substr(pos, next - pos));
    // Skips the delimiter. "a,,b" gives "a", "" and "b"; after the last piece this passes the end
    // and stops the loop.
    pos = next + 1;
  }
}

std::vector<std::string> SplitStringToVector(std::string_view text, char delimiter) {
  std::vector<std::string> pieces;
  SplitString(text, delimiter, pieces);
  return pieces;
}

bool ParseFloatList(const std::string& text, float* values, int count) {
  std::vector<std::string> pieces;
  SplitString(text, ',', pieces);
  // A negative count is caught before the cast, which would turn it into a huge size. With fewer
  // pieces than `count`, the remaining elements of `values` stay untouched and the result is still
  // true.
  std::size_t n = count > 0 ? std::min(pieces.size(), static_cast<std::size_t>(count)) : 0;
  std::vector<float> parsed(n);
  for (std::size_t i = 0; i < n; ++i) {
    const char* start = pieces[i].c_str();
    char* end = nullptr;
    // strtof leaves errno alone on success, so an old ERANGE would otherwise look like a failure
    // here.
    errno = 0;
    parsed[i] = std::strtof(start, &end);
    if (end == start || errno == ERANGE) return false;
  }
  std::copy(parsed.begin(), parsed.end(), values);
  return true;
}

std::string FloatToConfigText(float value) {
  std::string text = fmt::format("{:f}", static_cast<double>(value));
  // Without a point, as in "inf", there are no decimals to strip. With one, the search stops there
  // at the latest, so 100 goes from "100.000000" to "100." to "100", and 0.5 becomes "0.5".
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string Vec3ToConfigText(const glm::vec3& value) {
  return FloatListToConfigText(glm::value_ptr(value), 3);
}
std::string Vec4ToConfigText(const glm::vec4& value) {
  return FloatListToConfigText(glm::value_ptr(value), 4);
}

std::string FloatListToConfigText(const float* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // ParseVec trims the blank after the comma and strtof skips it, so both can read this form.
    if (i > 0) text += ", ";
    text += FloatToConfigText(values[i]);
  }
  return text;
}
