#pragma once

#include <array>
#include <string>

#include <glm/glm.hpp>

#include "config_file.h"

class GameObject;
class Material;
class Texture;

// A ground surface: a name and eight multipliers that scale the tire forces and
// drive the skid sounds and particles.
struct SurfaceInfo {
  std::string name;
  float gripMult = 1.0f;
  float earlyTractionMult = 1.0f;
  float steerMult = 1.0f;
  float friction = 0.0f;
  float tarmacAudioMult = 0.0f;
  float gravelAudioMult = 0.0f;
  float emitParticles = 0.0f;
  float tireCMult = 1.0f;

  static constexpr int kValueCount = 8;

  SurfaceInfo() = default;
  SurfaceInfo(std::string surfaceName, const std::array<float, kValueCount>& values);

  // The eight values in field order, for blending value by value.
  std::array<float, kValueCount> Values() const;
  void SetValues(const std::array<float, kValueCount>& values);

  // ImGui text lines with the name ("BLENDED" when empty) and the values.
  void DrawDebug() const;
};

// Field names in value order: the keys of a "surface:" configuration section.
inline constexpr std::array<const char*, SurfaceInfo::kValueCount> kSurfaceValueKeys = {
    "gripMult",        "earlyTractionMult", "steerMult",     "friction",
    "tarmacAudioMult", "gravelAudioMult",   "emitParticles", "tireCMult"};

// The eight built-in surfaces the car carries; track colliders point into it.
struct SurfaceTable {
  enum Index { Tarmac = 0, Grass, RoughTarmac, Ice, Gravel, Stones, Snow, DeepSnow, Count };
  std::array<SurfaceInfo, Count> entries;

  SurfaceTable();
  SurfaceInfo& operator[](int i) { return entries[static_cast<std::size_t>(i)]; }
  const SurfaceInfo& operator[](int i) const { return entries[static_cast<std::size_t>(i)]; }
};

// Four channel values (0, R, G, B) blended by the splat weights (r, g, b).
float BlendSplatValues(const float values[4], const glm::vec3& weights);

// The eight values of four channel surfaces blended value by value; a null
// channel counts as the default surface.
std::array<float, SurfaceInfo::kValueCount> BlendSplatSurfaces(const SurfaceInfo* const channels[4],
                                                               const glm::vec3& weights);

// A "splat:" configuration section: the surfaces of the four channels.
struct SplatDefinition {
  std::string id;
  std::array<std::string, 4> channelSurfaceNames; // "0", "R", "G", "B"
};

// One splat-mapped material set found in the track.
struct Splat {
  std::string name;
  Material* material = nullptr;
  std::array<Texture*, 4> channelTexture{};
  std::array<SurfaceInfo*, 4> channelSurface{};
};

// Fixed room for the track's splats; never written past its end.
struct SplatList {
  static constexpr int kCapacity = 16;
  std::array<Splat, kCapacity> splats;
  int count = 0;

  // The next free record, or null (with a log line) when the list is full.
  Splat* Append(const std::string& id);
  // The record with this id, or null.
  Splat* Find(const std::string& id);
};

// What a drivable surface can have, per value in value order: the tire and
// yaw terms change sign below 0 and, far past the built-in surfaces, throw the
// car about; the ground drag pushes the car for a negative friction and, past
// the maximum, stops a light car within a sub-step; a tire curve without its
// shape parameter gives no drive at all. The sound and particle weights are
// clamped where they are used: any finite value does.
struct SurfaceValueRange {
  float min;
  bool minIncluded;
  float max;
};
inline constexpr float kAnyFinite = 3.4028235e38f;
inline constexpr std::array<SurfaceValueRange, SurfaceInfo::kValueCount> kSurfaceValueRanges = {{
    {0.0f, true, 10.0f},                // gripMult
    {-kAnyFinite, true, kAnyFinite},    // earlyTractionMult (no force uses it)
    {0.0f, true, 10.0f},                // steerMult
    {0.0f, true, 10000.0f},             // friction
    {-kAnyFinite, true, kAnyFinite},    // tarmacAudioMult
    {-kAnyFinite, true, kAnyFinite},    // gravelAudioMult
    {-kAnyFinite, true, kAnyFinite},    // emitParticles
    {0.0f, false, 10.0f},               // tireCMult
}};
// The value at `index` (value order) lies in its range; false for NaN.
bool SurfaceValueInRange(int index, float value);

// A "surface:<name>" section: the eight keys, each defaulting to the value of
// `previous` (the default record unless given); a value outside its range
// (kSurfaceValueRanges) keeps the previous one, with a warning naming the key.
SurfaceInfo ReadSurfaceSection(const ConfigData& data, const std::string& section, const std::string& name,
                               const SurfaceInfo& previous = SurfaceInfo());

// A "splat:<id>" section: the surface names of the channels "0", "R", "G", "B".
SplatDefinition ReadSplatSection(const ConfigData& data, const std::string& section, const std::string& id);

// True for an object with a valid mesh and a material whose name contains "splat:".
bool HasSplatMaterial(const GameObject& object);

// The texture of the material's first property named exactly "_Texture"; null
// when there is none or it is not a texture property.
Texture* FindTextureProperty(const Material& material);
