/*
 * Binds the tunable values of the car, the map and the program settings to section and key names,
 * and checks what is read into them. RegisterAllParams fills three registries with pointers to the
 * live globals, so a read overwrites the running values at once. Loading therefore goes through
 * ReadChecked, which takes a snapshot, lets the registry read, puts refused values back and
 * finally rescales the torque table. ParamFile::Save declines a car set whose suspension is
 * unstable. WriteFloatArrayToConfig stands apart: it replaces one key in a file without using a
 * registry.
 */
#include "params.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <spdlog/spdlog.h>

#include "cameras.h"
#include "stage_limits.h"
#include "config_values.h"
#include "engine.h"
#include "game_state.h"
#include "input_bindings.h"

std::string configFilePath = "config.ini";

namespace {

// The keys mass, springMult, dampMult, powerMult and engine_torque are looked up again by name in
// the checks below. Renaming one here without renaming it there would silently turn its check off.
void RegisterCarSet(ParamRegistry& r) {
  PhysicsCar& p = game.pcar;
  const int s = r.FindOrAddSection("car");
  // The Add calls that take no section, such as AddFloatArray, rely on this, so it must be set
  // before them.
  r.currentSection = s;
  r.AddFloat(s, "mass", &p.mass);
  r.AddFloat(s, "collisionFriction", &car.collisionFriction);
  r.AddFloat(s, "accelMult", &p.accelMult);
  r.AddFloat(s, "brakeMult", &p.brakeMult);
  r.AddFloat(s, "steerMult", &p.steerMult);
  r.AddFloat(s, "steerDragMult", &p.steerDragMult);
  r.AddFloat(s, "powerMult", &car.powerMult);
  r.AddFloat(s, "couplingMult", &car.couplingMult);
  r.AddFloat(s, "engineFriction", &car.engineFriction);
  r.AddFloat(s, "driveImpulseMult", &car.driveImpulseMult);
  r.AddFloat(s, "driveFriction", &car.driveFriction);
  r.AddFloat(s, "forcePointOffset", &p.forcePointOffset);
  r.AddFloat(s, "driveInertia", &car.driveInertia);
  r.AddFloat(s, "engineInertia", &car.engineInertia);
  // The address and length are taken now, so the table must not be moved or resized after
  // registration.
  r.AddFloatArray("engine_torque", car.engine_torque.data(), static_cast<int>(car.engine_torque.size()));
  r.AddFloatArray("gearRatios", car.gearRatios.data(), static_cast<int>(car.gearRatios.size()));
  r.AddFloat(s, "gearFinalRatio", &car.gearFinalRatio);
  r.AddFloat(s, "springMult", &p.springMult);
  r.AddFloat(s, "dampMult", &p.dampMult);
  r.AddFloat(s, "rollbarStiffness", &p.rollbarStiffness);
  r.AddFloat(s, "wheelTrack", &p.wheelTrack);
  r.AddFloat(s, "wheelBase", &p.wheelBase);
  r.AddFloat(s, "wheelRadius", &p.wheelRadius);
  r.AddFloat(s, "raycastOriginHeight", &p.raycastOriginHeight);
  r.AddFloat(s, "wheelMaxHeight", &p.wheelMaxHeight);
  r.AddFloat(s, "suspensionTravel", &p.suspensionTravel);
  r.AddFloat(s, "rideHeight", &p.rideHeight);
  r.AddFloat(s, "airDragMult", &p.airDragMult);
  r.AddFloat(s, "transmissionPitchMult", &game.transmissionPitchMult);
  r.AddFloat(s, "enginePitchMult", &game.enginePitchMult);
  r.AddFloat(s, "longGripMult", &car.longGripMult);
  r.AddFloat(s, "sideGripMult", &p.sideGripMult);
  r.AddFloat(s, "tire_b", &car.tire_b);
  r.AddFloat(s, "tire_c", &car.tire_c);
  r.AddFloat(s, "tire_d", &car.tire_d);
  r.AddFloat(s, "tire_e", &car.tire_e);
  r.AddFloat(s, "tire_side_b", &p.tire_side_b);
  r.AddFloat(s, "tire_side_c", &p.tire_side_c);
  r.AddFloat(s, "tire_side_d", &p.tire_side_d);
  r.AddFloat(s, "tire_side_e", &p.tire_side_e);
  r.AddVec3(s, "onboardCameraPosition", &game.onboardCameraPosition);
  r.AddVec3(s, "orbitCameraLookAtOffset", &game.orbitCameraLookAtOffset);
  r.AddFloat(s, "lightsIntensity", &car.lightsIntensity);
  r.AddVec3(s, "frontLightsPosition", &car.frontLightsPosition);
  r.AddVec3(s, "rearLightsPosition", &car.rearLightsPosition);
  r.AddInt(s, "wheelMotionBlurSteps", &game.wheelMotionBlurSteps);
  // The 8 must not exceed the array's length: reads, checks and snapshots run over that many
  // floats.
  r.AddFloatArray("wheelMotionBlurThresholds", game.wheelMotionBlurThresholds, 8);

  CarAudioClips& clips = game.carAudio;
  r.currentSection = r.FindOrAddSection("car audio");
  r.AddString("engineOnHiClip", &clips.engineOnHiClip);
  r.AddString("transmissionClip", &clips.transmissionClip);
  r.AddString("turboClip", &clips.turboClip);
  r.AddString("gearUpshiftClip", &clips.gearUpshiftClip);
  r.AddString("gearDownshiftClip ", &clips.gearDownshiftClip); // the file form drops the blank
}

void RegisterMapSet(ParamRegistry& r) {
  int s = r.FindOrAddSection("map");
  r.AddInt(s, "objectCapacity", &game.objectCapacity);
  r.AddBool(s, "startWithHeadlightsOn", &game.startWithHeadlightsOn);

  s = r.FindOrAddSection("physics");
  r.AddVec3(s, "gravity", &game.gravity);
  r.AddFloat(s, "softCollisionStiffness", &game.softCollisionStiffness);
  r.AddFloat(s, "softCollisionDamping", &game.softCollisionDamping);

  // The four fog keys are the components of one vec4, bound one by one, so each is checked and
  // restored separately.
  glm::vec4& fog = game.sceneUniforms.fogParams;
  s = r.FindOrAddSection("fog");
  r.AddFloat(s, "radiusRange", &fog.x);
  r.AddFloat(s, "radiusPower", &fog.y);
  r.AddFloat(s, "heightOffset", &fog.z);
  r.AddFloat(s, "heightMult", &fog.w);

  r.currentSection = r.FindOrAddSection("colors");
  r.AddVec4("fogColor", &game.sceneUniforms.inputColor1);
  r.AddVec4("ambientColor", &game.sceneUniforms.inputColor2);
  r.AddVec4("shadowColor", &game.shadowColor);

  s = r.FindOrAddSection("particles");
  r.AddVec3(s, "kickParticlesColor", &game.kickParticlesColor);
  r.AddVec3(s, "trailParticlesColor", &game.trailParticlesColor);
  r.AddBool(s, "doCollisionParticles", &game.doCollisionParticles);

  s = r.FindOrAddSection("intro");
  r.AddVec3(s, "cameraPosition", &game.introCameraPosition);
  r.AddVec3(s, "cameraLookAtPoint", &game.introCameraLookAtPoint);
  r.AddFloat(s, "cameraFoV", &game.introCameraFoV);
}

// None of these keys belongs to the "car" section, so on a read only the single-value checks
// apply; the suspension and torque steps find no entries and return.
void RegisterConfigSet(ParamRegistry& r) {
  int s = r.FindOrAddSection("screen");
  r.AddBool(s, "maximized", &game.maximized);

  s = r.FindOrAddSection("log");
  r.AddBool(s, "autoRecordReplay", &game.autoRecordReplay);

  s = r.FindOrAddSection("controls");
  r.AddBool(s, "autoShifting", &car.autoShifting);
  r.AddBool(s, "outputKeyEvents", &game.outputKeyEvents);
  r.AddFloat(s, "keyboardSteerAttack", &game.keyboardSteerAttack);
  r.AddFloat(s, "keyboardSteerRelease", &game.keyboardSteerRelease);

  s = r.FindOrAddSection("audio");
  r.AddFloat(s, "masterVolume", &game.masterVolume);
  r.AddFloat(s, "musicWhileDrivingVolume", &game.musicWhileDrivingVolume);

  s = r.FindOrAddSection("graphics");
  r.AddBool(s, "hotReloadShaders", &gEngine.hotReloadShaders);
  r.AddFloat(s, "fov", &gEngine.camera.fov);
  r.AddBool(s, "drawFrameBuffer", &gEngine.drawFrameBuffer);

  s = r.FindOrAddSection("chase camera");
  r.AddFloat(s, "distanceTarget", &chaseCamera.distanceTarget);
  r.AddFloat(s, "distanceRate", &chaseCamera.distanceRate);
  r.AddFloat(s, "sidewaysRate", &chaseCamera.sidewaysRate);
  r.AddFloat(s, "upTarget", &chaseCamera.upTarget);
  r.AddFloat(s, "upAngle", &chaseCamera.upAngle);
  r.AddFloat(s, "upRate", &chaseCamera.upRate);
  r.AddVec3(s, "lookAtOffset", &chaseCamera.lookAtOffset);

  s = r.FindOrAddSection("freelook camera");
  r.AddFloat(s, "panSmoothing", &freelookCam.smoothing);
  r.AddFloat(s, "noiseFreq", &freelookCam.noiseFreq);
  r.AddFloat(s, "noiseGain", &freelookCam.noiseGain);
  r.AddFloat(s, "noisePersistence", &freelookCam.noisePersistence);
}

// Values a key may not take: the simulation breaks on them.
bool RefusedValue(const std::string& section, const std::string& key, float value) {
  if (!std::isfinite(value)) return true;
  // Refuses zero as well as negative masses.
  if (section == "car" && key == "mass") return !(value > 0.0f);
  // A start pose off every stage: the car would be lost the moment it is placed.
  return section == "start" && key == "startPosition" && !StageCoordinateInBounds(value);
}

// An action code that is neither a key nor a joystick button would never
// fire; axis numbers are free (negative unbinds, one past the axes reads 0).
bool RefusedCode(const std::string& section, const std::string& key, int value) {
  // Int entries of other sections, such as map:objectCapacity, are accepted as read.
  return section == "bindings" && !key.ends_with("Axis") && !IsValidBindingCode(value);
}

// The float slots an entry binds, or an empty span for other types.
std::pair<float*, int> FloatSlots(const ParamEntry& e) {
  switch (e.type) {
  case ParamType::Float:
    return {std::get<float*>(e.binding), 1};
  case ParamType::Vec3:
    // The components of a glm vector lie next to each other, so the address of x serves as an
    // array of three floats.
    return {&std::get<glm::vec3*>(e.binding)->x, 3};
  case ParamType::Vec4:
    return {&std::get<glm::vec4*>(e.binding)->x, 4};
  case ParamType::FloatArray: {
    const ParamFloatArray& a = std::get<ParamFloatArray>(e.binding);
    // A null array gets a count of 0, so loops over the slots do nothing instead of reading
    // through it.
    return {a.values, a.values ? a.count : 0};
  }
  default:
    return {nullptr, 0};
  }
}

// What one entry held before a read, put back when the read value is refused.
struct EntrySnapshot {
  std::vector<float> floats;
  int code = 0;

  explicit EntrySnapshot(const ParamEntry& e) {
    // Bools and strings have no slots and are not kept, because no check refuses them.
    auto [values, count] = FloatSlots(e);
    floats.assign(values, values + count);
    if (e.type == ParamType::Int) code = *std::get<int*>(e.binding);
  }
  void Restore(const ParamEntry& e) const {
    if (e.type == ParamType::Int) *std::get<int*>(e.binding) = code;
    auto [values, count] = FloatSlots(e);
    // Copies no more than both sides hold, in case the array's count changed after the snapshot.
    const std::size_t n = std::min<std::size_t>(floats.size(), static_cast<std::size_t>(count));
    std::copy_n(floats.begin(), n, values);
  }
};

const std::string& SectionOf(const ParamRegistry& set, const ParamEntry& e) {
  return set.sections[static_cast<std::size_t>(e.section)];
}

// The index of the entry of `type` bound to `section`:`key`, or -1.
int FindEntry(const ParamRegistry& set, ParamType type, const std::string& section, const std::string& key) {
  for (std::size_t i = 0; i < set.entries.size(); ++i) {
    const ParamEntry& e = set.entries[i];
    // The type must match too: callers use std::get on the binding, which throws when the variant
    // holds another type.
    if (e.type == type && e.key == key && SectionOf(set, e) == section) return static_cast<int>(i);
  }
  return -1;
}

// The car values the suspension's stability rests on, in this order.
constexpr const char* kSuspensionKeys[3] = {"mass", "springMult", "dampMult"};

// Holds pointers to the live values, not copies. Stable() thus judges whatever they hold at the
// moment of the call, which lets RefuseUnstableSuspension try a value and ask again.
struct SuspensionEntries {
  int index[3] = {-1, -1, -1};
  float* value[3] = {};

  explicit SuspensionEntries(const ParamRegistry& set) {
    for (int k = 0; k < 3; ++k) {
      index[k] = FindEntry(set, ParamType::Float, "car", kSuspensionKeys[k]);
      if (index[k] < 0) return;
      value[k] = std::get<float*>(set.entries[static_cast<std::size_t>(index[k])].binding);
    }
  }
  bool Bound() const { return value[0] && value[1] && value[2]; }
  // A set without all three entries counts as stable, so the map and config sets pass.
  bool Stable() const { return !Bound() || CarSuspensionStable(*value[0], *value[1], *value[2]); }
};

// before[i] belongs to set.entries[i], so no entry may be added or moved between the snapshot and
// this call.
void RefuseSingleValues(const ParamRegistry& set, const std::vector<EntrySnapshot>& before) {
  for (std::size_t i = 0; i < set.entries.size(); ++i) {
    const ParamEntry& e = set.entries[i];
    const std::string& section = SectionOf(set, e);
    if (e.type == ParamType::Int) {
      const int value = *std::get<int*>(e.binding);
      if (RefusedCode(section, e.key, value)) {
        spdlog::warn("Binding {} = {} is neither a key nor a joystick button; keeping {}", e.key, value,
                     before[i].code);
        before[i].Restore(e);
      }
      continue;
    }
    auto [values, count] = FloatSlots(e);
    // One bad number refuses the whole entry: a vector read as (1, NaN, 2) goes back to its three
    // old components, and a table to all its old points.
    if (std::any_of(values, values + count, [&](float v) { return RefusedValue(section, e.key, v); })) {
      spdlog::warn("Refused {}:{}: the value would break the simulation; keeping the previous one", section,
                   e.key);
      before[i].Restore(e);
    }
  }
}

// A body far lighter than its suspension carries is thrown off by its own
// springs and dampers within a second. The bound holds for the three values
// together: when a read leaves them unstable, the one value the read changed
// whose old value alone makes them stable again is refused (the mass first,
// then the springs, then the dampers); failing that, every one it changed.
void RefuseUnstableSuspension(const ParamRegistry& set, const std::vector<EntrySnapshot>& before) {
  SuspensionEntries s(set);
  // Past this line all three entries are bound, so their pointers and indices can be used
  // unchecked.
  if (s.Stable()) return;
  float read[3], old[3];
  bool changed[3];
  for (int k = 0; k < 3; ++k) {
    read[k] = *s.value[k];
    old[k] = before[static_cast<std::size_t>(s.index[k])].floats.front();
    // A value already put back by RefuseSingleValues equals its old one and counts as unchanged.
    changed[k] = read[k] != old[k];
  }
  bool refused[3] = {false, false, false};
  bool one = false;
  // Each changed value is tried alone. If a read changes the mass and the springs, and the old
  // mass with the new springs is stable, only the mass is refused and the new springs stay.
  for (int k = 0; k < 3 && !one; ++k) {
    if (!changed[k]) continue;
    *s.value[k] = old[k];
    one = refused[k] = s.Stable();
    // Puts the read value back, so the next attempt differs from the read in one value only.
    if (!one) *s.value[k] = read[k];
  }
  // Reached with `one` still false when no single value was enough; the three then hold exactly
  // what they held before the read.
  for (int k = 0; k < 3 && !one; ++k)
    if (changed[k]) {
      *s.value[k] = old[k];
      refused[k] = true;
    }
  // The message reports the values as read, and the minimum mass that follows from them, not the
  // values now in force.
  for (int k = 0; k < 3; ++k)
    if (refused[k])
      spdlog::warn("Refused car:{} = {}: the suspension (springMult {}, dampMult {}) throws a car lighter than "
                   "{} kg off, and the car set has mass {}; keeping {}",
                   kSuspensionKeys[k], read[k], read[1], read[2], MinimumStableCarMass(read[1], read[2]), read[0],
                   old[k]);
}

// Tables written before the torque curve peaked at 1 held its scale in the
// points themselves: the peak moves into powerMult, which gives the same
// torque at every engine speed and a curve the tuning window can show.
void NormaliseTorqueTable(const ParamRegistry& set) {
  const int table = FindEntry(set, ParamType::FloatArray, "car", "engine_torque");
  const int power = FindEntry(set, ParamType::Float, "car", "powerMult");
  if (table < 0 || power < 0) return;
  auto [values, count] = FloatSlots(set.entries[static_cast<std::size_t>(table)]);
  // max_element returns the end pointer for an empty range, which must not be dereferenced.
  if (count <= 0) return;
  const float peak = *std::max_element(values, values + count);
  // Points 100, 250 and 200 with a powerMult of 2 become 0.4, 1 and 0.8 with a powerMult of 500.
  // The product at the peak stays 250 * 2 = 1 * 500. A curve that peaks at 1 or below is left
  // alone.
  if (!(peak > 1.0f)) return;
  float& powerMult = *std::get<float*>(set.entries[static_cast<std::size_t>(power)].binding);
  const float scaled = powerMult * peak;
  // Checked before the table is touched, so an overflow leaves both the curve and powerMult as
  // read.
  if (!std::isfinite(scaled)) return;
  for (int i = 0; i < count; ++i)
    values[i] /= peak;
  spdlog::info("car:engine_torque peaks at {}: the curve is scaled to a peak of 1 and car:powerMult from {} to {}",
               peak, powerMult, scaled);
  // Assigned after the log line, which still needs the old value.
  powerMult = scaled;
}

// The one checked read: `read` is the registry's own (unchecked) read.
template <typename Read>
bool ReadChecked(ParamRegistry& set, Read read) {
  // One snapshot for each entry, in the same order, which is what lets the checks match them by
  // index.
  std::vector<EntrySnapshot> before;
  before.reserve(set.entries.size());
  for (const ParamEntry& e : set.entries)
    before.emplace_back(e);
  // A failed read ends here: no check runs and nothing is put back.
  if (!read()) return false;
  // The order matters. Single values come first, so the suspension test does not work with a NaN
  // or a zero mass that was just read. The torque table comes last, so its peak is multiplied into
  // the powerMult that was finally accepted.
  RefuseSingleValues(set, before);
  RefuseUnstableSuspension(set, before);
  NormaliseTorqueTable(set);
  return true;
}

} // namespace

bool ParamFile::Save() const {
  if (!set) return false;
  // Unstable implies bound, so the warning may dereference all three pointers. Nothing is written
  // in this case and the file keeps its contents.
  if (const SuspensionEntries s(*set); !s.Stable()) {
    spdlog::warn("Not saving the car set into {}: mass {} is too light for springMult {} and dampMult {} (at "
                 "least {} kg)",
                 path, *s.value[0], *s.value[1], *s.value[2], MinimumStableCarMass(*s.value[1], *s.value[2]));
    return false;
  }
  return set->Save(ConfigFile(path));
}

// False means there was no set or the read failed. Refused values are only logged and still give
// true.
bool ParamFile::Load() const {
  if (!set) return false;
  return ReadChecked(*set, [this] { return set->Load(ConfigFile(path)); });
}

// Must run before a set is read or saved, since a registry without entries has nowhere to put
// values and nothing to write.
void RegisterAllParams() {
  RegisterCarSet(game.carParams);
  RegisterMapSet(game.mapParams);
  RegisterConfigSet(game.configParams);
}

// For data that is already in memory. The lambda returns true unconditionally, so the checks run
// after each such read.
void ReadParamSet(ParamRegistry& set, const ConfigData& data) {
  ReadChecked(set, [&] {
    set.ReadFrom(data);
    return true;
  });
}

// Returns the path whether or not the load succeeded; a caller that needs the result should use
// ParamFile::Load.
std::filesystem::path LoadParamSet(ParamRegistry& set, const std::string& path) {
  ParamFile{path, &set}.Load();
  return path;
}

bool WriteFloatArrayToConfig(const ParamFloatArray& array, const std::string& section,
                             const std::string& keyPrefix, const std::string& path) {
  std::string key = keyPrefix;
  // Drops a single trailing underscore, so the prefix "gearRatios_" writes the key gearRatios.
  if (key.ends_with('_')) key.pop_back();
  ConfigFile file(path);
  ConfigData data;
  // The existing contents are read first, because the whole data set is written back and the other
  // keys would otherwise be lost. If the read fails, nothing is written.
  if (!file.Read(data)) {
    spdlog::error("Failed reading ini while attempting to write {}", keyPrefix);
    return false;
  }
  data[section][key] = FloatListToConfigText(array.values, array.values ? array.count : 0);
  if (!file.Write(data, true)) {
    spdlog::error("Failed writing ini while attempting to write {}", keyPrefix);
    return false;
  }
  spdlog::info("Wrote values into {}", keyPrefix);
  return true;
}
