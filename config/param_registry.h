#pragma once

#include <string>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "config_file.h"

enum class ParamType : int { String = 1, Bool = 2, Int = 3, Float = 4, Vec3 = 5, Vec4 = 6, FloatArray = 7 };

// A fixed-size float array bound as one key; the values are not owned.
struct ParamFloatArray {
  float* values = nullptr;
  int count = 0;
};

using ParamBinding = std::variant<std::string*, bool*, int*, float*, glm::vec3*, glm::vec4*, ParamFloatArray>;

struct ParamEntry {
  int section = 0;
  std::string key; // as registered; matched case-insensitively in files
  ParamType type = ParamType::Float;
  ParamBinding binding;
};

// Binds program variables to (section, key) pairs of an INI file. Holds only
// pointers: every bound variable must outlive the registry.
class ParamRegistry {
public:
  // Index of the section named exactly `name`, appended when absent.
  int FindOrAddSection(const std::string& name);

  // Refused with an error log when `section` is not a registered index.
  void AddInt(int section, const std::string& key, int* value);
  void AddFloat(int section, const std::string& key, float* value);
  void AddVec3(int section, const std::string& key, glm::vec3* value);
  void AddBool(int section, const std::string& key, bool* value);

  // Added under currentSection; nothing happens while no section exists.
  void AddVec4(const std::string& key, glm::vec4* value);
  void AddString(const std::string& key, std::string* value);
  void AddFloatArray(const std::string& key, float* values, int count);

  void AddVec3InSection(const std::string& section, const std::string& key, glm::vec3* value);
  void AddBoolInSection(const std::string& section, const std::string& key, bool* value);

  // The unchecked reads: the game reads a set through ReadParamSet or
  // ParamFile::Load (game/params.h), which refuse values that break the car.
  void ReadFrom(const ConfigData& data);
  void WriteTo(ConfigData& data) const;
  // Reads the file and sets every variable; an unreadable file changes
  // nothing. False, without reading, for a registry with no entries.
  bool Load(const ConfigFile& file);
  // Stores every variable into the existing file, keeping its other lines;
  // a missing or unreadable file, or a registry with no entries, leaves the
  // file alone. True when the file was written.
  bool Save(const ConfigFile& file) const;
  void Print() const;

  std::vector<ParamEntry> entries;
  std::vector<std::string> sections;
  int currentSection = 0;

private:
  void Add(int section, const std::string& key, ParamType type, ParamBinding binding);
  void AddInCurrent(const std::string& key, ParamType type, ParamBinding binding);
};
