// The default stage with the assembled car at the start, drawn by the game's
// own frame steps (sun occlusion, physics, chase camera, car uniforms, scene,
// particles) and kept as a test artifact. Parts of the picture are checked by
// drawing it again without them: the car body, the wheels and the shadow blob
// each change what is on screen.

#include <GL/glew.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asset_manager.h"
#include "cameras.h"
#include "car_assembly.h"
#include "car_rendering.h"
#include "config_file.h"
#include "config_values.h"
#include "engine.h"
#include "game_globals.h"
#include "game_state.h"
#include "gl_window.h"
#include "gltf_reader.h"
#include "material.h"
#include "particles.h"
#include "render_gl_helpers.h"
#include "scene.h"
#include "shader.h"
#include "surfaces.h"
#include "track.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 800, kHeight = 600;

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

TEST(CarPictureGL, DefaultStageWithTheAssembledCarAtTheStart) {
  KESTRAVEL_OWN_PROCESS("its own window size and capacities before the engine's first start");
  SeedParticleRandom(); // the same sun rays and puffs in every build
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

  // The map's surfaces, splats, colours and fog, as the start-up reads them.
  ConfigData config;
  ASSERT_TRUE(ConfigFile((res / "config.ini").string()).Read(config));
  std::map<std::string, SurfaceInfo> surfaces;
  std::vector<SplatDefinition> splatDefinitions;
  for (const auto& [section, keys] : config) {
    if (section.starts_with("surface:"))
      surfaces[section.substr(8)] = ReadSurfaceSection(config, section, section.substr(8));
    else if (section.starts_with("splat:"))
      splatDefinitions.push_back(ReadSplatSection(config, section, section.substr(6)));
  }
  game.shadowColor = GetConfigVec4(config, "colors", "shadowColor", game.shadowColor);

  Scene& scene = *gEngine.CreateScene(2048);
  scene.sceneUniforms.inputColor1 = GetConfigVec4(config, "colors", "fogColor", glm::vec4(1.0f));
  scene.sceneUniforms.inputColor2 = GetConfigVec4(config, "colors", "ambientColor", glm::vec4(1.0f));
  scene.sceneUniforms.fogParams = glm::vec4(GetConfigFloat(config, "fog", "radiusRange", 1000.0f),
                                            GetConfigFloat(config, "fog", "radiusPower", 1.0f),
                                            GetConfigFloat(config, "fog", "heightOffset", 0.0f),
                                            GetConfigFloat(config, "fog", "heightMult", 0.0f));

  GLTFReader reader;
  std::pair<Shader*, Shader*> world{assets.GetShader("standard"), assets.GetShader("standard_blend")};
  ASSERT_EQ(reader.Load((res / "maps/dorrow/dorrow.glb").string(), &assets, &scene, &world), 0);
  SplatList splats;
  TrackInputs inputs;
  inputs.splatDefinitions = &splatDefinitions;
  inputs.configSurfaces = &surfaces;
  inputs.splats = &splats;
  const TrackResult track = ParseTrack(scene, gEngine.physics, assets, game, game.pcar, inputs);

  reader.ClearResults();
  std::pair<Shader*, Shader*> carShaders{assets.GetShader("car"), assets.GetShader("standard_blend")};
  ASSERT_EQ(reader.Load((res / "cars/vesk12/vesk12.glb").string(), &assets, &scene, &carShaders), 0);
  const std::vector<GameObject*> carObjects = reader.objects;
  Texture* blob = assets.GetTexture("vesk_12_shadow_blob");
  Material* bodyMaterial = SetupCarMaterials(assets, carObjects, "vesk12", blob);
  for (Material& material : assets.materials)
    if (!material.FindProperty("_BlobTexture")) material.AddTexture("_BlobTexture", blob);
  GameObject placeholder;
  CarParts parts;
  ASSERT_EQ(AssembleCar(scene, gEngine.physics, assets, carObjects, bodyMaterial, game, car, placeholder, parts), 0);
  InitCarRendering(assets, parts, carObjects);
  ASSERT_NE(carRendering.body, nullptr);
  BuildSunRays(track.sunObject);

  // The smoke material as the start-up makes it.
  Material* smoke = assets.CreateMaterial("smoke", assets.GetShader("particle"));
  smoke->blendMode = BLEND_ALPHA;
  smoke->AddTexture("_Texture", assets.GetTexture("smoke"));
  ParticleSystem particles(smoke, 64);
  game.particleSystem = &particles;

  // Let the car settle on its springs, the chase camera find its place behind it.
  game.intro = false;
  game.cameraMode = Chase;
  InitCameras(gEngine);
  Camera& camera = gEngine.camera;
  camera.SetPerspective(game.drivingFov, float(kWidth) / kHeight);
  camera.UpdateProjection();
  const glm::mat4 start = carRendering.body->transform.matrix;
  camera.position = glm::vec3(start * glm::vec4(0.0f, 3.0f, -8.0f, 1.0f));
  gEngine.deltaTime = 1.0f / 60.0f;
  for (int frame = 0; frame < 60; ++frame) {
    UpdateSunOcclusion(1.0f / 60.0f);
    StepPhysics(1.0f / 60.0f);
    UpdateParticles(1.0f / 60.0f);
    UpdateCameras(1.0f / 60.0f);
  }
  ASSERT_TRUE(std::isfinite(camera.position.x + camera.position.y + camera.position.z));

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

  scene.CreateFrameBuffer(kWidth, kHeight, 2);
  scene.AddFrameBufferEffect(assets.GetShader("fb_pass"));
  const glm::vec4 sky = scene.sceneUniforms.inputColor1;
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

  game.particleSystem = nullptr;
  particles.DeleteBuffers();
  carRendering = CarRendering{};
  assets.UnloadGpuObjects();
}

} // namespace
