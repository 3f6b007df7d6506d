// The default stage with the assembled car at the start, drawn by the game's
// own frame steps (sun occlusion, physics, chase camera, car uniforms, scene,
// particles) and kept as a test artifact. Parts of the picture are checked by
// drawing it again without them: the car body, the wheels and the shadow blob
// each change what is on screen. The car driven at speed over the loose
// sections is drawn with and without its dust, and without itself.

#include <GL/glew.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <default_car.h>

#include "asset_manager.h"
#include "cameras.h"
#include "car_assembly.h"
#include "car_audio.h"
#include "car_frame_step.h"
#include "car_rendering.h"
#include "config_file.h"
#include "config_values.h"
#include "engine.h"
#include "game_globals.h"
#include "game_state.h"
#include "gl_window.h"
#include "gltf_reader.h"
#include "material.h"
#include "params.h"
#include "particles.h"
#include "physics_callbacks.h"
#include "render_gl_helpers.h"
#include "scene.h"
#include "shader.h"
#include "startup.h"
#include "surfaces.h"
#include "track.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr float kFrameDt = 1.0f / 60.0f;

std::vector<unsigned char> Render(Scene& scene, const glm::vec4& sky) {
  SetCarUniforms();
  scene.frameBuffer.Bind();
  glClearColor(sky.r, sky.g, sky.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawScene();
  DrawParticles();
  scene.DrawFrameBuffer(kWidth, kHeight);
  glFinish();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  std::vector<unsigned char> px(static_cast<size_t>(kWidth) * kHeight * 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

int Brightness(const std::vector<unsigned char>& px, size_t i) {
  return px[i] + px[i + 1] + px[i + 2];
}

// Pixels whose colour moved by more than a little between two pictures.
int Changed(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); i += 4)
    n += std::abs(Brightness(a, i) - Brightness(b, i)) > 24 ? 1 : 0;
  return n;
}

// Pixels of `a` darker than in `b`.
int Darker(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); i += 4)
    n += Brightness(b, i) - Brightness(a, i) > 24 ? 1 : 0;
  return n;
}

// The engine, the default stage and the car assembled at the start as the
// start-up builds them, the smoke material and a particle system of
// `particleCapacity`, and the chase camera settled behind the car after a
// second at rest.
class StageWithCar {
public:
  GameSession session;
  Scene* scene = nullptr;
  GLTFReader reader;
  TrackResult track;
  std::vector<GameObject*> carObjects;
  CarParts parts;
  std::unique_ptr<ParticleSystem> particles;

  void Build(int particleCapacity, bool shippedCar) {
    const fs::path res = fs::path(KESTRAVEL_BINARY_DIR) / "res";
    ASSERT_TRUE(fs::exists(res / "maps/dorrow/dorrow.glb")) << "build the resources first";
    WindowSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    ASSERT_TRUE(testsupport::OpenEngineWindow(&settings));
    AssetManager& assets = gEngine.assetManager;
    assets.meshCapacity = 1024;
    assets.textureCapacity = 256;
    assets.materialCapacity = 256;
    gEngine.physics.bodyCapacity = 1024;
    gEngine.physics.fixedTimeStep = 0.0025f;
    gEngine.Init();
    ASSERT_EQ(assets.LoadAll(res.string()), 0);

    // The shipped car, map and config sets when asked for (else the bare
    // built-in car), then the map's surfaces and splats.
    ConfigData config;
    ASSERT_TRUE(ConfigFile((res / "config.ini").string()).Read(config));
    if (shippedCar) {
      ApplyDefaultCar(game.pcar, car);
      RegisterAllParams();
      for (ParamRegistry* set : {&game.configParams, &game.carParams, &game.mapParams}) ReadParamSet(*set, config);
    }
    session.mapSetPath = res / "config.ini";
    ReadSurfacesAndSplats(session);

    scene = gEngine.CreateScene(2048);
    scene->sceneUniforms.inputColor1 = GetConfigVec4(config, "colors", "fogColor", glm::vec4(1.0f));
    scene->sceneUniforms.inputColor2 = GetConfigVec4(config, "colors", "ambientColor", glm::vec4(1.0f));
    scene->sceneUniforms.fogParams = glm::vec4(GetConfigFloat(config, "fog", "radiusRange", 1000.0f),
                                               GetConfigFloat(config, "fog", "radiusPower", 1.0f),
                                               GetConfigFloat(config, "fog", "heightOffset", 0.0f),
                                               GetConfigFloat(config, "fog", "heightMult", 0.0f));

    std::pair<Shader*, Shader*> world{assets.GetShader("standard"), assets.GetShader("standard_blend")};
    ASSERT_EQ(reader.Load((res / "maps/dorrow/dorrow.glb").string(), &assets, scene, &world), 0);
    TrackInputs inputs;
    inputs.splatDefinitions = &session.splatDefinitions;
    inputs.configSurfaces = &session.configSurfaces;
    inputs.splats = &session.splats;
    track = ParseTrack(*scene, gEngine.physics, assets, game, game.pcar, inputs);

    reader.ClearResults();
    std::pair<Shader*, Shader*> carShaders{assets.GetShader("car"), assets.GetShader("standard_blend")};
    ASSERT_EQ(reader.Load((res / "cars/vesk12/vesk12.glb").string(), &assets, scene, &carShaders), 0);
    carObjects = reader.objects;
    Texture* blob = assets.GetTexture("vesk_12_shadow_blob");
    Material* bodyMaterial = SetupCarMaterials(assets, carObjects, "vesk12", blob);
    for (Material& material : assets.materials)
      if (!material.FindProperty("_BlobTexture")) material.AddTexture("_BlobTexture", blob);
    ASSERT_EQ(AssembleCar(*scene, gEngine.physics, assets, carObjects, bodyMaterial, game, car, session.placeholder,
                          parts),
              0);
    InitCarRendering(assets, parts, carObjects);
    ASSERT_NE(carRendering.body, nullptr);
    BuildSunRays(track.sunObject);

    // The smoke material as the start-up makes it.
    Material* smoke = assets.CreateMaterial("smoke", assets.GetShader("particle"));
    smoke->blendMode = BLEND_ALPHA;
    smoke->AddTexture("_Texture", assets.GetTexture("smoke"));
    particles = std::make_unique<ParticleSystem>(smoke, particleCapacity);
    game.particleSystem = particles.get();

    // Let the car settle on its springs, the chase camera find its place behind it.
    game.intro = false;
    game.cameraMode = Chase;
    InitCameras(gEngine);
    Camera& camera = gEngine.camera;
    camera.SetPerspective(game.drivingFov, float(kWidth) / kHeight);
    camera.UpdateProjection();
    PlaceCameraBehindCar();
    gEngine.deltaTime = kFrameDt;
    for (int frame = 0; frame < 60; ++frame) {
      UpdateSunOcclusion(kFrameDt);
      StepPhysics(kFrameDt);
      UpdateParticles(kFrameDt);
      UpdateCameras(kFrameDt);
    }
    ASSERT_TRUE(std::isfinite(camera.position.x + camera.position.y + camera.position.z));

    scene->CreateFrameBuffer(kWidth, kHeight, 2);
    scene->AddFrameBufferEffect(assets.GetShader("fb_pass"));
  }

  void PlaceCameraBehindCar() {
    const glm::mat4 M = carRendering.body->transform.matrix;
    gEngine.camera.position = glm::vec3(M * glm::vec4(0.0f, 3.0f, -8.0f, 1.0f));
  }

  std::vector<unsigned char> Render() { return ::Render(*scene, scene->sceneUniforms.inputColor1); }

  ~StageWithCar() {
    game.particleSystem = nullptr;
    if (particles) particles->DeleteBuffers();
    carRendering = CarRendering{};
    gEngine.assetManager.UnloadGpuObjects();
  }
};

TEST(CarPictureGL, DefaultStageWithTheAssembledCarAtTheStart) {
  KESTRAVEL_OWN_PROCESS("its own window size and capacities before the engine's first start");
  SeedParticleRandom(); // the same sun rays and puffs in every build
  StageWithCar stage;
  stage.Build(64, false);
  if (HasFatalFailure()) return;
  Scene& scene = *stage.scene;
  ParticleSystem& particles = *stage.particles;
  const std::vector<GameObject*>& carObjects = stage.carObjects;
  const CarParts& parts = stage.parts;
  const glm::vec4 sky = scene.sceneUniforms.inputColor1;

  // A few puffs beside the car, left of the view's centre.
  const glm::mat4 M = carRendering.body->transform.matrix;
  for (int i = 0; i < 12; ++i) {
    Particle p;
    p.position = glm::vec3(M * glm::vec4(1.6f + 0.15f * i, 0.6f, -1.0f - 0.2f * i, 1.0f));
    p.color = glm::vec4(1.0f);
    p.life = 1.0f;
    p.size = 0.5f;
    p.kind = Particle::Trail;
    particles.Emit(p);
  }

  const std::vector<unsigned char> full = Render(scene, sky);
  const fs::path artifact = fs::path(KESTRAVEL_BINARY_DIR) / "test-artifacts" / "stage_with_car.png";
  fs::create_directories(artifact.parent_path());
  EXPECT_TRUE(testsupport::SaveFramebufferPng(artifact.string(), kWidth, kHeight)) << artifact;

  // The whole picture: sky above, several colours, no fallback magenta.
  int magenta = 0, skyTop = 0, top = 0;
  std::vector<int> histogram(4096, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char* p = &full[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
      histogram[(p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4)]++;
      magenta += p[0] > 200 && p[2] > 200 && p[1] < 80;
      if (y < kHeight / 4) {
        ++top;
        skyTop += p[2] > p[0] + 10 && p[2] > 140;
      }
    }
  int colours = 0;
  for (int n : histogram) colours += n > 20;
  EXPECT_EQ(magenta, 0);
  // The chase camera looks down at the car: the sky is a band along the top.
  EXPECT_GT(skyTop, top / 50) << "no sky at the top";
  EXPECT_GT(colours, 40) << "nearly one flat colour";

  // The road in front and below: grey, not sky.
  int road = 0, lower = 0;
  for (int y = kHeight * 7 / 8; y < kHeight; ++y)
    for (int x = kWidth / 8; x < kWidth / 4; ++x) {
      const unsigned char* p = &full[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
      ++lower;
      road += !(p[2] > p[0] + 10 && p[2] > 140);
    }
  EXPECT_GT(road, lower / 2) << "no ground below the car";

  // Without the body and its windows: a large change in the middle.
  std::vector<GameObject*> hidden;
  for (GameObject* o : carObjects)
    if (o->render && o != parts.wheel) hidden.push_back(o);
  for (GameObject* o : hidden) o->render = false;
  const std::vector<unsigned char> noBody = Render(scene, sky);
  for (GameObject* o : hidden) o->render = true;
  EXPECT_GT(Changed(full, noBody), kWidth * kHeight / 50) << "no car body";

  // Without the wheels.
  for (WheelState& w : game.pcar.wheels) w.object->render = false;
  const std::vector<unsigned char> noWheels = Render(scene, sky);
  for (WheelState& w : game.pcar.wheels) w.object->render = true;
  EXPECT_GT(Changed(full, noWheels), kWidth * kHeight / 2000) << "no wheels";

  // Without the blob (scale 0 turns it off in the shaders): the ground around the car is lighter.
  const float blobScale = game.blobScale;
  game.blobScale = 0.0f;
  const std::vector<unsigned char> noBlob = Render(scene, sky);
  game.blobScale = blobScale;
  EXPECT_GT(Darker(full, noBlob), kWidth * kHeight / 500) << "no shadow blob";

  // The puffs drawn as whole quads: the outlines leave out only what shows
  // nothing; the new vertices' rounding may move a pixel by a step or two.
  ASSERT_GE(particles.instanceCount, 12);
  for (int i = 0; i < particles.instanceCount; ++i)
    EXPECT_LT(particles.instances[i].outline.y, 1.9f) << "the smoke's transparent corners cut off";
  particles.outlined = false;
  const std::vector<unsigned char> wholeQuads = Render(scene, sky);
  particles.outlined = true;
  int differing = 0;
  for (size_t i = 0; i < full.size(); i += 4)
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int(full[i + c]) - int(wholeQuads[i + c])) > 2) {
        ++differing;
        break;
      }
  EXPECT_LE(differing, kWidth * kHeight / 5000) << "outlined and whole quads differ";

  // Without the particles.
  particles.particleCount = particles.vertexCount = 0;
  const std::vector<unsigned char> noParticles = Render(scene, sky);
  EXPECT_GT(Changed(full, noParticles), kWidth * kHeight / 1000) << "no particles";

  // The onboard camera of the shipped car: the road ahead, none of the car.
  ConfigData config;
  ASSERT_TRUE(ConfigFile((fs::path(KESTRAVEL_BINARY_DIR) / "res" / "config.ini").string()).Read(config));
  const glm::vec3 onboardDefault = game.onboardCameraPosition;
  game.onboardCameraPosition = GetConfigVec3(config, "car", "onboardCameraPosition", onboardDefault);
  game.cameraMode = Onboard;
  UpdateCameras(1.0f / 60.0f);
  const std::vector<unsigned char> onboard = Render(scene, sky);
  EXPECT_TRUE(testsupport::SaveFramebufferPng(
      (fs::path(KESTRAVEL_BINARY_DIR) / "test-artifacts" / "onboard_view.png").string(), kWidth, kHeight));
  std::vector<GameObject*> shown;
  for (GameObject* o : carObjects)
    if (o->render) shown.push_back(o);
  for (GameObject* o : shown) o->render = false;
  const std::vector<unsigned char> onboardNoCar = Render(scene, sky);
  for (GameObject* o : shown) o->render = true;
  EXPECT_LT(Changed(onboard, onboardNoCar), kWidth * kHeight / 200) << "the car fills the onboard view";
  // Below the horizon: ground, not sky, down to the bottom edge.
  int ground = 0, below = 0;
  for (int y = kHeight * 5 / 8; y < kHeight; ++y)
    for (int x = kWidth * 3 / 8; x < kWidth * 5 / 8; ++x) {
      const unsigned char* p = &onboard[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
      ++below;
      ground += !(p[2] > p[0] + 10 && p[2] > 140);
    }
  EXPECT_GT(ground, below * 9 / 10) << "no road ahead in the onboard view";
  game.onboardCameraPosition = onboardDefault;
  game.cameraMode = Chase;
}

// Pixels that differ by more than `bound` in some colour channel.
bool Differs(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, size_t i, int bound) {
  for (size_t c = 0; c < 3; ++c)
    if (std::abs(int(a[i + c]) - int(b[i + c])) > bound) return true;
  return false;
}

// The car at 80 km/h on the loose sections, seen from the chase camera with the
// dust its wheels throw up: the car must stay recognisable. The measure: of the
// car's silhouette (the pixels the car changes in the dust-free picture), the
// share whose colour the dust moves by at most kCarColourBound per channel,
// must be near half or more (a haze over its lower part is fair; a car lost in
// its dust scores near 0). The dust must still show behind the car, on more
// than 1 % of the picture but not on most of it.
TEST(CarPictureGL, AtSpeedOnGravelAndSnowTheCarStandsOutOfItsDust) {
  KESTRAVEL_OWN_PROCESS("its own window size and capacities before the engine's first start");
  StageWithCar stage;
  stage.Build(10000, true);
  if (HasFatalFailure()) return;
  Physics& physics = gEngine.physics;
  InstallPhysicsCallbacks(physics);
  car.autoShifting = true;
  constexpr float kSpeed = 80.0f / 3.6f;
  constexpr int kCarColourBound = 40;
  constexpr float kLeadIn = 40.0f; // the run starts this far before its checkpoint

  struct Case {
    const char* surface;
    const char* checkpoint; // the number ending the checkpoint's name
  };
  // Checkpoint 5 stands 5 m into a 100 m gravel straight, 8 5 m into a 150 m snow straight.
  const Case cases[] = {{"gravel", "005"}, {"snow", "008"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.surface);
    // Fixed randomness: the kick and trail generator, and the jitter's rand().
    particleEffects.trailCounter = 0;
    SeedParticleRandom();
    stage.particles->particleCount = stage.particles->vertexCount = 0;

    const GameObject* checkpoint = nullptr;
    for (size_t i = 0; i < stage.scene->gameObjects.size(); ++i) {
      const std::string& name = stage.scene->objectNames[i];
      if (name.starts_with("chk_") && name.ends_with(c.checkpoint)) checkpoint = &stage.scene->gameObjects[i];
    }
    ASSERT_NE(checkpoint, nullptr);
    const glm::vec3 forward = glm::normalize(glm::vec3(checkpoint->transform.matrix[2]));
    const glm::quat heading = glm::quatLookAtLH(glm::normalize(glm::vec3(forward.x, 0.0f, forward.z)),
                                                glm::vec3(0, 1, 0));
    // Back along the road from the checkpoint, on the ground found by a ray.
    const glm::vec3 from = checkpoint->transform.position - forward * kLeadIn + glm::vec3(0.0f, 20.0f, 0.0f);
    const RaycastHit ground = WheelRaycast(physics.dynamicsWorld, from, glm::vec3(0, -1, 0), 40.0f);
    ASSERT_TRUE(ground.HasHit());
    const glm::vec3 position = ground.hitPointWorld + glm::vec3(0.0f, defaultcar::rideHeight, 0.0f);
    btRigidBody* body = game.pcar.body.body;
    const btTransform pose(ToBt(heading), ToBt(position));
    body->setWorldTransform(pose);
    body->setInterpolationWorldTransform(pose);
    if (body->getMotionState()) body->getMotionState()->setWorldTransform(pose);
    body->setLinearVelocity(ToBt(forward * kSpeed));
    body->setInterpolationLinearVelocity(ToBt(forward * kSpeed));
    body->setAngularVelocity(btVector3(0, 0, 0));
    // Rolling at the speed in third gear, throttle down.
    car.gear = 4;
    car.ComputeGearing();
    car.driveshaftSpeed = kSpeed / car.speedScale;
    car.engineSpeed = std::min(1.0f, car.driveshaftSpeed * car.gearRatios[4] * car.gearFinalRatio);
    car.clutchInput = 1.0f;
    car.throttleInput = 1.0f;
    car.brakeInput = 0.0f;
    car.steerInput = 0.0f;
    physics.SyncTransforms();
    game.pcar.UpdateWheelObjects();
    stage.PlaceCameraBehindCar();

    const glm::vec3 left = glm::cross(glm::vec3(0, 1, 0), forward);
    int frame = 0, kickFrames = 0;
    auto driveUntil = [&](float seconds) {
      for (; frame < static_cast<int>(seconds / kFrameDt + 0.5f); ++frame) {
        // A weave of +-1.5 m about the centre line at 80 km/h: the car slides a
        // little, as driving on loose ground goes, and its wheels throw kicks.
        const glm::mat4& M = carRendering.body->transform.matrix;
        const float target = 1.5f * std::sin(6.2831853f * float(frame) * kFrameDt / 1.5f);
        const float offset = glm::dot(glm::vec3(M[3]) - checkpoint->transform.position, left) - target;
        const float yaw = glm::dot(glm::normalize(glm::vec3(M[2])), left);
        car.steerInput = std::clamp(0.2f * offset + 2.0f * yaw, -1.0f, 1.0f);
        car.throttleInput = car.forwardSpeed < kSpeed ? 1.0f : 0.0f;
        StepCarFrame(game.pcar, car, kFrameDt);
        MixCarAudio(kFrameDt);
        kickFrames += carSounds.lastMix.skid > game.particles.slipEmitLimit;
        UpdateSunOcclusion(kFrameDt);
        StepPhysics(kFrameDt);
        UpdateParticles(kFrameDt);
        UpdateCameras(kFrameDt);
      }
    };

    // Pictures at three moments once the dust has built up.
    for (float seconds : {3.5f, 4.0f, 4.5f}) {
      SCOPED_TRACE(testing::Message() << seconds << " s");
      driveUntil(seconds);
      float surfaceEmit = 0.0f;
      for (const WheelState& w : game.pcar.wheels)
        surfaceEmit += w.hitSurface ? w.hitSurface->emitParticles * 0.25f : 0.0f;
      const float speed = glm::length(game.pcar.body.GetLinearVelocity()) * 3.6f;
      EXPECT_GT(surfaceEmit, 0.9f) << "not on loose ground";
      EXPECT_NEAR(speed, 80.0f, 15.0f);
      EXPECT_GT(kickFrames, frame / 10) << "no slide, no kicks";
      EXPECT_GT(carRendering.body->transform.matrix[1].y, 0.9f) << "not upright";
      ParticleSystem& particles = *stage.particles;
      const int count = particles.particleCount, vertexCount = particles.vertexCount;
      EXPECT_GT(count, 0);

      const std::vector<unsigned char> full = stage.Render();
      if (seconds == 4.5f) {
        const fs::path artifact = fs::path(KESTRAVEL_BINARY_DIR) / "test-artifacts" /
                                  (std::string("car_in_dust_") + c.surface + ".png");
        fs::create_directories(artifact.parent_path());
        EXPECT_TRUE(testsupport::SaveFramebufferPng(artifact.string(), kWidth, kHeight)) << artifact;
      }
      particles.particleCount = particles.vertexCount = 0;
      const std::vector<unsigned char> clean = stage.Render();
      std::vector<GameObject*> carShown;
      for (GameObject* o : stage.carObjects)
        if (o->render) carShown.push_back(o);
      for (const WheelState& w : game.pcar.wheels)
        if (w.object && w.object->render) carShown.push_back(w.object);
      for (GameObject* o : carShown) o->render = false;
      const std::vector<unsigned char> noCar = stage.Render();
      for (GameObject* o : carShown) o->render = true;
      particles.particleCount = count;
      particles.vertexCount = vertexCount;

      int silhouette = 0, carClear = 0, dusty = 0;
      for (size_t i = 0; i < clean.size(); i += 4) {
        const bool dust = Differs(full, clean, i, kCarColourBound);
        dusty += dust;
        if (!Differs(clean, noCar, i, 24)) continue;
        ++silhouette;
        carClear += !dust;
      }
      ASSERT_GT(silhouette, kWidth * kHeight / 100) << "the car is not in the picture";
      const float clearShare = float(carClear) / float(silhouette);
      const float dustShare = float(dusty) / float(kWidth * kHeight);
      std::printf("%s at %.1f s: %d particles, car silhouette %d px, %.1f %% of it clear of dust; dust on %.1f %% "
                  "of the picture\n",
                  c.surface, seconds, count, silhouette, 100.0f * clearShare, 100.0f * dustShare);
      EXPECT_GT(clearShare, 0.45f) << "the car is lost in its dust";
      EXPECT_GT(dustShare, 0.01f) << "no dust to see";
      EXPECT_LT(dustShare, 0.12f) << "a wall of dust";
    }
  }
  gContactAddedCallback = nullptr;
}

} // namespace
