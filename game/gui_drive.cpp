/*
 * Draws the "Drive" tuning window, one section after another. Many widgets get the address of a
 * field in game, car, gEngine.input or cameraRig, so a drag changes the running game at once, with
 * no apply step. Where a plain write is not enough, a helper stands between: SuspensionDrag caps
 * the value, AcceptStartPosition tests a copy before it is stored, and WheelMountDrag updates the
 * mounts after a change. The torque table and the bindings reach their files only when their save
 * buttons are pressed, with the paths held in guiState.files.
 */
#include "gui_drive.h"

#include <array>
#include <algorithm>
#include <cstdio>
#include <cfloat>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <vector>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "engine.h"
#include "game_state.h"
#include "gui_menus.h"
#include "params.h"
#include "physics.h"
#include "stage_limits.h"

#include "cameras.h"
#include "car_rendering.h"

namespace {

// ImGui lets a value be typed with Ctrl+click beyond a widget's limits; with this flag the typed
// value is clamped as well.
constexpr ImGuiSliderFlags kClamp = ImGuiSliderFlags_AlwaysClamp;

// Into the car set's file (the configuration file in use); a missing or
// unwritable file is said on screen.
void SaveTorqueTable(const std::string& path) {
  std::error_code ec;
  // With an error_code the test gives false for a path that is missing or cannot be queried,
  // instead of throwing.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    spdlog::error("Failed reading ini while attempting to write {}", car.torqueKeyPrefix);
    game.messages.Push("Could not save the torque table: " + path + " not found");
    return;
  }
  const ParamFloatArray table{car.engine_torque.data(), static_cast<int>(car.engine_torque.size())};
  // The writer logs the success itself.
  if (!WriteFloatArrayToConfig(table, "car", car.torqueKeyPrefix, path))
    game.messages.Push("Could not save the torque table into " + path);
}

void DrawTorqueTable(const std::string& path) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushID("set1");
  // Ties the number of bars to the size of the table, so that changing one without the other stops
  // the build instead of running past the array or leaving values without a bar.
  static_assert(kTorqueBars == std::tuple_size_v<decltype(car.engine_torque)>);
  for (int i = 0; i < kTorqueBars; ++i) {
    if (i > 0) ImGui::SameLine();
    // The bars share the label "##v", so the index is what gives each its own id; without it they
    // would react as one.
    ImGui::PushID(i);
    float& value = car.engine_torque[static_cast<size_t>(i)];
    ImGui::VSliderFloat("##v", ImVec2(kTorqueBarWidth, kTorqueBarHeight), &value, 0.0f, 1.0f, "", kClamp);
    // The bars are drawn with an empty format, so the tooltip is the only place the number can be
    // read.
    if (ImGui::IsItemActive() || ImGui::IsItemHovered()) ImGui::SetTooltip("%.3f", static_cast<double>(value));
    ImGui::PopID();
  }
  ImGui::PopID();
  ImGui::PopStyleVar();
  if (ImGui::Button("Save Torque Table")) SaveTorqueTable(path);
}

// Spring and damper stay within what the car's mass carries with the other
// one: past it the suspension throws the car off its wheels every second.
void SuspensionDrag(const char* label, float* value, float speed, float stableMax) {
  const float old = *value;
  // Nothing is capped unless this widget changed the value in this frame: a setting that is
  // already above the bound stays until it is dragged.
  if (!ImGui::DragFloat(label, value, speed, 0.0f, FLT_MAX, "%.3f", kClamp) || *value <= stableMax) return;
  *value = stableMax;
  // With a bound of 5000, a drag from 4990 to 5010 is set to 5000 and reported. In the next frame
  // the drag starts at 5000, goes over again and is set back silently. The exact comparison works
  // because the value was assigned from the same bound; if the bound moves, the message comes
  // again.
  if (old == stableMax) return; // said when it first reached the bound
  spdlog::warn("{} held at {}: with mass {} and the other of springMult {} / dampMult {}, more throws the car off",
               label, stableMax, game.pcar.mass, game.pcar.springMult, game.pcar.dampMult);
  game.messages.Push(fmt::format("{} held at {:.0f} for {:.0f} kg", label, stableMax, game.pcar.mass));
}

// The start pose as the file's start set takes it (stage_limits.h); anything
// else is refused with a message, and the start stays as it was.
bool AcceptStartPosition(const glm::vec3& position, bool say = true) {
  // Only tests and reports; the caller stores the position, and only on true.
  if (StagePointInBounds(position.x, position.y, position.z)) return true;
  if (say) {
    spdlog::warn("Start position {}, {}, {} refused: outside the stage (at most {} m out)", position.x, position.y,
                 position.z, kMaxStageCoordinate);
    game.messages.Push("Start position refused: outside the stage");
  }
  return false;
}

// UpdateWheelMounts runs in the frame of the change. A geometry field the mounts depend on should
// be edited through this helper, since a bare DragFloat would change the number without that call.
void WheelMountDrag(const char* label, float* value, float min, float max, ImGuiSliderFlags flags) {
  if (ImGui::DragFloat(label, value, 0.05f, min, max, "%.3f", flags)) game.pcar.UpdateWheelMounts();
}

} // namespace

void PlotSamples(const char* label, const float* values, int count, float height) {
  // FLT_MAX for both scale limits makes ImGui fit the vertical range to the samples, so the
  // heights of two plots cannot be compared directly.
  ImGui::PlotLines(label, values, count, 0, "", FLT_MAX, FLT_MAX, ImVec2(0, height), sizeof(float));
}

void DrawDriveWindowHead() {
  ImGui::Text("Build: %i", 2847);
  if (game.debugRaycastF3) {
    const RaycastDebugInfo& r = carRendering.raycastDebug;
    ImGui::Text("Hit mesh pointer: %p", static_cast<const void*>(r.hitObject));
    ImGui::Text("Hit mesh userIndexes: %i, %i, %i", r.userIndex, r.userIndex2, r.userIndex3);
    ImGui::Text("Hit mesh userPointer: %p", r.userPointer);
    ImGui::Text("Triangle index: %i", r.triangleIndex);
    // The cast relies on a rule for the whole physics world: a hit object's user pointer is either
    // null or a SurfaceInfo. Anything else stored there would be read as one.
    if (r.userPointer) {
      const auto* surface = static_cast<const SurfaceInfo*>(r.userPointer);
      ImGui::Text("%s, grip: %f", surface->name.c_str(), static_cast<double>(surface->gripMult));
    } else {
      ImGui::TextUnformatted("Surface pointer is nullptr");
    }
  }
  ImGui::DragFloat3("Cam local rot", &cameraRig.cameraLocalRotation.x, 1.0f, 0.0f, 0.0f, "%.3f");
}

void DrawInputsSection() {
  if (!ImGui::CollapsingHeader("Inputs")) return;
  ImGui::TextUnformatted("Joystick axes");
  std::vector<float>& axes = gEngine.input.joystickAxes;
  // The smallest of three limits: the reported axis count, the values really stored, and 16. With
  // 6 axes reported and 8 values stored, 6 sliders appear and the index stays inside the vector.
  const int count = std::min({gEngine.input.joystickAxisCount, static_cast<int>(axes.size()), 16});
  for (int i = 0; i < count; ++i) {
    const std::string label = std::to_string(i);
    ImGui::SliderFloat(label.c_str(), &axes[static_cast<size_t>(i)], -1.0f, 1.0f, "%.3f");
  }
  const ParamFile& bindings = guiState.files.bindings;
  if (ImGui::Button("Save bindings")) SaveParamSetFile(bindings, "bindings");
  // The load runs only on a click, and the set is printed only after a load that succeeded.
  if (ImGui::Button("Load bindings") && LoadParamSetFile(bindings, "bindings")) {
    spdlog::info("Loaded bindings:");
    bindings.set->Print();
  }
}

void DrawCarParametersSection() {
  PhysicsCar& pcar = game.pcar;
  if (ImGui::CollapsingHeader("Car Parameters")) {
    ImGui::TextUnformatted("Main Mults");
    // Equal limits of 0 and 0 mean no limits to ImGui, so these values may go negative. The fields
    // given 0 to FLT_MAX with kClamp are held at zero or above.
    ImGui::DragFloat("Accel", &pcar.accelMult, 10.0f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat("Brake", &pcar.brakeMult, 0.1f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat("Steer", &pcar.steerMult, 10.0f, 0.0f, 0.0f, "%.3f");
    ImGui::TextUnformatted("Geometry");
    WheelMountDrag("Wheelbase", &pcar.wheelBase, 0.0f, FLT_MAX, kClamp);
    WheelMountDrag("Wheeltrack", &pcar.wheelTrack, 0.0f, FLT_MAX, kClamp);
    WheelMountDrag("Raycast Origin Height", &pcar.raycastOriginHeight, 0.0f, 0.0f, 0);
    ImGui::DragFloat("Raycast Distance", &pcar.suspensionTravel, 0.01f, 0.0f, FLT_MAX, "%.3f", kClamp);
    ImGui::DragFloat("Ride Height", &pcar.rideHeight, 0.01f, 0.0f, FLT_MAX, "%.3f", kClamp);
    ImGui::DragFloat("Wheel Max Height", &pcar.wheelMaxHeight, 0.01f, 0.0f, 0.0f, "%.3f");
    ImGui::TextUnformatted("Suspension");
    // The bound is worked out anew in each frame from the mass and the current damping. The next
    // line does the same with the spring as this one left it, so each value limits the other.
    SuspensionDrag("Spring", &pcar.springMult, 10.0f, MaximumStableSpringMult(pcar.mass, pcar.dampMult));
    SuspensionDrag("Damp", &pcar.dampMult, 10.0f, MaximumStableDampMult(pcar.mass, pcar.springMult));
    ImGui::DragFloat("Rollbar", &pcar.rollbarStiffness, 0.1f, 0.0f, FLT_MAX, "%.3f", kClamp);
    ImGui::TextUnformatted("Friction");
    ImGui::DragFloat("Long Grip", &car.longGripMult, 0.01f, 0.0f, FLT_MAX, "%.3f", kClamp);
    ImGui::DragFloat("Side Grip", &pcar.sideGripMult, 0.01f, 0.0f, FLT_MAX, "%.3f", kClamp);
    ImGui::DragFloat("Early Traction", &pcar.earlyTraction, 10.0f, 0.0f, FLT_MAX, "%.3f", kClamp);
    ImGui::DragFloat("Force Offset", &pcar.forcePointOffset, 0.1f, 0.0f, 0.0f, "%.3f");
    ImGui::TextUnformatted("Drivetrain");
    // Decoupled wins over the clutch position. Otherwise a clutchInput of 1 reads "Fully Coupled"
    // and 0.4 reads "coupled".
    const char* coupling = car.IsDecoupled() ? "Decoupled" : car.clutchInput >= 1.0f ? "Fully Coupled" : "coupled";
    ImGui::Text("Coupling: %s", coupling);
    ImGui::Text("Neutral %s", car.IsNeutral() ? "Neutral" : "in gear");
    ImGui::Checkbox("Auto Shifting", &car.autoShifting);
    ImGui::TextUnformatted("Drive");
    // These divide the drivetrain's impulses: never below the minimum, typed or dragged.
    ImGui::DragFloat("Drive impulse", &car.driveImpulseMult, 0.1f, 0.001f, FLT_MAX, "%.3f", kClamp);
    ImGui::DragFloat("Drive inertia", &car.driveInertia, 0.1f, 0.001f, FLT_MAX, "%.3f", kClamp);
    ImGui::DragFloat("Drive friction", &car.driveFriction, 0.1f, 0.0f, 0.0f, "%.3f");
    ImGui::TextUnformatted("Engine");
    ImGui::DragFloat("Power Mult", &car.powerMult, 0.05f, 0.0f, 0.0f, "%.3f");
    ImGui::DragFloat("Engine inertia", &car.engineInertia, 0.01f, 0.001f, FLT_MAX, "%.3f", kClamp);
    if (ImGui::TreeNode("Torque table")) {
      DrawTorqueTable(guiState.files.car.path);
      ImGui::TreePop();
    }
    ImGui::TextUnformatted("Aero");
    ImGui::DragFloat("Air Drag", &pcar.airDragMult, 0.05f, 0.0f, 0.0f, "%.3f");
    ImGui::TextUnformatted("Audio:");
    ImGui::SliderFloat("Transmission Pitch Mult", &game.transmissionPitchMult, 0.0f, 10.0f, "%.3f");
    ImGui::SliderFloat("Engine Pitch Mult", &game.enginePitchMult, 0.0f, 10.0f, "%.3f");
  }
  ImGui::Separator();
}

// The car's pose is read afresh into local copies in each frame, so dragging the first two widgets
// does not move the car. The button copies that pose into the start pose, while the last widget
// edits the start position directly.
void DrawStartPositionSection() {
  if (!ImGui::CollapsingHeader("Start Position")) return;
  glm::vec3 position = game.pcar.GetPosition();
  glm::vec3 angles(0.0f);
  // Without a physics body there is no rotation to read, and the angles stay zero.
  if (game.pcar.body.body) {
    const btQuaternion q = game.pcar.body.GetTransform().getRotation();
    // The glm constructor takes w first. The resulting angles are in radians.
    angles = glm::eulerAngles(glm::quat(q.w(), q.x(), q.y(), q.z()));
  }
  ImGui::DragFloat3("car position", &position.x, 1.0f, 0.0f, 0.0f, "%.3f");
  ImGui::DragFloat3("car euler angles", &angles.x, 1.0f, 0.0f, 0.0f, "%.3f");
  // Position and rotation are stored together or not at all, so a refused position keeps the old
  // rotation too.
  if (ImGui::Button("Set start position") && AcceptStartPosition(position)) {
    game.startPosition = position;
    game.startRotation = angles;
  }
  // The drag works on a copy, so a refused value never reaches game.startPosition, and the next
  // frame shows the last accepted one again.
  glm::vec3 start = game.startPosition;
  const bool edited = ImGui::DragFloat3("start position", &start.x, 1.0f, 0.0f, 0.0f, "%.3f");
  // One message per edit, however many frames a drag stays outside.
  static bool saidThisEdit = false;
  // IsItemActivated asks about the last item drawn, so this has to follow the drag directly. A new
  // grab clears the flag, the first refusal sets it, and later refusals in the same drag stay
  // silent.
  if (ImGui::IsItemActivated()) saidThisEdit = false;
  if (edited) {
    if (AcceptStartPosition(start, !saidThisEdit))
      game.startPosition = start;
    else
      saidThisEdit = true;
  }
}

// The widgets double as readouts and controls: those bound to car or pcar fields write into them
// when dragged, while speed, upshift, ratio and desired speed go through local copies and cannot
// be changed here.
void DrawCarOutputsSection() {
  if (!ImGui::CollapsingHeader("Car Outputs")) return;
  PhysicsCar& pcar = game.pcar;
  ImGui::TextUnformatted("Input:");
  ImGui::SliderFloat("car.throttleInput", &car.throttleInput, 0.0f, 1.0f, "%.3f");
  ImGui::SliderFloat("car.brakeInput", &car.brakeInput, 0.0f, 1.0f, "%.3f");
  ImGui::SliderFloat("car.steerInput", &car.steerInput, -1.0f, 1.0f, "%.3f");
  ImGui::SliderFloat("car.clutchInput", &car.clutchInput, 0.0f, 1.0f, "%.3f");
  float actualSpeed = car.forwardVelocity;
  ImGui::SliderFloat("gui_actualSpeed", &actualSpeed, -10.0f, 10.0f, "%.3f");
  ImGui::TextUnformatted("Output:");
  ImGui::SliderFloat("pcar.accelInput", &pcar.accelInput, -10.0f, 10.0f, "%.3f");
  ImGui::SliderFloat("car.debug_throttleTorque", &car.debug_throttleTorque, -1.0f, 1.0f, "%.3f");
  ImGui::SliderFloat("pcar.turnRate", &pcar.turnRate, -3.0f, 3.0f, "%.3f");
  ImGui::DragFloat("pcar.forwardVelocity", &pcar.forwardVelocity, 0.01f, 0.0f, 0.0f, "%.3f");
  ImGui::TextUnformatted("Drivetrain:");
  float upshift = car.GetSpeedRpmFraction();
  ImGui::DragFloat("upshift", &upshift, 0.01f, 0.0f, 0.0f, "%.3f");
  ImGui::SliderFloat("Engine velo", &car.engineSpeed, 0.0f, 1.0f, "%.3f");
  ImGui::SliderFloat("Driveshaft velo", &car.driveshaftSpeed, 0.0f, 1.0f, "%.3f");
  ImGui::SliderFloat("slip ratio", &car.slipRatio, -1.0f, 1.0f, "%.3f");
  ImGui::DragFloat("car.driveRoadImpulse", &car.driveRoadImpulse, 0.01f, 0.0f, 0.0f, "%.3f");
  // The gear indexes the ratio table: a typed value is clamped too.
  ImGui::SliderInt("Gear", &car.gear, 0, CarController::kTopGear, "%d", kClamp);
  ImGui::Text("Ratio: %f", static_cast<double>(car.overallRatio));
  float ratio = car.overallRatio;
  ImGui::SliderFloat("Ratio", &ratio, car.gearRatios[0], car.gearRatios[CarController::kTopGear], "%.3f");
  float desired = car.desiredSpeed;
  ImGui::DragFloat("debug_desiredSpeed", &desired, 0.01f, 0.0f, 0.0f, "%.3f");
  ImGui::SliderFloat("trans-engine diff", &car.transEngineDiff, -0.02f, 0.02f, "%.3f");

  const TelemetryPlots& t = car.telemetry;
  // Holds pointers to the live histories, so no samples are copied; a further plot needs only one
  // more row.
  const struct {
    const char* label;
    const PlotHistory* history;
  } plots[] = {
      {"accel", &t.forwardVelocity},       {"slipRatio", &t.slipRatio},         {"feedback", &t.tireForce},
      {"drive-road impulse", &t.driveRoadImpulse}, {"Desired speed", &t.desiredSpeed},
      {"Max turn rate", &t.turnRateError},
      {"Noise Plot", &cameraRig.noisePlot},
  };
  for (const auto& p : plots)
    PlotSamples(p.label, p.history->values.data(), static_cast<int>(p.history->values.size()), 80.0f);
}

void DrawTireOutputsSection() {
  if (!ImGui::CollapsingHeader("Tire Outputs")) return;
  // The names follow the index order of pcar.wheels: axle 1 with side 0 gives index 2, "RL". The
  // two orders have to stay the same.
  static const char* const kNames[4] = {"FL", "FR", "RL", "RR"};
  for (int axle = 0; axle < 2; ++axle) {
    ImGui::Columns(2, nullptr, true);
    for (int side = 0; side < 2; ++side) {
      const int w = axle * 2 + side;
      if (side == 1) ImGui::NextColumn();
      ImGui::TextUnformatted(kNames[w]);
      // A wheel without a hit surface shows just its name.
      if (const SurfaceInfo* surface = game.pcar.wheels[w].hitSurface) surface->DrawDebug();
    }
    // Back to one column, or the next axle and the sections below would continue in this layout.
    ImGui::Columns(1);
  }
}

void DrawDriveWindow() {
  // The window's close button clears showDriveWindow. The flag is not tested here, so it is up to
  // the caller to stop calling.
  if (ImGui::Begin("Drive", &game.showDriveWindow)) {
    DrawDriveWindowHead();
    DrawInputsSection();
    DrawCarParametersSection();
    ImGui::Separator();
    DrawStartPositionSection();
    DrawCarOutputsSection();
    DrawTireOutputsSection();
    DrawSurfacesSection();
    ImGui::Separator();
    DrawRenderingSection();
    DrawParticlesSection();
    DrawShadowBlobSection();
    DrawCameraSection();
    DrawTimingSection();
  }
  // ImGui wants End for each Begin, even when Begin returned false for a collapsed window.
  ImGui::End();
}
