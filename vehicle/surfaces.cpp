/*
 * Describes drivable surfaces as eight numbers each and mixes them by splat weights. Configuration
 * sections are read into surfaces and splat definitions, with range checks on the surface numbers,
 * and BlendSplatSurfaces combines four surfaces into one set of values for a point on the ground.
 * All of this passes the numbers around as a plain array, so the order set by Values is shared by
 * the built-in table, the configuration keys and the ranges.
 */
#include "surfaces.h"

// GLEW must come before any GL header.
#include "mesh.h"

#include <cmath>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "config_values.h"
#include "game_object.h"
#include "material.h"

SurfaceInfo::SurfaceInfo(std::string surfaceName, const std::array<float, kValueCount>& values)
    : name(std::move(surfaceName)) {
  SetValues(values);
}

// The order is a contract with SetValues and with callers that use bare indices: the car's
// sub-step averages index 7 differently from the first seven.
std::array<float, SurfaceInfo::kValueCount> SurfaceInfo::Values() const {
  return {gripMult,        earlyTractionMult, steerMult,     friction,
          tarmacAudioMult, gravelAudioMult,   emitParticles, tireCMult};
}

void SurfaceInfo::SetValues(const std::array<float, kValueCount>& v) {
  gripMult = v[0];
  earlyTractionMult = v[1];
  steerMult = v[2];
  friction = v[3];
  tarmacAudioMult = v[4];
  gravelAudioMult = v[5];
  emitParticles = v[6];
  tireCMult = v[7];
}

void SurfaceInfo::DrawDebug() const {
  ImGui::Text("Surface: %s", name.empty() ? "BLENDED" : name.c_str());
  ImGui::Indent();
  ImGui::Text("mults.gripMult %f", gripMult);
  ImGui::Text("mults.earlyTractionMult %f", earlyTractionMult);
  ImGui::Text("weights.tireCMult %f", tireCMult);
  ImGui::Text("mults.steerMult %f", steerMult);
  ImGui::Text("mults.friction %f", friction);
  ImGui::TextUnformatted("Audio params");
  ImGui::Text("mults.tarmacAudioMult %f", tarmacAudioMult);
  ImGui::Text("mults.gravelAudioMult %f", gravelAudioMult);
  ImGui::Text("mults.emitParticles %f", emitParticles);
  ImGui::Unindent();
}

// The columns follow the order of Values. Grass, for example, has half the grip and a friction of
// 500, which with all four wheels on it means a drag of 500 N for each m/s.
SurfaceTable::SurfaceTable()
    : entries{{
          {"tarmac", {1, 1, 1, 0, 1, 0, 0, 1}},
          {"grass", {0.5f, 1, 1, 500, 0, 1, 1, 1}},
          {"rough_tarmac", {0.9f, 1, 1, 0, 1, 0, 0, 1}},
          {"ice", {0.01f, 1, 0.1f, 0, 0, 0, 0, 1}},
          {"gravel", {0.6f, 0.75f, 1, 0, 0, 1, 1, 0.7f}},
          {"stones", {0.55f, 0.75f, 1, 0, 0, 1, 1, 0.75f}},
          {"snow", {0.6f, 0.68f, 1, 0, 0, 1, 1, 0.611f}},
          {"deep_snow", {0.6f, 0.8f, 1, 0, 0, 1, 1, 0.611f}},
      }} {}

// Blends one channel over the last, so later channels cover earlier ones and a blue weight of 1
// hides all the others. Values 1, 0.6, 0.5, 0.01 with weights 0.5, 0.5, 0 give 0.8 after red and
// 0.65 after green. With all weights at zero the first value remains.
float BlendSplatValues(const float values[4], const glm::vec3& w) {
  auto lerp = [](float a, float b, float t) { return (1.0f - t) * a + t * b; };
  return lerp(lerp(lerp(values[0], values[1], w.r), values[2], w.g), values[3], w.b);
}

std::array<float, SurfaceInfo::kValueCount> BlendSplatSurfaces(const SurfaceInfo* const channels[4],
                                                               const glm::vec3& weights) {
  // Stands in for a channel without a surface, so the blend never reads through a null pointer.
  static const SurfaceInfo kDefault;
  std::array<std::array<float, SurfaceInfo::kValueCount>, 4> channelValues;
  for (int c = 0; c < 4; ++c)
    channelValues[c] = (channels[c] ? channels[c] : &kDefault)->Values();
  std::array<float, SurfaceInfo::kValueCount> out{};
  for (int v = 0; v < SurfaceInfo::kValueCount; ++v) {
    const float values[4] = {channelValues[0][v], channelValues[1][v], channelValues[2][v],
                             channelValues[3][v]};
    out[v] = BlendSplatValues(values, weights);
  }
  return out;
}

// Returns null when the list is full, so callers must check. Names are not compared: the same id
// can be added twice, and Find then returns the earlier one.
Splat* SplatList::Append(const std::string& id) {
  if (count >= kCapacity) {
    spdlog::warn("Too many splats, ignoring splat '{}' (at most {})", id, kCapacity);
    return nullptr;
  }
  Splat& s = splats[static_cast<std::size_t>(count++)];
  // Clears whatever the slot held before it is handed out.
  s = Splat{};
  s.name = id;
  return &s;
}

Splat* SplatList::Find(const std::string& id) {
  for (int i = 0; i < count; ++i)
    if (splats[static_cast<std::size_t>(i)].name == id) return &splats[static_cast<std::size_t>(i)];
  return nullptr;
}

// The marker may stand anywhere in the material's name, not just at its start.
bool HasSplatMaterial(const GameObject& object) {
  return object.mesh && object.mesh->valid && object.material &&
         object.material->name.find("splat:") != std::string::npos;
}

Texture* FindTextureProperty(const Material& material) {
  for (const MaterialProperty& property : material.properties)
    if (property.name == "_Texture") return property.type == TEXTURE ? property.value.texture : nullptr;
  return nullptr;
}

// `index` is not checked and must be a valid position in the value order. NaN fails the
// comparisons and is refused.
bool SurfaceValueInRange(int index, float value) {
  const SurfaceValueRange& r = kSurfaceValueRanges[static_cast<std::size_t>(index)];
  const bool aboveMin = r.minIncluded ? value >= r.min : value > r.min;
  return aboveMin && value <= r.max;
}

SurfaceInfo ReadSurfaceSection(const ConfigData& data, const std::string& section, const std::string& name,
                               const SurfaceInfo& previous) {
  SurfaceInfo surface;
  auto values = previous.Values();
  for (int i = 0; i < SurfaceInfo::kValueCount; ++i) {
    // The previous value serves as the default, and each number is judged by itself, so one
    // refused entry does not discard the rest of the section.
    const float value = GetConfigFloat(data, section, kSurfaceValueKeys[i], values[i]);
    if (SurfaceValueInRange(i, value)) {
      values[i] = value;
      continue;
    }
    const SurfaceValueRange& r = kSurfaceValueRanges[static_cast<std::size_t>(i)];
    if (r.max == kAnyFinite)
      spdlog::warn("Refused {}:{} = {}: not a finite number; keeping {}", section, kSurfaceValueKeys[i], value,
                   values[i]);
    else
      spdlog::warn("Refused {}:{} = {}: a drivable surface has {} {} to {}; keeping {}", section,
                   kSurfaceValueKeys[i], value, r.minIncluded ? "from" : "above", r.min, r.max, values[i]);
  }
  surface.SetValues(values);
  surface.name = name;
  return surface;
}

SplatDefinition ReadSplatSection(const ConfigData& data, const std::string& section, const std::string& id) {
  SplatDefinition splat;
  splat.id = id;
  // The order matches the channels of BlendSplatValues: base first, then red, green and blue. Only
  // names are stored here; nothing checks that such surfaces exist.
  const char* keys[4] = {"0", "R", "G", "B"};
  for (int c = 0; c < 4; ++c)
    splat.channelSurfaceNames[c] = GetConfigString(data, section, keys[c], "");
  return splat;
}
