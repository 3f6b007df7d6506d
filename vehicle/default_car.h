#pragma once

// The one tuning set and the dimensions of the default car. The shipped
// config.ini and the car model are generated from this header, and the driving
// tests build their car from it, so the player drives what the tests check.
//
// Body frame: +Y up, +Z forward; +X is the car's geometric left (right-handed).
// The body origin is the centre of mass; the hull collider is built around it.

#include <array>
#include <span>
#include <string_view>

namespace defaultcar {

// --- Section "car": values bound to the [car] keys ---------------------------

// Fixed: the slope hold of the tire impulse (gravity x 3 x brake per sub-step)
// balances gravity only for 3 / dt = 1200 kg at the 0.0025 s sub-step.
inline constexpr float mass = 1200.0f;
inline constexpr float collisionFriction = 0.5f;
// Drive force limit in newtons (the longitudinal tire force is at most 1):
// 1.2 g on tarmac; locked wheels keep ~0.85 of it, so full braking is ~10 m/s^2.
inline constexpr float accelMult = 14400.0f;
inline constexpr float brakeMult = 20.0f;
// Yaw-rate controller gain (N m per rad/s); the body's yaw inertia is ~1570.
inline constexpr float steerMult = 9600.0f;
inline constexpr float steerDragMult = 4.0f;
// Peak engine torque (the table peaks at 1): drag-limited top speed ~185 km/h,
// a little under the top gear's redline, approached over half a minute.
inline constexpr float powerMult = 0.656f;
inline constexpr float couplingMult = 1.0f;
// Engine drag per unit engine speed: engine braking in gear (~1.2 m/s^2 at
// 100 km/h on tarmac, three times the air drag); full throttle nets torque - 0.2 e.
inline constexpr float engineFriction = 0.2f;
// The road's load on the driveshaft per unit tire force. The drivetrain sees
// the car as mass x driveImpulseMult / (accelMult x ratio) of shaft inertia:
// 10 makes the car's mass, not the shaft, what the engine accelerates, so
// acceleration falls gear by gear with the ratio.
inline constexpr float driveImpulseMult = 10.0f;
// Shaft drag: the rolling resistance when coasting in neutral (~0.05 m/s^2).
inline constexpr float driveFriction = 0.1f;
// Tire impulses act a little below the centre of mass: mild, stable roll.
inline constexpr float forcePointOffset = 0.35f;
// A light shaft: its own inertia is a small share of the car's (see
// driveImpulseMult), so it neither caps acceleration and braking (the shaft
// step is at most 1 / driveInertia per second) nor feeds the car as a flywheel
// when coasting. The brake locks the wheels within a few tenths of a second.
inline constexpr float driveInertia = 1.0f;
inline constexpr float engineInertia = 0.1f;
// Torque curve over engine speed 0..1 (1 = 8500 rpm), scaled by powerMult.
// Its peak is 1: the tuning window edits each point within 0..1.
inline constexpr std::array<float, 20> engineTorque = {
    0.5f,      0.5625f, 0.625f, 0.6875f,   0.75f,    0.8125f, 0.859375f, 0.90625f, 0.9375f,   0.96875f,
    0.984375f, 1.0f,    1.0f,   0.984375f, 0.96875f, 0.9375f, 0.921875f, 0.90625f, 0.890625f, 0.875f};
inline constexpr std::array<float, 8> gearRatios = {-2.142857f, 0.0f,       1.8f,  1.2631578f,
                                                    1.0476191f, 0.7826087f, 0.64f, 0.5833333f};
inline constexpr float gearFinalRatio = 4.4444447f;
// Per-wheel spring (N/m) and damper (N s/m): about 1.4 Hz heave, damping ratio ~0.45.
inline constexpr float springMult = 24000.0f;
inline constexpr float dampMult = 2400.0f;
inline constexpr float rollbarStiffness = 0.5f;
inline constexpr float wheelTrack = 1.6f;
inline constexpr float wheelBase = 2.5f;
inline constexpr float wheelRadius = 0.33f;
// Wheel mounts (ray origins) at the height of the centre of mass.
inline constexpr float raycastOriginHeight = 0.0f;
inline constexpr float wheelMaxHeight = -0.07f;
inline constexpr float suspensionTravel = 0.8f;
inline constexpr float rideHeight = 0.6f;
inline constexpr float airDragMult = 0.6132699f;
inline constexpr float transmissionPitchMult = 8.0f;
inline constexpr float enginePitchMult = 1.5f;
inline constexpr float longGripMult = 1.0f;
// Lateral limit 1.4 x 10000 x 0.94 N: 1.1 g on tarmac.
inline constexpr float sideGripMult = 0.94f;
// Longitudinal curve peaks near 9 % slip (x = slip x 100 x B ~ 1.8) and a
// locked wheel keeps ~0.85 of the peak on tarmac, more on loose ground.
inline constexpr float tire_b = 0.2f;
inline constexpr float tire_c = 1.9f;
inline constexpr float tire_d = 1.0f;
inline constexpr float tire_e = 0.97f;
inline constexpr float tire_side_b = 1.3f;
inline constexpr float tire_side_c = 1.1f;
inline constexpr float tire_side_d = 1.4f;
inline constexpr float tire_side_e = -16.53f;
// Over the bonnet, short of its front edge: the bonnet falls away below the
// view, so the road ahead fills the picture and no face of the car is seen
// from inside.
inline constexpr std::array<float, 3> onboardCameraPosition = {0.0f, 0.6f, 1.6f};
inline constexpr std::array<float, 3> orbitCameraLookAtOffset = {0.0f, 0.5f, 0.0f};
inline constexpr float lightsIntensity = 1.0f;
inline constexpr std::array<float, 3> frontLightsPosition = {0.0f, 0.1f, 2.0f};
inline constexpr std::array<float, 3> rearLightsPosition = {0.0f, 0.25f, -2.0f};
inline constexpr float wheelMotionBlurSteps = 1.0f;
inline constexpr std::array<float, 8> wheelMotionBlurThresholds = {12, 35, 80, 160, 200, 300, 400, 500};

// --- Geometry of the car model (body space, metres) --------------------------

// Rest length of the suspension along the ray: rideHeight - m g / (4 springMult).
inline constexpr float gravity = 9.81f;
inline constexpr float restSuspensionLength = rideHeight - mass * gravity / (4.0f * springMult);

// Collider hull: a box around the centre of mass, narrower than the wheel track
// so that the wheel rays (at x = +-wheelTrack / 2) never touch it.
inline constexpr std::array<float, 3> hullMin = {-0.7f, -0.25f, -1.8f};
inline constexpr std::array<float, 3> hullMax = {0.7f, 0.75f, 1.8f};

// The hull's eight corners: the collider is their convex hull.
constexpr std::array<std::array<float, 3>, 8> HullCorners() {
  std::array<std::array<float, 3>, 8> corners{};
  for (int i = 0; i < 8; ++i)
    corners[i] = {(i & 1) ? hullMax[0] : hullMin[0], (i & 2) ? hullMax[1] : hullMin[1],
                  (i & 4) ? hullMax[2] : hullMin[2]};
  return corners;
}

// Visible body shell (a box the model generator shapes), and the wheel's width.
inline constexpr std::array<float, 3> bodyMin = {-0.85f, -0.3f, -2.05f};
inline constexpr std::array<float, 3> bodyMax = {0.85f, 0.95f, 2.05f};
inline constexpr float wheelWidth = 0.22f;

// Wheel mounts FL, FR, RL, RR as the car places them.
inline constexpr std::array<std::array<float, 3>, 4> wheelMounts = {{
    {-wheelTrack / 2, raycastOriginHeight, wheelBase / 2},
    {wheelTrack / 2, raycastOriginHeight, wheelBase / 2},
    {-wheelTrack / 2, raycastOriginHeight, -wheelBase / 2},
    {wheelTrack / 2, raycastOriginHeight, -wheelBase / 2},
}};
// Wheel centres at rest, below the mounts by the rest length minus the radius.
inline constexpr float wheelCentreDropAtRest = restSuspensionLength - wheelRadius;

// --- Surfaces of the shipped config.ini ("surface:" sections) --------------

// Values in the order of SurfaceInfo: gripMult (lateral and drive force),
// earlyTractionMult (no force reads it), steerMult (yaw control), friction
// (ground drag, N per m/s), three audio / particle weights, tireCMult (shape
// of the longitudinal curve: below about 0.54 x tire_c it no longer falls off
// past its peak, so a locked wheel on loose ground keeps most of its grip).
struct SurfaceEntry {
  std::string_view name;
  std::array<float, 8> values;
};
// gripMult scales the tire impulse but not the road's load on the driveshaft,
// so a surface's grip also scales the car's acceleration and top speed; it is
// set between the braking and the cornering grip of the ground: gravel 0.58
// (brakes in ~55 m, corners at ~0.65 g), snow 0.36 (~90 m, ~0.4 g). No ground
// drag (friction) on them: with the drive scaled by grip it would dominate.
inline constexpr auto surfaces = std::to_array<SurfaceEntry>({
    {"tarmac", {1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f}},
    {"gravel", {0.58f, 0.75f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.7f}},
    {"snow", {0.36f, 0.68f, 0.8f, 0.0f, 0.0f, 1.0f, 1.0f, 0.611f}},
    // A loose verge between gravel and grass that also drags the car.
    {"verge", {0.55f, 0.8f, 1.0f, 40.0f, 0.0f, 1.0f, 1.0f, 0.75f}},
});

// --- Iterable form for generators ---------------------------------------------

// One configuration key: a single value (float or int), or a list / vector
// written as "a, b, c".
struct Entry {
  std::string_view section;
  std::string_view key;
  std::span<const float> values;
};

namespace detail {
template <std::size_t N> constexpr std::span<const float> Values(const std::array<float, N>& a) {
  return {a.data(), N};
}
constexpr std::span<const float> Value(const float& v) {
  return {&v, 1};
}
} // namespace detail

// Every key of section "car" in registration order.
inline constexpr auto carEntries = std::to_array<Entry>({
    {"car", "mass", detail::Value(mass)},
    {"car", "collisionFriction", detail::Value(collisionFriction)},
    {"car", "accelMult", detail::Value(accelMult)},
    {"car", "brakeMult", detail::Value(brakeMult)},
    {"car", "steerMult", detail::Value(steerMult)},
    {"car", "steerDragMult", detail::Value(steerDragMult)},
    {"car", "powerMult", detail::Value(powerMult)},
    {"car", "couplingMult", detail::Value(couplingMult)},
    {"car", "engineFriction", detail::Value(engineFriction)},
    {"car", "driveImpulseMult", detail::Value(driveImpulseMult)},
    {"car", "driveFriction", detail::Value(driveFriction)},
    {"car", "forcePointOffset", detail::Value(forcePointOffset)},
    {"car", "driveInertia", detail::Value(driveInertia)},
    {"car", "engineInertia", detail::Value(engineInertia)},
    {"car", "engine_torque", detail::Values(engineTorque)},
    {"car", "gearRatios", detail::Values(gearRatios)},
    {"car", "gearFinalRatio", detail::Value(gearFinalRatio)},
    {"car", "springMult", detail::Value(springMult)},
    {"car", "dampMult", detail::Value(dampMult)},
    {"car", "rollbarStiffness", detail::Value(rollbarStiffness)},
    {"car", "wheelTrack", detail::Value(wheelTrack)},
    {"car", "wheelBase", detail::Value(wheelBase)},
    {"car", "wheelRadius", detail::Value(wheelRadius)},
    {"car", "raycastOriginHeight", detail::Value(raycastOriginHeight)},
    {"car", "wheelMaxHeight", detail::Value(wheelMaxHeight)},
    {"car", "suspensionTravel", detail::Value(suspensionTravel)},
    {"car", "rideHeight", detail::Value(rideHeight)},
    {"car", "airDragMult", detail::Value(airDragMult)},
    {"car", "transmissionPitchMult", detail::Value(transmissionPitchMult)},
    {"car", "enginePitchMult", detail::Value(enginePitchMult)},
    {"car", "longGripMult", detail::Value(longGripMult)},
    {"car", "sideGripMult", detail::Value(sideGripMult)},
    {"car", "tire_b", detail::Value(tire_b)},
    {"car", "tire_c", detail::Value(tire_c)},
    {"car", "tire_d", detail::Value(tire_d)},
    {"car", "tire_e", detail::Value(tire_e)},
    {"car", "tire_side_b", detail::Value(tire_side_b)},
    {"car", "tire_side_c", detail::Value(tire_side_c)},
    {"car", "tire_side_d", detail::Value(tire_side_d)},
    {"car", "tire_side_e", detail::Value(tire_side_e)},
    {"car", "onboardCameraPosition", detail::Values(onboardCameraPosition)},
    {"car", "orbitCameraLookAtOffset", detail::Values(orbitCameraLookAtOffset)},
    {"car", "lightsIntensity", detail::Value(lightsIntensity)},
    {"car", "frontLightsPosition", detail::Values(frontLightsPosition)},
    {"car", "rearLightsPosition", detail::Values(rearLightsPosition)},
    {"car", "wheelMotionBlurSteps", detail::Value(wheelMotionBlurSteps)},
    {"car", "wheelMotionBlurThresholds", detail::Values(wheelMotionBlurThresholds)},
});

} // namespace defaultcar

class PhysicsCar;
class CarController;
class Physics;
class btConvexHullShape;

// Sets every tuning field of the car and its drivetrain to the default car.
void ApplyDefaultCar(PhysicsCar& car, CarController& controller);

// The collider of the default car: the convex hull of the hull's corners.
btConvexHullShape* CreateDefaultHullShape(Physics& physics);
