#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

class AudioClip;
class AudioEngine;
class AssetManager;
class CarController;
class PhysicsCar;
struct GameState;

// The car's engine and gearbox clips: names from the configuration, then the
// clips they resolve to (null until resolved).
struct CarAudioClips {
  std::string engineOnHiClip = "engine_hi";
  std::string transmissionClip = "transmission_clean";
  std::string turboClip = "turbine";
  std::string gearUpshiftClip = "gear_squeak";
  std::string gearDownshiftClip = "shift";
  AudioClip* engineOnHi = nullptr;
  AudioClip* transmission = nullptr;
  AudioClip* turbo = nullptr;
  AudioClip* gearUpshift = nullptr;
  AudioClip* gearDownshift = nullptr;

  // Looks the five names up; a missing name gives the placeholder clip.
  void Resolve(AssetManager& assets);
};

// One looping (or one-shot) voice of a clip with its own volume, pitch and,
// for a positive minDistance, a place in 3D.
struct SoundEmitter {
  AudioEngine* soloud = nullptr;
  AudioClip* clip = nullptr;
  unsigned voice = 0; // 0 or stale when not playing
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float volume = 1.0f;
  float speed = 1.0f;
  float minDistance = 1.0f; // <= 0: a plain 2D voice
  bool looping = false;

  SoundEmitter(AudioEngine* soloud, AudioClip* clip);

  // Back to the start of the clip (or started when not playing), then Update.
  void Restart();
  // Pushes looping, volume, speed and the 3D parameters to a playing voice.
  void Update();
};

// Appends a looping emitter of the clip on the engine's player. Reserve the
// vector first: the pointer stays valid only while it does not grow.
SoundEmitter* AddSoundEmitter(std::vector<SoundEmitter>& emitters, AudioClip* clip, float minDistance);

// A 2D one-shot at the clip's own volume; nothing for a null clip.
void PlaySound(AudioClip* clip);

// What the mix reads of the car and the settings in one frame.
struct CarAudioInput {
  float dt = 0.0f; // time-scaled frame time
  float throttle = 0.0f;
  float clutch = 0.0f;
  float engineSpeed = 0.0f; // fraction of the redline
  float driveshaftSpeed = 0.0f;
  float slipRatio = 0.0f;
  float overallRatio = 0.0f;
  float transEngineDiff = 0.0f;
  float desiredSpeed = 0.0f;
  float forwardSpeed = 0.0f; // magnitude
  int contactCount = 0;
  float sideVelocity = 0.0f;
  float gravelAudioMult = 0.0f;
  float tarmacAudioMult = 0.0f;
  float transmissionPitchMult = 8.0f;
  float enginePitchMult = 1.5f;
};

// Volumes and speeds of the five car voices. slipRatio and skid are kept for
// the particles.
struct CarAudioMix {
  float active = 0.0f;
  float slipRatio = 0.0f;
  float skid = 0.0f;
  float gravelVolume = 0.0f;
  float tarmacVolume = 0.0f;
  float transmissionVolume = 0.0f;
  float transmissionSpeed = 0.0f;
  float engineVolume = 0.0f;
  float engineSpeed = 0.0f;
  float turboVolume = 0.0f;
  float turboSpeed = 0.0f;
};

// Pure: the mix of one frame. Volumes never go below 0.
CarAudioMix ComputeCarAudioMix(const CarAudioInput& in);
CarAudioInput GatherCarAudioInput(const CarController& controller, const PhysicsCar& pcar, const GameState& state,
                                  float dt);

// The game's voices: five car emitters in the vector, the music apart.
struct CarSounds {
  std::vector<SoundEmitter> emitters;
  SoundEmitter* gravelSkid = nullptr;
  SoundEmitter* tarmacSkid = nullptr;
  SoundEmitter* transmission = nullptr;
  SoundEmitter* engine = nullptr;
  SoundEmitter* turbo = nullptr;
  SoundEmitter music{nullptr, nullptr};
  // The last frame's mix (zero in intro frames, where no mix runs).
  CarAudioMix lastMix;
  // Listener history: a jump (mode switch, intro, a pose jump of the car)
  // starts it afresh, and the listener then rides with the car while the
  // camera catches up with it.
  bool listenerHistoryValid = false;
  bool listenerCatchingUp = false;
  float catchUpTime = 0.0f; // real seconds since the jump
  int lastCameraMode = -1;
  bool lastIntro = true;
};
extern CarSounds carSounds;

// Start-up, after the resources: global volume, clips, cue clips, hit clips,
// the five emitters and the music, which starts at once.
void InitCarAudio(AssetManager& assets, AudioEngine& audio);
// Drive start: every car voice restarts; the music goes on at
// musicWhileDrivingVolume or stops.
void StartCarAudio();
// Driving frames (not the intro), before the physics step.
void MixCarAudio(float dt);
// The same for a given car (the game's: `car` and the game's PhysicsCar).
void MixCarAudio(const CarController& controller, const PhysicsCar& pcar, float dt);
// Every frame after the mix (intro frames too): a paused game has time scale 0.
void ApplyPauseTimeScale();
// Every frame after the cameras; realDt is the engine's unscaled frame time.
void UpdateListener(float realDt);
// After a cut or a pose jump of the car: the next listener update takes the
// camera where it is, and until the camera moves no faster than the car (it
// flies after the car for a moment) the listener moves with the car, so the
// flight gives no Doppler sweep.
void ResetListenerHistory();

// The controller's shift voice: 3D at a position with a velocity, paused while
// its distances and model are set, then unpaused.
void PlayShiftClip(bool upshift, const glm::vec3& position, const glm::vec3& velocity);
// Points the controller's shift-clip hook at PlayShiftClip.
void WireShiftClipHook(CarController& controller);
