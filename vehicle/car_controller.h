#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class PhysicsCar;

// A rolling history of 256 samples for the GUI's line plots.
struct PlotHistory {
  static constexpr int kSize = 256;
  std::vector<float> values = std::vector<float>(kSize, 0.0f);
  int index = 0;

  // Writes at the next index while it fits, else drops the oldest sample.
  void Push(float value);
};

struct TelemetryPlots {
  PlotHistory forwardVelocity;
  PlotHistory slipRatio;
  PlotHistory tireForce;
  PlotHistory driveRoadImpulse;
  PlotHistory desiredSpeed;
  PlotHistory turnRateError;
};

// The sample of a table of `count` values spread evenly over t in [0, 1].
float SampleCurve(const float* values, int count, float t);

// The drivetrain and driver interface: engine and driveshaft speeds coupled by
// a clutch, a torque table, an eight-position gearbox with automatic shifting,
// and the longitudinal tire curve that gives the next sub-step's drive force.
// The in-class defaults are the bare built-in values; the shipped car's
// settings come from default_car.h.
class CarController {
public:
  static constexpr int kGearCount = 8;
  static constexpr int kReverse = 0;
  static constexpr int kNeutral = 1;
  static constexpr int kFirst = 2;
  static constexpr int kTopGear = 7;

  // Driver inputs (state, written per frame): throttle and brake 0..1, clutch
  // 1 engaged .. 0 open, steer -1..1.
  float throttleInput = 0.0f;
  float brakeInput = 0.0f;
  float clutchInput = 0.0f;
  float steerInput = 0.0f;
  float engineInertia = 0.1f;       // setting: engine inertia (drivetrain units)
  float engineFriction = 0.03f;     // setting: engine drag per unit engine speed
  float engineSpeed = 0.0f;         // state: fraction of 8500 rpm, 0.2 (idle)..1
  float coupling = 0.0f;            // state: the clutch's pull on the engine
  float driveInertia = 5.0f;        // setting: driveshaft inertia (drivetrain units)
  float driveFriction = 0.1f;       // setting: driveshaft drag per unit shaft speed
  float driveshaftSpeed = 0.0f;     // state: road speed as a fraction of speedScale, 0..1
  float feedback = 0.0f;            // state: the clutch's pull on the driveshaft
  float couplingMult = 1.0f;        // setting: clutch strength
  float powerMult = 0.3f;           // setting: scales the torque table
  std::array<float, 20> engine_torque{}; // setting: torque over engine speed 0..1
  std::string torqueKeyPrefix = "engine_torque_"; // setting: key prefix of the per-value torque save
  // setting: reverse, neutral, gears 1..6 (overall ratio = ratio x final)
  std::array<float, kGearCount> gearRatios = {-2.142857f, 0.0f,       1.8f,  1.2631578f,
                                              1.0476191f, 0.7826087f, 0.64f, 0.5833333f};
  float gearFinalRatio = 4.4444447f; // setting: final drive, multiplies every gear
  int gear = 1;                     // state: 0 reverse, 1 neutral, 2..7 gears 1..6
  float overallRatio = 0.0f;        // state: gearRatios[gear] x gearFinalRatio
  bool autoShifting = true;         // setting: automatic gearbox
  float shiftTimer = 0.0f;          // state: s since the last automatic shift
  // setting: longitudinal tire curve B, C, D, E over the slip ratio
  float tire_b = 10.0f;
  float tire_c = 1.9f;
  float tire_d = 1.0f;
  float tire_e = 0.97f;
  std::array<float, 4> activeTireParams = {10.0f, 1.9f, 1.0f, 0.97f}; // state: B, C x surface, D, E
  float longGripMult = 1.0f;        // setting: scales the longitudinal force
  float driveImpulseMult = 1.0f;    // setting: scales the road's load on the driveshaft
  float driveRoadImpulse = 0.0f;    // state: road load on the driveshaft for the next step
  float speedScale = 0.0f;          // state: road speed at driveshaft speed 1, m/s (ComputeGearing)
  float slipRatio = 0.0f;           // state: driven wheels' slip, -slipLimit..slipLimit
  float transEngineDiff = 0.0f;     // state: engineSpeed / overallRatio - driveshaftSpeed
  float debug_throttleTorque = 0.0f; // state: torque sample x powerMult x throttle
  float desiredSpeed = 0.0f;        // state: wheel rim speed the shaft asks for, m/s (signed)
  float forwardVelocity = 0.0f;     // state: car velocity along its Z, m/s
  float forwardSpeed = 0.0f;        // state: |forwardVelocity|, m/s
  float bodySpeed = 0.0f;           // state: |body velocity|, m/s
  float slipLimit = 3.0f;           // setting: bound of slipRatio
  float collisionFriction = 0.5f;   // setting: friction of the body's collider
  bool headlightsOn = false;        // state: headlights toggled by the driver
  float lightsIntensity = 1.0f;     // setting: headlight brightness, 0..
  glm::vec3 frontLightsPosition{0.0f, 0.4f, 1.2f}; // setting: body frame, m
  glm::vec3 rearLightsPosition{0.0f, 0.5f, -1.6f}; // setting: body frame, m
  TelemetryPlots telemetry;         // state: histories for the tuning plots
  int subStepCounter = 0;           // state: drivetrain steps since start

  // What the controller reads of the game; set by the game, safe when unset.
  PhysicsCar* pcar = nullptr;       // setting: the body it drives
  // The tire load factor; 1 when unset.
  const float* Fz = nullptr;
  // True while a replay with frames plays back; no replay when unset.
  std::function<bool()> isReplayPlaying;
  // Plays the up- or down-shift clip as a 3D voice at a position with a
  // velocity (already negated for the audio layer); nothing when unset.
  std::function<void(bool upshift, const glm::vec3& position, const glm::vec3& velocity)> playShiftClip;

  // One physics sub-step: four drivetrain steps.
  void Update(float dt);
  // The inputs and every drivetrain "state" value above back to those of a
  // controller just built (the headlights, the gearing's speedScale and the
  // tuning plots kept): nothing of an earlier drive carries on.
  void ForgetMotion();
  // The four drivetrain steps of Update with bodySpeed already set.
  void StepDrivetrain(float dt);
  void ShiftToGear(int g);
  void ComputeGearing();
  float GetSpeedRpmFraction() const;
  bool IsDecoupled() const { return overallRatio == 0.0f || clutchInput <= 0.0f; }
  bool IsNeutral() const { return overallRatio == 0.0f; }
  // gearRatios[gear] with the gear clamped into the table.
  float GearRatio() const;
  float LoadFactor() const { return Fz ? *Fz : 1.0f; }
  // The longitudinal tire curve at a slip ratio for the active parameters.
  float LongitudinalForce(float slip) const;
};
