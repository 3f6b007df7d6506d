#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "config_file.h"

// Typed getters: a missing or unreadable entry logs a warning and gives the
// default; an unreadable vector gives zeros. The data is never modified.
int GetConfigInt(const ConfigData& data, const std::string& section, const std::string& key, int def);
float GetConfigFloat(const ConfigData& data, const std::string& section, const std::string& key, float def);
bool GetConfigBool(const ConfigData& data, const std::string& section, const std::string& key, bool def);
std::string GetConfigString(const ConfigData& data, const std::string& section, const std::string& key,
                            const std::string& def);
glm::vec3 GetConfigVec3(const ConfigData& data, const std::string& section, const std::string& key,
                        const glm::vec3& def);
glm::vec4 GetConfigVec4(const ConfigData& data, const std::string& section, const std::string& key,
                        const glm::vec4& def);

// The stored value text, or null when the section or key is missing.
const std::string* FindConfigValue(const ConfigData& data, std::string_view section, std::string_view key);

// Number syntax of the scalar getters: no leading blank or "+", trailing text
// ignored, out of range fails.
bool ParseConfigInt(std::string_view text, int& value);
bool ParseConfigFloat(std::string_view text, float& value);

glm::vec3 ParseVec3(const std::string& text);
glm::vec4 ParseVec4(const std::string& text);

// Pieces between delimiters; no piece for empty text nor after a final delimiter.
void SplitString(std::string_view text, char delimiter, std::vector<std::string>& pieces);
std::vector<std::string> SplitStringToVector(std::string_view text, char delimiter);

// Reads at most `count` comma-separated floats (C strtof rules per piece) into
// `values`; on any bad piece nothing is stored and false is returned.
bool ParseFloatList(const std::string& text, float* values, int count);

// "%f" with trailing zeros and a trailing point removed.
std::string FloatToConfigText(float value);
std::string Vec3ToConfigText(const glm::vec3& value);
std::string Vec4ToConfigText(const glm::vec4& value);
std::string FloatListToConfigText(const float* values, int count);
