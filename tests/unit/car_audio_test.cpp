/*
 * Checks car audio from the plain volume and speed calculation up to rendered samples. The table
 * test feeds ComputeCarAudioMix by hand, while the loopback tests use an OpenAL loopback device,
 * which renders on request, so loudness can be measured without speakers. There clips are added
 * first, InitCarAudio resolves them and starts the music, StartCarAudio starts the car voices, and
 * MixCarAudio and UpdateListener follow frame by frame. The tests work on the globals game, car,
 * carSounds and gEngine, which outlive a single test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "asset_manager.h"
#include "audio_engine.h"
#include "cameras.h"
#include "car_audio.h"
#include "engine.h"
#include "game_state.h"
#include "rules_world.h"
#include "timing.h"
#include "sound_files.h"
#include "vehicle_fixture.h"

namespace {

// A car rolling forward on tarmac in gear with the clutch in, half throttle.
CarAudioInput Rolling() {
  CarAudioInput in;
  in.dt = 1.0f / 60.0f;
  in.throttle = 0.5f;
  in.clutch = 1.0f;
  in.engineSpeed = 0.4f;
  in.driveshaftSpeed = 0.3f;
  in.overallRatio = 8.0f;
  in.transEngineDiff = 0.001f;
  in.desiredSpeed = 10.0f;
  in.forwardSpeed = 10.0f;
  in.contactCount = 4;
  in.tarmacAudioMult = 1.0f;
  return in;
}

// One row of the table. change edits a fresh Rolling() input, so a row shows just what differs
// from it; a plain function pointer is enough because the lambdas capture nothing.
struct MixCase {
  const char* name;
  void (*change)(CarAudioInput&);
  CarAudioMix expected; // active, slip, skid, gravel, tarmac, trans vol, trans speed, engine vol, engine speed,
                        // turbo vol, turbo speed
};

TEST(CarAudioMix, VolumesAndSpeedsOfEveryVoice) {
  // The rows fit these relations. Engine volume is 0.5 + 0.5 * throttle: 0.5 gives 0.75, and -3
  // gives -1, clamped to 0. Engine and turbo speed are 1.5 * engineSpeed. Turbo volume is 0.5 * (1
  // - engineSpeed), not below 0: 0.4 gives 0.3. Longitudinal skid is the slip magnitude minus 0.1,
  // and the surface volume three times the skid, both capped at 1: slip 0.3 gives 0.2 and 0.6.
  // Neutral or a released clutch mutes the transmission but leaves its speed.
  const MixCase cases[] = {
      {"rolling", [](CarAudioInput&) {}, {1, 0, 0, 0, 0, 0.2f, 2.4f, 0.75f, 0.6f, 0.3f, 0.6f}},
      {"throttle off", [](CarAudioInput& i) { i.throttle = 0; }, {1, 0, 0, 0, 0, 0.2f, 2.4f, 0.5f, 0.6f, 0.3f, 0.6f}},
      {"full throttle", [](CarAudioInput& i) { i.throttle = 1; },
       {1, 0, 0, 0, 0, 0.2f, 2.4f, 1.0f, 0.6f, 0.3f, 0.6f}},
      {"redline silences the turbine", [](CarAudioInput& i) { i.engineSpeed = 1; },
       {1, 0, 0, 0, 0, 0.2f, 2.4f, 0.75f, 1.5f, 0.0f, 1.5f}},
      {"idle turbine", [](CarAudioInput& i) { i.engineSpeed = 0.2f; },
       {1, 0, 0, 0, 0, 0.2f, 2.4f, 0.75f, 0.3f, 0.4f, 0.3f}},
      {"neutral gear", [](CarAudioInput& i) { i.overallRatio = 0; },
       {1, 0, 0, 0, 0, 0.0f, 2.4f, 0.75f, 0.6f, 0.3f, 0.6f}},
      {"clutch released", [](CarAudioInput& i) { i.clutch = 0; },
       {1, 0, 0, 0, 0, 0.0f, 2.4f, 0.75f, 0.6f, 0.3f, 0.6f}},
      {"whine saturates", [](CarAudioInput& i) { i.transEngineDiff = -1; },
       {1, 0, 0, 0, 0, 1.0f, 2.4f, 0.75f, 0.6f, 0.3f, 0.6f}},
      {"wheelspin on tarmac", [](CarAudioInput& i) { i.slipRatio = 0.3f; },
       {1, 0.3f, 0.2f, 0, 0.6f, 0.2f, 2.4f, 0.75f, 0.6f, 0.3f, 0.6f}},
      {"slip ratio clamped", [](CarAudioInput& i) { i.slipRatio = -4; },
       {1, -1.5f, 1.0f, 0, 1.0f, 0.2f, 2.4f, 0.75f, 0.6f, 0.3f, 0.6f}},
      {"sliding sideways on gravel",
       [](CarAudioInput& i) {
         // The sign must not matter: -2 gives skid 0.2. The surface multipliers then send 3 * 0.2
         // = 0.6 to gravel and nothing to tarmac.
         i.sideVelocity = -2;
         i.tarmacAudioMult = 0;
         i.gravelAudioMult = 1;
       },
       {1, 0, 0.2f, 0.6f, 0, 0.2f, 2.4f, 0.75f, 0.6f, 0.3f, 0.6f}},
      {"airborne: no longitudinal skid",
       [](CarAudioInput& i) {
         // The slip of 1 is still reported, but with no wheel in contact it adds no skid.
         i.slipRatio = 1;
         i.contactCount = 0;
       },
       {1, 1, 0, 0, 0, 0.2f, 2.4f, 0.75f, 0.6f, 0.3f, 0.6f}},
      {"standing still and not asked to move",
       [](CarAudioInput& i) {
         i.slipRatio = 1;
         // Too slow for slip to count while desiredSpeed is 0. The next row keeps this speed but
         // asks for 10, and gets skid 1 - 0.1 = 0.9.
         i.forwardSpeed = 0.3f;
         i.desiredSpeed = 0;
       },
       {1, 1, 0, 0, 0, 0.2f, 2.4f, 0.75f, 0.6f, 0.3f, 0.6f}},
      {"slow but asked to move",
       [](CarAudioInput& i) {
         i.slipRatio = 1;
         i.forwardSpeed = 0.3f;
       },
       {1, 1, 0.9f, 0, 1.0f, 0.2f, 2.4f, 0.75f, 0.6f, 0.3f, 0.6f}},
      {"paused: every voice silent",
       [](CarAudioInput& i) {
         // A time step of 0 marks the pause. It turns active and the volumes to 0, while skid and
         // the speeds keep their values.
         i.dt = 0;
         i.slipRatio = 1;
       },
       {0, 1, 0.9f, 0, 0, 0, 2.4f, 0, 0.6f, 0, 0.6f}},
      {"over-revved engine clamps the turbine at 0", [](CarAudioInput& i) { i.engineSpeed = 1.4f; },
       {1, 0, 0, 0, 0, 0.2f, 2.4f, 0.75f, 2.1f, 0.0f, 2.1f}},
      {"a negative throttle from a bad axis gives volume 0", [](CarAudioInput& i) { i.throttle = -3; },
       {1, 0, 0, 0, 0, 0.2f, 2.4f, 0.0f, 0.6f, 0.3f, 0.6f}},
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE(c.name);
    CarAudioInput in = Rolling();
    c.change(in);
    const CarAudioMix m = ComputeCarAudioMix(in);
    const CarAudioMix& e = c.expected;
    EXPECT_FLOAT_EQ(m.active, e.active);
    EXPECT_NEAR(m.slipRatio, e.slipRatio, 1e-6f);
    EXPECT_NEAR(m.skid, e.skid, 1e-5f);
    EXPECT_NEAR(m.gravelVolume, e.gravelVolume, 1e-5f);
    EXPECT_NEAR(m.tarmacVolume, e.tarmacVolume, 1e-5f);
    EXPECT_NEAR(m.transmissionVolume, e.transmissionVolume, 1e-5f);
    EXPECT_NEAR(m.transmissionSpeed, e.transmissionSpeed, 1e-5f);
    EXPECT_NEAR(m.engineVolume, e.engineVolume, 1e-5f);
    EXPECT_NEAR(m.engineSpeed, e.engineSpeed, 1e-5f);
    EXPECT_NEAR(m.turboVolume, e.turboVolume, 1e-5f);
    EXPECT_NEAR(m.turboSpeed, e.turboSpeed, 1e-5f);
  }
}

TEST(CarAudioMix, PauseMenuStopsTheGameClock) {
  game.paused = false;
  game.timeScale = 1.0f;
  ApplyPauseTimeScale();
  EXPECT_EQ(game.timeScale, 1.0f);
  game.paused = true;
  ApplyPauseTimeScale();
  EXPECT_EQ(game.timeScale, 0.0f);
}

TEST(CarAudioClips, MissingNamesGiveThePlaceholder) {
  AssetManager assets;
  assets.Init();
  // Init has already put the placeholder at index 0, so this clip gets index 1. Clips and names
  // are matched by index and have to grow together.
  assets.audioClips.emplace_back();
  assets.audioClipNames.emplace_back("engine_hi");
  CarAudioClips clips;
  clips.Resolve(assets);
  EXPECT_EQ(clips.engineOnHi, &assets.audioClips[1]);
  EXPECT_EQ(clips.transmission, &assets.audioClips[0]);
  EXPECT_EQ(clips.gearDownshift, &assets.audioClips[0]);
}

// Stereo RMS of `frames` rendered frames, after one block that lets gains settle.
double Level(AudioEngine& audio, int frames = 4800) {
  // Two floats per frame for stereo. Rendering moves playback on: a default call uses up 2048 +
  // 4800 = 6848 frames, about 0.14 s at 48 kHz.
  std::vector<float> settle(2048 * 2);
  audio.renderSamples(settle.data(), 2048);
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  audio.renderSamples(out.data(), frames);
  double sum = 0;
  for (float v : out) sum += double(v) * v;
  return std::sqrt(sum / out.size());
}

class CarAudioLoopback : public ::testing::Test {
protected:
  static constexpr int kRate = 48000;
  AssetManager assets;

  void SetUp() override {
    if (gEngine.soloud.initLoopback(kRate) != 0) GTEST_SKIP() << "no OpenAL loopback device";
    assets.Init();
    // Only the engine and the music have sound; the other names resolve to the empty placeholder.
    AddTone("engine_hi", 300.0f);
    AddTone("minus_1", 500.0f);
    AddTone("car_hit_1", 200.0f);
    AddTone("car_hi", 200.0f);
    AddTone("gear_squeak", 700.0f);
  }
  // Before InitCarAudio: it keeps pointers into the clip list.
  void AddTone(const char* name, float frequency) {
    AudioClip& clip = assets.audioClips.emplace_back();
    clip.setData(testsupport::MakeTone(frequency, 1.0f, kRate, {0.3f}), 1, kRate);
    assets.audioClipNames.emplace_back(name);
  }
  // GoogleTest calls this even after a skip in SetUp. It closes the device before the assets
  // member, which holds the clips, is destroyed.
  void TearDown() override { gEngine.soloud.deinit(); }
};

TEST_F(CarAudioLoopback, StartUpPlaysTheMusicAndFindsTheHitClips) {
  game.masterVolume = 0.5f;
  InitCarAudio(assets, gEngine.soloud);
  EXPECT_FLOAT_EQ(gEngine.soloud.getGlobalVolume(), 0.5f);
  ASSERT_EQ(carSounds.emitters.size(), 5u);
  // The spare capacity lets eleven more emitters be added without a reallocation, which would
  // invalidate pointers to the first five.
  EXPECT_GE(carSounds.emitters.capacity(), 16u);
  EXPECT_EQ(carSounds.engine->minDistance, 20.0f);
  EXPECT_EQ(carSounds.gravelSkid->minDistance, 5.0f);
  // One entry: neither car_hi, which begins almost alike, nor the placeholder counts as a hit
  // clip. Index 3 follows from the placeholder, engine_hi and minus_1 before it.
  ASSERT_EQ(game.hitClips.size(), 1u);
  EXPECT_EQ(game.hitClips[0], &assets.audioClips[3]);
  EXPECT_TRUE(gEngine.soloud.isValidVoiceHandle(carSounds.music.voice));
  // The car voices wait for the drive.
  EXPECT_FALSE(gEngine.soloud.isValidVoiceHandle(carSounds.engine->voice));
  EXPECT_GT(Level(gEngine.soloud), 0.01);

  // The default music volume while driving is 0: the drive start stops it.
  game.musicWhileDrivingVolume = 0.0f;
  StartCarAudio();
  EXPECT_FALSE(gEngine.soloud.isValidVoiceHandle(carSounds.music.voice));
  EXPECT_TRUE(gEngine.soloud.isValidVoiceHandle(carSounds.engine->voice));
}

TEST_F(CarAudioLoopback, DriveStartStartsEveryCarVoiceAtTheCarsMix) {
  AddTone("transmission_clean", 400.0f);
  AddTone("turbine", 800.0f);
  AddTone("skid_gravel", 250.0f);
  AddTone("skid_tarmac", 350.0f);
  InitCarAudio(assets, gEngine.soloud);
  // The car as the intro leaves it: idling in neutral, standing still.
  car.throttleInput = 0.0f;
  car.engineSpeed = 0.2f;
  car.driveshaftSpeed = 0.0f;
  car.overallRatio = 0.0f;
  car.forwardSpeed = 0.0f;
  game.pcar.sideVelocity = 0.0f;
  StartCarAudio();
  // The expected values are the mix of the state above: throttle 0 gives engine volume 0.5, engine
  // speed 0.2 gives playing speed 0.3 and turbo volume 0.5 * 0.8 = 0.4, and a car at rest has no
  // skid.
  const struct {
    const char* name;
    SoundEmitter* emitter;
    float volume, speed;
  } voices[] = {
      {"engine", carSounds.engine, 0.5f, 0.3f},
      {"turbo", carSounds.turbo, 0.4f, 0.3f},
      {"transmission in neutral", carSounds.transmission, 0.0f, 1.0f}, // speed 0 keeps the voice's own
      {"gravel skid", carSounds.gravelSkid, 0.0f, 1.0f},
      {"tarmac skid", carSounds.tarmacSkid, 0.0f, 1.0f},
  };
  for (const auto& v : voices) {
    SCOPED_TRACE(v.name);
    AudioEngine::VoiceSettings settings;
    ASSERT_TRUE(gEngine.soloud.getVoiceSettings(v.emitter->voice, settings));
    EXPECT_FALSE(settings.paused);
    EXPECT_FLOAT_EQ(settings.volume, v.volume);
    EXPECT_FLOAT_EQ(settings.speed, v.speed);
  }
}

TEST_F(CarAudioLoopback, DrivenCarsEngineSoundsAndPauseSilencesIt) {
  InitCarAudio(assets, gEngine.soloud);
  game.musicWhileDrivingVolume = 0.0f;
  StartCarAudio();

  testsupport::VehicleWorld world;
  world.BuildCar(glm::vec3(0.0f, 1.0f, 0.0f));
  world.Settle(0.5f);
  world.Drive(1.0f, 0.0f);
  gEngine.camera.position = glm::vec3(0.0f, 1.0f, -5.0f);
  const float frame = 1.0f / 60.0f;
  for (int i = 0; i < 60; ++i) {
    world.StepSeconds(frame);
    MixCarAudio(world.controller, world.car, frame);
    UpdateListener(frame);
  }
  EXPECT_FLOAT_EQ(carSounds.engine->volume, 1.0f);
  EXPECT_GT(carSounds.engine->speed, 0.0f);
  const double driving = Level(gEngine.soloud);
  EXPECT_GT(driving, 0.02);

  game.paused = true;
  game.timeScale = 1.0f;
  ApplyPauseTimeScale();
  // The scale is 0 by now, so the mix gets a time step of 0. The engine voice stays valid at
  // volume 0, so it need not be started again when the game goes on.
  MixCarAudio(world.controller, world.car, frame * game.timeScale);
  UpdateListener(frame);
  EXPECT_EQ(carSounds.engine->volume, 0.0f);
  EXPECT_TRUE(gEngine.soloud.isValidVoiceHandle(carSounds.engine->voice));
  EXPECT_LT(Level(gEngine.soloud), 0.001);
  // game is global, so a pause left on would carry over to later tests.
  game.paused = false;
}

TEST_F(CarAudioLoopback, ListenerVelocityStaysFiniteAndCalmAcrossCuts) {
  InitCarAudio(assets, gEngine.soloud);
  StartCarAudio();
  game.intro = false;
  game.cameraMode = Chase;
  gEngine.camera.position = glm::vec3(0.0f);
  UpdateListener(1.0f / 60.0f);
  gEngine.camera.position = glm::vec3(0.0f, 0.0f, 1.0f);
  // The camera moved one unit in no time, and dividing by this step would give an infinite
  // velocity. The position is still stored, so the next frame measures from here.
  UpdateListener(0.0f); // a stalled frame
  EXPECT_EQ(gEngine.listenerDeltaTime, 0.0f);
  EXPECT_EQ(gEngine.previousListenerPosition, glm::vec3(0.0f, 0.0f, 1.0f));

  // A mode switch teleports the camera: the history starts afresh.
  game.cameraMode = Orbit;
  // Taken as motion, 500 units in 1/60 s would be 30000 units per second.
  gEngine.camera.position = glm::vec3(500.0f, 0.0f, 0.0f);
  UpdateListener(1.0f / 60.0f);
  EXPECT_TRUE(carSounds.listenerHistoryValid);
  EXPECT_EQ(gEngine.previousListenerPosition, glm::vec3(500.0f, 0.0f, 0.0f));
  // The audio still renders (a NaN listener would make OpenAL drop the output or fail).
  std::vector<float> out(2048 * 2);
  gEngine.soloud.renderSamples(out.data(), 2048);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

// At the drive start, a restart or a playback start the chase camera is far
// from the car (70 m and more) and flies after it for a moment; the listener
// must not hear that flight as motion.
TEST_F(CarAudioLoopback, ListenerKeepsToTheCarsSpeedWhileTheCameraCatchesUpAfterAPoseJump) {
  InitCarAudio(assets, gEngine.soloud);
  StartCarAudio();
  testsupport::RulesWorld world;
  world.BuildBoxCar({0, 1, 0});
  game.cameraMode = Chase;
  game.autoRecordReplay = false;
  game.startPosition = glm::vec3(0, 1, 0);
  game.startRotation = glm::vec3(0.0f);
  // The intro camera circles the stage far from the car.
  game.intro = true;
  gEngine.camera.position = glm::vec3(150, 40, 0);
  // Gives the listener a remembered position about 155 m from the car. Heard as motion within a
  // second or so, that distance would far exceed the margin below.
  UpdateListener(0.015f);

  constexpr int kSubSteps = 6;
  constexpr float kFrame = kSubSteps * testsupport::RulesWorld::kDt;
  // One frame of the loop: physics, chase camera, listener. Returns the
  // listener speed handed to the audio engine minus the car's own speed.
  auto frame = [&](const glm::vec3* drive) {
    // Setting the velocity anew each frame keeps friction from slowing the car. With null the car
    // is left to the simulation or the replay.
    if (drive) game.pcar.body.SetLinearVelocity(*drive);
    world.Step(kSubSteps);
    glm::mat4 matrix;
    // Bullet writes 16 floats column by column, which is how glm lays out a mat4.
    game.pcar.body.GetTransform().getOpenGLMatrix(&matrix[0][0]);
    UpdateChaseCamera(gEngine.camera, matrix, chaseCamera, kFrame);
    UpdateListener(kFrame);
    glm::vec3 heard;
    gEngine.soloud.getListenerVelocity(heard.x, heard.y, heard.z);
    // Compares speeds, not vectors. Above 0 the listener outruns the car; a listener at rest while
    // the car does 25 m/s gives -25, which is why the playback check takes the absolute value.
    return glm::length(heard) - glm::length(game.pcar.body.GetLinearVelocity());
  };
  const glm::vec3 drive(0, 0, 25);
  auto driveOff = [&] {
    for (int i = 0; i < 200; ++i) frame(&drive); // 3 s: 75 m down the road
    ASSERT_GT(game.pcar.GetPosition().z, 70.0f);
    ASSERT_GT(gEngine.camera.position.z, 60.0f) << "the camera followed";
  };
  constexpr float kMargin = 10.0f;

  game.intro = false; // the drive starts: the chase camera flies down to the car
  for (int i = 0; i < 70; ++i) ASSERT_LE(frame(nullptr), kMargin) << "after the drive start, frame " << i;
  // This first drive supplies the frames for the playback below. Recording ends before the reset,
  // so the jump back is not part of it.
  game.replay.state = Recording;
  driveOff();
  game.replay.state = Idle;
  ResetCarToStart();
  for (int i = 0; i < 70; ++i) ASSERT_LE(frame(nullptr), kMargin) << "after the restart, frame " << i;
  EXPECT_LT(glm::distance(gEngine.camera.position, game.pcar.GetPosition()), 10.0f) << "the camera caught up";

  driveOff();
  game.replay.StartPlayback();
  ASSERT_TRUE(game.replay.IsPlaying());
  // The replayed car drives at 25 m/s: the listener goes along, neither
  // flying nor standing still.
  for (int i = 0; i < 70; ++i) ASSERT_LE(std::abs(frame(nullptr)), kMargin) << "after the playback start, frame " << i;
  // 70 frames of 0.015 s at 25 m/s make about 26 m, which is under 30; without the jump back the
  // car would be beyond 70.
  EXPECT_LT(game.pcar.GetPosition().z, 30.0f) << "the replay put the car back near the start";
}

TEST_F(CarAudioLoopback, ShiftHookPlaysTheShiftClipOnce) {
  InitCarAudio(assets, gEngine.soloud);
  CarController controller;
  WireShiftClipHook(controller);
  ASSERT_TRUE(controller.playShiftClip);
  gEngine.soloud.stop(carSounds.music.voice);
  gEngine.camera.position = glm::vec3(0.0f);
  // The listener sits at the origin, facing -z with +y up, so the clip played at z = -2 is
  // straight ahead and within its minimum distance of 10.
  gEngine.soloud.set3dListenerParameters(0, 0, 0, 0, 0, -1, 0, 1, 0);
  gEngine.soloud.update3dAudio();
  EXPECT_LT(Level(gEngine.soloud, 1024), 0.001);
  // The new voice is found by comparing the active handles before and after the hook runs.
  const std::vector<AudioEngine::handle> before = gEngine.soloud.getActiveVoices();
  controller.playShiftClip(true, glm::vec3(0.0f, 0.0f, -2.0f), glm::vec3(0.0f));
  // Exactly one new voice, placed in space and playing.
  std::vector<AudioEngine::handle> added;
  for (AudioEngine::handle h : gEngine.soloud.getActiveVoices())
    if (std::find(before.begin(), before.end(), h) == before.end()) added.push_back(h);
  ASSERT_EQ(added.size(), 1u);
  AudioEngine::VoiceSettings shift;
  ASSERT_TRUE(gEngine.soloud.getVoiceSettings(added[0], shift));
  EXPECT_TRUE(shift.is3d);
  EXPECT_FALSE(shift.paused);
  EXPECT_EQ(shift.minDistance, 10.0f);
  EXPECT_EQ(shift.maxDistance, 1e6f);
  EXPECT_EQ(shift.model, unsigned(AudioEngine::EXPONENTIAL_DISTANCE));
  EXPECT_EQ(shift.rolloff, 1.0f);
  gEngine.soloud.update3dAudio();
  EXPECT_GT(Level(gEngine.soloud, 2400), 0.02);
  // The down-shift clip ("shift") is missing: the placeholder plays nothing.
  const size_t playing = gEngine.soloud.getActiveVoices().size();
  controller.playShiftClip(false, glm::vec3(0.0f), glm::vec3(0.0f));
  EXPECT_EQ(gEngine.soloud.getActiveVoices().size(), playing);
}

} // namespace
