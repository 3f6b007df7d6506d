#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "car_audio.h"
#include "car_controller.h"
#include "messages.h"
#include "param_registry.h"
#include "particle_settings.h"
#include "physics_car.h"
#include "random.h"
#include "replay.h"
#include "scene.h"
#include "timing.h"

class AudioClip;
class ParticleSystem;

enum CameraMode : uint8_t { Chase = 0, Helicopter = 1, Onboard = 2, Orbit = 3, Freelook = 4 };

// Everything of the game that outlives a frame. Fields bound to configuration
// keys are plain variables the parameter registries point at.
struct GameState {
  int32_t objectCapacity = 2048;
  bool maximized = false;
  uint8_t cameraMode = Chase;
  bool cursorLocked = false;
  float cursorHideDelay = 1.0f;
  float cursorIdleTimer = 1.0f;
  glm::vec2 lastMousePosition{0.0f};
  bool cursorOverride = false;
  glm::vec3 orbitCameraLookAtOffset{0.0f, 0.5f, 0.0f};
  float drivingFov = 56.0f;
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  alignas(16) PhysicsCar pcar;
  std::string carId = "vesk12";
  std::string carModelName = "vesk12";
  std::string carDisplayName = "vesk12";
  std::string wheelObjectSuffix = "wheel_tarmac";
  glm::vec3 onboardCameraPosition{0.4f, 0.7f, 0.1f};
  int32_t wheelMotionBlurSteps = 1;
  float wheelMotionBlurThresholds[8] = {12, 35, 80, 160, 200, 300, 400, 500};
  CarAudioClips carAudio;
  std::string mapKey;
  std::string mapIniPath = "maps/dorrow/dorrow.map.ini";
  std::string mapModelName = "dorrow.glb";
  bool startWithHeadlightsOn = false;
  glm::vec3 kickParticlesColor{1.0f};
  glm::vec3 trailParticlesColor{1.0f};
  bool doCollisionParticles = false;
  float softCollisionStiffness = 300000.0f;
  float softCollisionDamping = 5000.0f;
  bool overrideStartPosition = false;
  glm::vec3 startPosition{0.0f, 10.0f, 0.0f};
  glm::vec3 startRotation{0.0f};
  // The track's own start marker (or, without one, the start pose set up
  // before the track was read): where a car goes back to when the start pose
  // above lies outside the stage, and the only start a run counts for the
  // record from. "Set start position" and the override never move it.
  glm::vec3 trackStartPosition{0.0f, 10.0f, 0.0f};
  glm::vec3 trackStartRotation{0.0f};
  // Height of the stage's lowest static ground, m: a car body far below it
  // has fallen off the stage. No floor until a track sets it.
  float stageFloor = -std::numeric_limits<float>::infinity();
  bool showHUD = true;
  bool showGUI = false;
  bool showTireWindow = true;
  bool showDriveWindow = true;
  bool showEngineWindow = true;
  bool showImGuiDemo = false;
  SceneUniforms sceneUniforms;
  float blobScale = 10.0f;
  float blobFadeSize = 6.0f;
  float blobFadeHeight = 0.2f;
  float blobFadeCenterHeight = -0.89f;
  glm::vec4 shadowColor{0.1f, 0.1f, 0.1f, 1.0f};
  bool emitParticles = true;
  ParticleSystem* particleSystem = nullptr;
  ParticleSettings particles;
  float masterVolume = 0.5f;
  float musicWhileDrivingVolume = 0.0f;
  float transmissionPitchMult = 8.0f;
  float enginePitchMult = 1.5f;
  std::vector<AudioClip*> hitClips;
  float lastHitTime = 0.0f;
  AudioClip* checkpointClip = nullptr;
  AudioClip* countdownClip = nullptr;
  AudioClip* goClip = nullptr;
  AudioClip* finishClip = nullptr;
  int32_t lastCountdownNumber = 0;
  float Fz = 1.0f;
  bool intro = true;
  bool timingRunning = false;
  bool slewMode = false;
  bool paused = false;
  float timeScale = 1.0f;
  int32_t nextCheckpoint = 0;
  int32_t checkpointCount = 0;
  float stageTime = 3.0f;
  float finishedAt = 0.0f;
  float bestTime = 0.0f;
  float lastTime = 0.0f;
  std::vector<float> bestSplits;
  std::vector<float> splits;
  glm::vec3 introCameraPosition{158.4f, -3.0f, 29.0f};
  glm::vec3 introCameraLookAtPoint{140.0f, -0.4f, 35.0f};
  float introCameraFoV = 56.0f;
  float introCameraSwayAmount = 1.0f;
  ReplayRecorder replay;
  bool autoRecordReplay = true;
  int32_t replayDialogMode = 0; // 1 load, 0 save
  bool debugLinesF1 = false;
  bool debugLinesF2 = false;
  bool debugRaycastF3 = false;
  MessageLog messages;
  bool outputKeyEvents = false;
  float keyboardSteerAttack = 5.0f;
  float keyboardSteerRelease = 10.0f;
  ParamRegistry configParams;
  ParamRegistry carParams;
  ParamRegistry mapParams;
  ParamRegistry startParams;
  TimingOverlay timingOverlay;
  std::vector<MovingObject> movingObjects;
  Pcg32Random rng;

  GameState() { messages.entries.reserve(MessageLog::kCapacity); }
  GameState(const GameState&) = delete;
  GameState& operator=(const GameState&) = delete;
};

// A named value any code may watch for one frame in the "Quick Debug" window.
struct QuickDebugValue {
  enum Type : int32_t { Float = 0, Int = 1, Vec3 = 2, Vec4 = 3 };
  std::string name;
  int32_t type = Float;
  glm::vec4 value{0.0f};
};

// Defined after gEngine in globals.cpp, so they are built after it and
// destroyed before it.
extern std::vector<QuickDebugValue> quickDebugValues;
extern GameState game;
extern CarController car;
