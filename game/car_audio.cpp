/*
 * Turns the state of the drivetrain and tyres into volumes and pitches for looping 3D voices, and
 * moves the listener with the camera. Plain numbers are copied out of the controller, the physics
 * car and the settings, mapped to a mix without touching any state, written into the emitters and
 * pushed from there to the player. Emitters, music and listener history share the global
 * carSounds. InitCarAudio has to run first, because it creates the emitters the mix writes
 * through; the listener update comes after the cameras, since it measures how far the camera
 * moved.
 */
#include "car_audio.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "asset_manager.h"
#include "audio_engine.h"
#include "car_controller.h"
#include "car_rendering.h"
#include "engine.h"
#include "game_object.h"
#include "game_state.h"
#include "physics_car.h"

CarSounds carSounds;

namespace {

constexpr float kMaxDistance = 1000000.0f;
// The game runs when the drive starts (the mix silences a paused frame).
constexpr float kDriveStartDt = 1.0f / 60.0f;
// A listener faster than this moved by a cut, not by flying.
constexpr float kMaxListenerSpeed = 1000.0f;
// After a jump the camera has caught up once it moves no faster than the car
// plus this (m/s): a following camera swings around the car a little.
constexpr float kCatchUpSpeedMargin = 5.0f;
// A camera that never slows down (freelook flown on) is heard again after this (s).
constexpr float kMaxCatchUpTime = 2.0f;

// Infinity and NaN become 0, as negative values do. The player reads a negative volume as "use the
// clip's own" (PlaySound relies on that), so a stray -0.1 would be heard instead of silenced.
float NonNegative(float v) {
  return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
}

} // namespace

void CarAudioClips::Resolve(AssetManager& assets) {
  engineOnHi = assets.GetAudioClip(engineOnHiClip);
  transmission = assets.GetAudioClip(transmissionClip);
  turbo = assets.GetAudioClip(turboClip);
  gearUpshift = assets.GetAudioClip(gearUpshiftClip);
  gearDownshift = assets.GetAudioClip(gearDownshiftClip);
}

SoundEmitter::SoundEmitter(AudioEngine* soloud, AudioClip* clip) : soloud(soloud), clip(clip) {}

// A live voice is rewound rather than played again, so restarting does not stack a second copy.
// Otherwise a new voice starts, in 3D or flat depending on minDistance, and its handle replaces
// the stale one.
void SoundEmitter::Restart() {
  if (!soloud || !clip) return;
  if (soloud->isValidVoiceHandle(voice)) {
    soloud->seek(voice, 0.0);
    soloud->setPause(voice, false);
  } else if (minDistance > 0.0f) {
    voice = soloud->play3d(*clip, position.x, position.y, position.z, velocity.x, velocity.y, velocity.z,
                           NonNegative(volume), false, 0);
    soloud->set3dSourceMinMaxDistance(voice, minDistance, kMaxDistance);
    // With this model and a rolloff of 1 the gain is minDistance / distance: a voice with
    // minDistance 20 is at half volume 40 m away.
    soloud->set3dSourceAttenuation(voice, AudioEngine::EXPONENTIAL_DISTANCE, 1.0f);
  } else {
    voice = soloud->play(*clip, NonNegative(volume), 0.0f, false, 0);
  }
  Update();
}

// Without a live voice this does nothing; the fields keep their values and reach the player at the
// next Restart.
void SoundEmitter::Update() {
  if (!soloud || !soloud->isValidVoiceHandle(voice)) return;
  soloud->setLooping(voice, looping);
  soloud->setVolume(voice, NonNegative(volume));
  soloud->setRelativePlaySpeed(voice, speed);
  if (minDistance > 0.0f)
    soloud->set3dSourceParameters(voice, position.x, position.y, position.z, velocity.x, velocity.y, velocity.z);
}

SoundEmitter* AddSoundEmitter(std::vector<SoundEmitter>& emitters, AudioClip* clip, float minDistance) {
  if (emitters.size() == emitters.capacity())
    spdlog::warn("Sound emitter list grows past its reserve; earlier emitter pointers move");
  SoundEmitter& e = emitters.emplace_back(&gEngine.soloud, clip);
  e.looping = true;
  e.minDistance = minDistance;
  return &e;
}

void PlaySound(AudioClip* clip) {
  if (clip) gEngine.soloud.play(*clip, -1.0f);
}

CarAudioMix ComputeCarAudioMix(const CarAudioInput& in) {
  CarAudioMix m;
  // Zero while the game is paused. It multiplies all five volumes but not the speeds, so paused
  // voices are silent rather than stopped.
  m.active = in.dt > 0.0f ? 1.0f : 0.0f;
  m.slipRatio = std::clamp(std::isfinite(in.slipRatio) ? in.slipRatio : 0.0f, -1.5f, 1.5f);
  float longSkid = std::clamp(std::abs(m.slipRatio) - 0.1f, 0.0f, 1.0f);
  // Wheel slip is muted in the air, below 0.05, and below 0.5 when no speed is asked for. Sideways
  // sliding, taken next, is not muted by this test.
  if (in.contactCount <= 0 || in.forwardSpeed < 0.05f || (in.forwardSpeed < 0.5f && in.desiredSpeed == 0.0f))
    longSkid = 0.0f;
  const float side = std::isfinite(in.sideVelocity) ? std::abs(in.sideVelocity) : 0.0f;
  // The stronger source wins; they do not add up. Slip 0.3 with a sideways velocity of 1 gives
  // max(0.2, 0.1) = 0.2, so loud is 0.6, and a gravel multiplier of 1 plays the gravel at 0.6.
  m.skid = std::max(longSkid, side * 0.1f);
  const float loud = 3.0f * m.skid;
  m.gravelVolume = std::clamp(loud * in.gravelAudioMult, 0.0f, 1.0f) * m.active;
  m.tarmacVolume = std::clamp(loud * in.tarmacAudioMult, 0.0f, 1.0f) * m.active;
  m.transmissionSpeed = in.transmissionPitchMult * in.driveshaftSpeed;
  // With no gear ratio, or a clutch value of 0 or below, the gearbox is silent. Otherwise a
  // transEngineDiff of 0.002 gives 0.4, and 0.005 or more gives full volume.
  const bool decoupled = in.overallRatio == 0.0f || in.clutch <= 0.0f;
  m.transmissionVolume = m.active * (decoupled ? 0.0f : std::min(1.0f, std::abs(in.transEngineDiff * 200.0f)));
  m.engineSpeed = in.enginePitchMult * in.engineSpeed;
  m.turboSpeed = m.engineSpeed;
  // Half volume with the throttle closed, full when open: throttle 0.5 gives 0.25 + 0.5 = 0.75.
  m.engineVolume = NonNegative((0.5f * (1.0f - in.throttle) + in.throttle) * m.active);
  // Falls as the revs rise: 0.1 at 0.8 of the redline, 0 at the redline. Above it the product is
  // negative and becomes 0.
  m.turboVolume = NonNegative(0.5f * (1.0f - in.engineSpeed) * m.active);
  m.transmissionVolume = NonNegative(m.transmissionVolume);
  return m;
}

CarAudioInput GatherCarAudioInput(const CarController& controller, const PhysicsCar& pcar, const GameState& state,
                                  float dt) {
  CarAudioInput in;
  in.dt = dt;
  in.throttle = controller.throttleInput;
  in.clutch = controller.clutchInput;
  in.engineSpeed = controller.engineSpeed;
  in.driveshaftSpeed = controller.driveshaftSpeed;
  in.slipRatio = controller.slipRatio;
  in.overallRatio = controller.overallRatio;
  in.transEngineDiff = controller.transEngineDiff;
  in.desiredSpeed = controller.desiredSpeed;
  in.forwardSpeed = controller.forwardSpeed;
  in.contactCount = pcar.contactCount;
  in.sideVelocity = pcar.sideVelocity;
  in.gravelAudioMult = pcar.surface.gravelAudioMult;
  in.tarmacAudioMult = pcar.surface.tarmacAudioMult;
  in.transmissionPitchMult = state.transmissionPitchMult;
  in.enginePitchMult = state.enginePitchMult;
  return in;
}

void InitCarAudio(AssetManager& assets, AudioEngine& audio) {
  audio.setGlobalVolume(NonNegative(game.masterVolume));
  game.carAudio.Resolve(assets);
  game.checkpointClip = assets.GetAudioClip("checkpoint");
  game.countdownClip = assets.GetAudioClip("countdown");
  game.goClip = assets.GetAudioClip("go");
  game.finishClip = assets.GetAudioClip("finish");
  game.hitClips.clear();
  // Names and clips run in parallel and the shorter list ends the loop. hitClips keeps pointers
  // into audioClips, so that vector must not reallocate afterwards.
  for (size_t i = 0; i < assets.audioClipNames.size() && i < assets.audioClips.size(); ++i) {
    const std::string& name = assets.audioClipNames[i];
    if (name.size() >= 7 && name.compare(0, 7, "car_hit") == 0) game.hitClips.push_back(&assets.audioClips[i]);
  }

  CarSounds& s = carSounds;
  s.emitters.clear();
  // CarSounds points into this vector, so growth would leave those pointers dangling; 16 leaves
  // room beyond the five added here.
  s.emitters.reserve(16);
  auto add = [&](AudioClip* clip, float minDistance) {
    SoundEmitter* e = AddSoundEmitter(s.emitters, clip, minDistance);
    // AddSoundEmitter sets the engine's global player; the one passed in replaces it.
    e->soloud = &audio;
    return e;
  };
  s.engine = add(game.carAudio.engineOnHi, 20.0f);
  s.transmission = add(game.carAudio.transmission, 10.0f);
  s.turbo = add(game.carAudio.turbo, 10.0f);
  s.gravelSkid = add(assets.GetAudioClip("skid_gravel"), 5.0f);
  s.tarmacSkid = add(assets.GetAudioClip("skid_tarmac"), 5.0f);
  s.music = SoundEmitter(&audio, assets.GetAudioClip("minus_1"));
  s.music.minDistance = 0.0f;
  s.music.looping = true;
  s.music.Restart();
  s.lastMix = CarAudioMix{};
  s.listenerHistoryValid = false;
}

void StartCarAudio() {
  CarSounds& s = carSounds;
  // Mixed first, so the voices start at the car's volumes and pitches rather
  // than at the emitters' defaults (every voice at full volume) until the
  // first driving frame mixes them. The mix reads only the sign of dt.
  MixCarAudio(kDriveStartDt);
  for (SoundEmitter& e : s.emitters) e.Restart();
  SoundEmitter& music = s.music;
  if (!music.soloud) return;
  // The music is not rewound, only its volume changes. A setting of 0 stops the voice instead of
  // playing it silently.
  if (game.musicWhileDrivingVolume > 0.0f) {
    music.volume = game.musicWhileDrivingVolume;
    music.Update();
  } else if (music.soloud->isValidVoiceHandle(music.voice)) {
    music.soloud->stop(music.voice);
  }
}

void MixCarAudio(float dt) {
  MixCarAudio(car, game.pcar, dt);
}

void MixCarAudio(const CarController& controller, const PhysicsCar& pcar, float dt) {
  CarSounds& s = carSounds;
  const CarAudioMix m = ComputeCarAudioMix(GatherCarAudioInput(controller, pcar, game, dt));
  s.lastMix = m;
  auto set = [](SoundEmitter* e, float volume, float speed, bool setSpeed) {
    if (!e) return;
    e->volume = volume;
    if (setSpeed) e->speed = speed;
    e->Update();
  };
  set(s.gravelSkid, m.gravelVolume, 0.0f, false);
  set(s.tarmacSkid, m.tarmacVolume, 0.0f, false);
  set(s.transmission, m.transmissionVolume, m.transmissionSpeed, true);
  set(s.engine, m.engineVolume, m.engineSpeed, true);
  set(s.turbo, m.turboVolume, m.turboSpeed, true);
}

void ApplyPauseTimeScale() {
  if (game.paused) game.timeScale = 0.0f;
}

void ResetListenerHistory() {
  carSounds.listenerHistoryValid = false;
  carSounds.listenerCatchingUp = true;
  carSounds.catchUpTime = 0.0f;
}

void UpdateListener(float realDt) {
  CarSounds& s = carSounds;
  const glm::vec3 v = game.pcar.body.body ? game.pcar.body.GetLinearVelocity() : glm::vec3(0.0f);
  glm::vec3 bodyPosition(0.0f);
  if (carRendering.body)
    bodyPosition = carRendering.body->transform.position;
  else if (game.pcar.body.body)
    bodyPosition = game.pcar.GetPosition();
  // Only stored here: the voices receive place and velocity at their emitter's next Update, which
  // the next mix calls.
  for (SoundEmitter& e : s.emitters) {
    e.position = bodyPosition;
    // Negated like the listener's velocity below. The Doppler shift comes from both together, so
    // the two signs must match.
    e.velocity = -v;
  }

  const Camera& camera = gEngine.camera;
  // A cut (mode switch, intro start or end) is no motion of the listener.
  if (game.cameraMode != s.lastCameraMode || game.intro != s.lastIntro) ResetListenerHistory();
  s.lastCameraMode = game.cameraMode;
  s.lastIntro = game.intro;

  const bool timed = realDt > 0.0f && std::isfinite(realDt);
  glm::vec3 velocity(0.0f);
  bool measured = false;
  if (s.listenerHistoryValid && timed) {
    velocity = -(camera.position - gEngine.previousListenerPosition) / realDt;
    measured = std::isfinite(velocity.x + velocity.y + velocity.z);
    if (!measured) velocity = glm::vec3(0.0f);
  }
  if (s.listenerCatchingUp) {
    if (timed) s.catchUpTime += realDt;
    const float carSpeed = std::isfinite(glm::length(v)) ? glm::length(v) : 0.0f;
    // A frame without history cannot end the catch-up by speed, since nothing was measured. With
    // the car at 20 m/s it ends once the camera does 25 m/s or less.
    if ((measured && glm::length(velocity) <= carSpeed + kCatchUpSpeedMargin) || s.catchUpTime > kMaxCatchUpTime)
      s.listenerCatchingUp = false;
    else
      velocity = carSpeed > 0.0f ? -v : glm::vec3(0.0f); // as the emitters: no Doppler between the two
  }
  // Written as a negated test so that a NaN length also ends up at zero.
  if (!(glm::length(velocity) <= kMaxListenerSpeed)) velocity = glm::vec3(0.0f);
  gEngine.listenerDeltaTime = realDt;
  gEngine.soloud.set3dListenerParameters(camera.position.x, camera.position.y, camera.position.z,
                                         camera.forward.x, camera.forward.y, camera.forward.z, 0.0f, 1.0f, 0.0f,
                                         velocity.x, velocity.y, velocity.z);
  gEngine.soloud.update3dAudio();
  // Stored on untimed frames too, so the next difference spans one frame and not the whole pause.
  gEngine.previousListenerPosition = camera.position;
  s.listenerHistoryValid = true;
}

void PlayShiftClip(bool upshift, const glm::vec3& position, const glm::vec3& velocity) {
  AudioClip* clip = upshift ? game.carAudio.gearUpshift : game.carAudio.gearDownshift;
  if (!clip) return;
  AudioEngine& audio = gEngine.soloud;
  const AudioEngine::handle h =
      audio.play3d(*clip, position.x, position.y, position.z, velocity.x, velocity.y, velocity.z, 1.0f, true);
  audio.set3dSourceMinMaxDistance(h, 10.0f, kMaxDistance);
  audio.set3dSourceAttenuation(h, AudioEngine::EXPONENTIAL_DISTANCE, 1.0f);
  audio.setPause(h, false);
}

void WireShiftClipHook(CarController& controller) {
  controller.playShiftClip = PlayShiftClip;
}
