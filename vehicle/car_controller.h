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
class CarController {
public:
  static constexpr int kGearCount = 8;
  static constexpr int kReverse = 0;
  static constexpr int kNeutral = 1;
  static constexpr int kFirst = 2;
  static constexpr int kTopGear = 7;

  float throttleInput = 0.0f;
  float brakeInput = 0.0f;
  float clutchInput = 0.0f;
  float steerInput = 0.0f;
  float engineInertia = 0.1f;
  float engineFriction = 0.03f;
  float engineSpeed = 0.0f;
  float coupling = 0.0f;
  float driveInertia = 5.0f;
  float driveFriction = 0.1f;
  float driveshaftSpeed = 0.0f;
  float feedback = 0.0f;
  float couplingMult = 1.0f;
  float powerMult = 0.3f;
  std::array<float, 20> engine_torque{};
  std::string torqueKeyPrefix = "engine_torque_";
  std::array<float, kGearCount> gearRatios = {-2.142857f, 0.0f,       1.8f,  1.2631578f,
                                              1.0476191f, 0.7826087f, 0.64f, 0.5833333f};
  float gearFinalRatio = 4.4444447f;
  int gear = 1;
  float overallRatio = 0.0f;
  bool autoShifting = true;
  float shiftTimer = 0.0f;
  float tire_b = 10.0f;
  float tire_c = 1.9f;
  float tire_d = 1.0f;
  float tire_e = 0.97f;
  std::array<float, 4> activeTireParams = {10.0f, 1.9f, 1.0f, 0.97f};
  float longGripMult = 1.0f;
  float driveImpulseMult = 1.0f;
  float driveRoadImpulse = 0.0f;
  float speedScale = 0.0f;
  float slipRatio = 0.0f;
  float transEngineDiff = 0.0f;
  float debug_throttleTorque = 0.0f;
  float desiredSpeed = 0.0f;
  float forwardVelocity = 0.0f;
  float forwardSpeed = 0.0f;
  float bodySpeed = 0.0f;
  float slipLimit = 3.0f;
  float collisionFriction = 0.5f;
  bool headlightsOn = false;
  float lightsIntensity = 1.0f;
  glm::vec3 frontLightsPosition{0.0f, 0.4f, 1.2f};
  glm::vec3 rearLightsPosition{0.0f, 0.5f, -1.6f};
  TelemetryPlots telemetry;
  int subStepCounter = 0;

  // What the controller reads of the game; set by the game, safe when unset.
  PhysicsCar* pcar = nullptr;
  // The tire load factor; 1 when unset.
  const float* Fz = nullptr;
  // True while a replay with frames plays back; no replay when unset.
  std::function<bool()> isReplayPlaying;
  // Plays the up- or down-shift clip as a 3D voice at a position with a
  // velocity (already negated for the audio layer); nothing when unset.
  std::function<void(bool upshift, const glm::vec3& position, const glm::vec3& velocity)> playShiftClip;

  // One physics sub-step: four drivetrain steps.
  void Update(float dt);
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
