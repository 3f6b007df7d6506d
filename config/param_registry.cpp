/*
 * Keeps a table that ties program variables to section and key names, and copies values between
 * those variables and a ConfigData. The Add functions fill the table, and entries refer to their
 * section by its index in `sections`, so that vector must not be reordered or shortened once
 * entries exist. Load reads a file into a ConfigData and passes it to ReadFrom, while Save reads
 * the file first, lays the variables over it with WriteTo and writes the result back. The type tag
 * of an entry decides which pointer is taken out of its binding, so the two must agree.
 */
#include "param_registry.h"

#include <iostream>

#include <spdlog/spdlog.h>

#include "config_values.h"

// The comparison is exact, so names that differ only in case become two sections. New names go at
// the end, which keeps indexes handed out earlier valid.
int ParamRegistry::FindOrAddSection(const std::string& name) {
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (sections[i] == name) return static_cast<int>(i);
  sections.push_back(name);
  return static_cast<int>(sections.size() - 1);
}

// The section index is checked here because ReadFrom and WriteTo use it without a check. With two
// sections, 0 and 1 pass while -1 and 2 are refused. Repeated keys are accepted and become
// separate entries.
void ParamRegistry::Add(int section, const std::string& key, ParamType type, ParamBinding binding) {
  if (section < 0 || static_cast<std::size_t>(section) >= sections.size()) {
    spdlog::error("Parameter {} not registered: there is no section with index {}", key, section);
    return;
  }
  entries.push_back(ParamEntry{section, key, type, binding});
}

void ParamRegistry::AddInCurrent(const std::string& key, ParamType type, ParamBinding binding) {
  // Without this return, Add would log an error for each key while no section exists. A
  // currentSection that is out of range is still caught by Add.
  if (sections.empty()) return;
  Add(currentSection, key, type, binding);
}

void ParamRegistry::AddInt(int section, const std::string& key, int* value) {
  Add(section, key, ParamType::Int, value);
}
void ParamRegistry::AddFloat(int section, const std::string& key, float* value) {
  Add(section, key, ParamType::Float, value);
}
void ParamRegistry::AddVec3(int section, const std::string& key, glm::vec3* value) {
  Add(section, key, ParamType::Vec3, value);
}
void ParamRegistry::AddBool(int section, const std::string& key, bool* value) {
  Add(section, key, ParamType::Bool, value);
}
void ParamRegistry::AddVec4(const std::string& key, glm::vec4* value) {
  AddInCurrent(key, ParamType::Vec4, value);
}
void ParamRegistry::AddString(const std::string& key, std::string* value) {
  AddInCurrent(key, ParamType::String, value);
}
// `count` is the only bound passed on for the array, so it must not exceed the number of floats at
// `values`.
void ParamRegistry::AddFloatArray(const std::string& key, float* values, int count) {
  AddInCurrent(key, ParamType::FloatArray, ParamFloatArray{values, count});
}
void ParamRegistry::AddVec3InSection(const std::string& section, const std::string& key, glm::vec3* value) {
  AddVec3(FindOrAddSection(section), key, value);
}
void ParamRegistry::AddBoolInSection(const std::string& section, const std::string& key, bool* value) {
  AddBool(FindOrAddSection(section), key, value);
}

// Apart from float arrays, the variable's current value goes into the getter and the result is
// stored back over it.
void ParamRegistry::ReadFrom(const ConfigData& data) {
  for (const ParamEntry& e : entries) {
    const std::string& s = sections[static_cast<std::size_t>(e.section)];
    const std::string& k = e.key;
    switch (e.type) {
    case ParamType::String: {
      // std::get throws std::bad_variant_access when the binding holds another type than the tag
      // says. The Add functions pair the two correctly; an entry pushed straight into `entries`
      // has to do the same.
      std::string* v = std::get<std::string*>(e.binding);
      *v = GetConfigString(data, s, k, *v);
      break;
    }
    case ParamType::Bool: {
      bool* v = std::get<bool*>(e.binding);
      *v = GetConfigBool(data, s, k, *v);
      break;
    }
    case ParamType::Int: {
      int* v = std::get<int*>(e.binding);
      *v = GetConfigInt(data, s, k, *v);
      break;
    }
    case ParamType::Float: {
      float* v = std::get<float*>(e.binding);
      *v = GetConfigFloat(data, s, k, *v);
      break;
    }
    case ParamType::Vec3: {
      glm::vec3* v = std::get<glm::vec3*>(e.binding);
      *v = GetConfigVec3(data, s, k, *v);
      break;
    }
    case ParamType::Vec4: {
      glm::vec4* v = std::get<glm::vec4*>(e.binding);
      *v = GetConfigVec4(data, s, k, *v);
      break;
    }
    case ParamType::FloatArray: {
      const ParamFloatArray& a = std::get<ParamFloatArray>(e.binding);
      const std::string* text = FindConfigValue(data, s, k);
      // A missing key and a list that fails to parse end in the same warning, and the loop goes on
      // with the next entry. The null test must come first because the parse dereferences `text`.
      if (!text || !ParseFloatList(*text, a.values, a.count))
        spdlog::warn("Unable to read {}:{} table", s, k);
      break;
    }
    }
  }
}

namespace {

// Gives the text that WriteTo stores for one entry, chosen by the type tag as in ReadFrom. A true
// bool becomes "1" and a false one "0".
std::string EntryText(const ParamEntry& e) {
  switch (e.type) {
  case ParamType::String:
    return *std::get<std::string*>(e.binding);
  case ParamType::Bool:
    return *std::get<bool*>(e.binding) ? "1" : "0";
  case ParamType::Int:
    return std::to_string(*std::get<int*>(e.binding));
  case ParamType::Float:
    return FloatToConfigText(*std::get<float*>(e.binding));
  case ParamType::Vec3:
    return Vec3ToConfigText(*std::get<glm::vec3*>(e.binding));
  case ParamType::Vec4:
    return Vec4ToConfigText(*std::get<glm::vec4*>(e.binding));
  case ParamType::FloatArray: {
    const ParamFloatArray& a = std::get<ParamFloatArray>(e.binding);
    return FloatListToConfigText(a.values, a.count);
  }
  }
  // Reached only when the tag holds a value outside the enumeration.
  return {};
}

} // namespace

// Entries are written in the order they were added, so when two share a section and key the later
// one's value remains.
void ParamRegistry::WriteTo(ConfigData& data) const {
  for (const ParamEntry& e : entries)
    data[sections[static_cast<std::size_t>(e.section)]][e.key] = EntryText(e);
}

bool ParamRegistry::Load(const ConfigFile& file) {
  ConfigData data;
  if (entries.empty() || !file.Read(data)) return false;
  ReadFrom(data);
  return true;
}

bool ParamRegistry::Save(const ConfigFile& file) const {
  // Nothing to store: rewriting would only change the file's line ends.
  ConfigData data;
  // `data` must start as the file's present contents, so that WriteTo replaces the registered keys
  // among them and the rest is still there for the write.
  if (entries.empty() || !file.Read(data)) return false;
  WriteTo(data);
  return file.Write(data, true);
}

// Shows the type as its number, so a float `mass` of 1200 prints as "mass, 4: 1200".
void ParamRegistry::Print() const {
  for (const ParamEntry& e : entries) {
    std::cout << e.key << ", " << static_cast<int>(e.type) << ": ";
    switch (e.type) {
    case ParamType::String:
      std::cout << *std::get<std::string*>(e.binding);
      break;
    case ParamType::Bool:
      std::cout << (*std::get<bool*>(e.binding) ? 1 : 0);
      break;
    case ParamType::Int:
      std::cout << *std::get<int*>(e.binding);
      break;
    case ParamType::Float:
      std::cout << *std::get<float*>(e.binding);
      break;
    case ParamType::Vec3: {
      const glm::vec3& v = *std::get<glm::vec3*>(e.binding);
      std::cout << v.x << ", " << v.y << ", " << v.z;
      break;
    }
    case ParamType::Vec4: {
      const glm::vec4& v = *std::get<glm::vec4*>(e.binding);
      std::cout << v.x << ", " << v.y << ", " << v.z << ", " << v.w;
      break;
    }
    // Only the key and type number are printed for an array, not its elements.
    case ParamType::FloatArray:
      break;
    }
    std::cout << '\n';
  }
}
