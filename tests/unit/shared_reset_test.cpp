// The shared reset after each test (game_globals.h) puts back what a test
// leaves in the process: for each kind of state, a writer changes it as a
// test can, and a reader sees it as at the start once the reset has run.
#include <gtest/gtest.h>

#include <memory>

#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <imgui.h>

#include "asset_manager.h"
#include "car_audio.h"
#include "debug_draw.h"
#include "engine.h"
#include "game_globals.h"
#include "game_state.h"
#include "gl_utils.h"
#include "log_capture.h"
#include "rules_world.h"
#include "sound_files.h"

namespace {

// A breakdown of the car on a fresh stage is reported (the report gap is a
// file static of the physics callbacks).
bool BreakdownIsReported() {
  testsupport::RulesWorld world;
  world.AddGround(0.0f);
  world.BuildDefaultCar({0.0f, 0.6f, 0.0f});
  game.startPosition = {0.0f, 0.6f, 0.0f};
  btTransform pose = game.pcar.body.body->getWorldTransform();
  pose.setOrigin(btVector3(0.0f, -2e5f, 0.0f));
  game.pcar.body.body->setWorldTransform(pose);
  testsupport::LogCapture log;
  world.Step();
  return log.Contains("Car body off the stage");
}

TEST(SharedReset, PutsBackWhatATestLeavesInTheProcess) {
  // As the reset before this test left them: the start.
  const float startVolume = gEngine.soloud.getGlobalVolume();
  const WindowSettings startWindow = gEngine.window.settings;
  const float startAspect = gEngine.window.aspect;
  const testsupport::ResetCase cases[] = {
      {"the audio engine's global volume, as the car audio sets it",
       [] {
         AssetManager assets;
         assets.Init();
         game.masterVolume = 0.3f;
         InitCarAudio(assets, gEngine.soloud);
       },
       [&] { return gEngine.soloud.getGlobalVolume() == startVolume; }},
      {"an audio device opened on the engine's audio and left open",
       [] { gEngine.soloud.initLoopback(); },
       [] {
         // Clips upload only while a device is open (the device epoch).
         AudioClip clip;
         clip.setData(testsupport::MakeTone(440.0f, 0.05f, 48000, {0.5f}), 1, 48000);
         return !gEngine.soloud.isInitialized() && !clip.upload();
       }},
      {"the engine's window settings",
       [] {
         gEngine.window.settings.width = 1234;
         gEngine.window.settings.title = "left behind";
         gEngine.window.aspect = 3.0f;
       },
       [&] {
         const Window& w = gEngine.window;
         return w.settings.width == startWindow.width && w.settings.title == startWindow.title &&
                w.aspect == startAspect;
       }},
      {"Engine::instance cleared by a test", [] { Engine::instance = nullptr; },
       [] { return Engine::instance == &gEngine; }},
      {"a GUI context made by hand and left behind", [] { ImGui::CreateContext(); },
       [] { return ImGui::GetCurrentContext() == nullptr; }},
      {"the broken-car report gap", [] { BreakdownIsReported(); }, [] { return BreakdownIsReported(); }},
      {"debug lines drawn but never rendered", [] { DebugDraw::Line(glm::vec3(0), glm::vec3(1), glm::vec4(1)); },
       [] { return DebugDraw::Vertices().empty(); }},
      {"the GL state cache and its counts",
       [] {
         gGLState.program = 7;
         gGLState.blendEnabled = 1;
         ++gGLState.stats.programSwitches;
       },
       [] {
         return gGLState.program == GLStateCache::kUnknown && gGLState.blendEnabled == -1 &&
                gGLState.stats.programSwitches == 0;
       }},
      {"track edge maps in the engine's physics world",
       [] {
         gEngine.physics.Init();
         gEngine.physics.AdoptTriangleInfoMap(std::make_unique<btTriangleInfoMap>());
       },
       [] { return gEngine.physics.TriangleInfoMapCount() == 0; }},
  };
  for (const testsupport::ResetCase& c : cases)
    testsupport::ExpectResetPutsBack(c);
}

} // namespace
