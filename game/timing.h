#pragma once

#include <string>

#include <glm/glm.hpp>

#include "physics.h"

// A movable prop and the world transform it had when the track was loaded.
struct MovingObject {
  RigidBody body;
  glm::vec4 basis[3]{glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, 1, 0)};
  glm::vec4 origin{0.0f};
};

// The split-time display shown at each checkpoint.
struct TimingOverlay {
  float shownAt = -10000.0f;
  float holdTime = 5.0f;
  float fadeInTime = 0.1f;
  float fadeOutTime = 3.0f;
  float split = 0.0f;
  float total = 0.0f;
  float splitDelta = 0.0f;
  float totalDelta = 0.0f;
  glm::vec2 position{10.0f, 50.0f};
  bool hasNoBest = false;

  void Draw();
};

// What the stage rules keep besides the game state.
struct TimingRules {
  std::string recordPath = "record.ini";
  // The run got the slew-mode penalty: it is never a best time.
  bool slewInvalidated = false;
  // The car stands where a replay left it, not where a restart put it: no run
  // from here is a best time until the car is reset to the start.
  bool poseFromReplay = false;
  // This run's clock started with the car away from the stage's own start
  // (game.trackStartPosition): mid-stage, or at a moved start.
  bool startedAwayFromStart = false;
  // The last finished run may become the best (its splits are then kept).
  bool lastRunCounts = false;
};
extern TimingRules timingRules;

// How far (horizontally) the car may stand from the stage's own start when
// its clock starts and the run still counts: the car is put at the start and
// only settles on its springs or creeps against the held brakes.
constexpr float kStageStartTolerance = 1.0f;

// At least two checkpoints; fewer is free roam.
bool StageIsTimed();
void StartTiming();
void ValidateCheckpoint(int n);
void ResetTiming();
// The car at rest at the start pose, then ResetTiming.
void ResetCarToStart();
void RestartStage();
// RestartStage with nothing of what was driven before carrying on: the car's
// and the drivetrain's motion state, the pedal and steering ramps and the
// physics world's contacts and step clock start afresh, so the same inputs
// from here give the same drive bit for bit. Benchmarks and tests that
// compare drives start them with it.
void RestartStageAfresh();
void SetSlewMode(bool on);
// Start-up: the best time and splits of this map from the record file.
void LoadRecords();
// Writes this map's best into the record file; false when it is not safe.
bool SaveRecords();
// The record key of a stage: the map set file's name for the shipped stage
// (the section its records have always had), else that name, ":" and the
// stage model's path, so that every stage keeps its own record.
std::string RecordMapKey(const std::string& mapSetPath, const std::string& stageModelPath);
// The record file's section for a map key: characters that would end the
// header or the line, or make it a comment, become "_".
std::string RecordSectionName(const std::string& mapKey);
