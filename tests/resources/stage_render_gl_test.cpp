// Draws the generated stage and car from the start position through the
// engine's reader, scene and post-process pass, keeps the picture as a test
// artifact and checks it shows sky, road and terrain (no fallback magenta).
// The track's marker objects and its splat material are set up the way the
// game's track parsing does, in a few lines.

#include <GL/glew.h>
#include <default_car.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "asset_manager.h"
#include "engine.h"
#include "gl_window.h"
#include "gltf_reader.h"
#include "log_capture.h"
#include "material.h"
#include "render_gl_helpers.h"
#include "resource_model.h"
#include "scene.h"
#include "shader.h"
#include "startup.h"

namespace fs = std::filesystem;
using namespace resourcetest;

namespace {
const fs::path kRes = KESTRAVEL_RES_DIR;

// Only a list of exactly four numbers is taken. A three-number colour yields the whole fallback
// instead of being padded with an alpha.
glm::vec4 Vec4(const std::vector<float>& v, glm::vec4 fallback) {
  return v.size() == 4 ? glm::vec4(v[0], v[1], v[2], v[3]) : fallback;
}

// Gives null for a null material, for one without _Texture and for a _Texture of another type. The
// type is tested before value.texture is read, since value holds differently typed contents.
Texture* TextureOf(Material* m) {
  MaterialProperty* p = m ? m->FindProperty("_Texture") : nullptr;
  return p && p->type == TEXTURE ? p->value.texture : nullptr;
}
} // namespace

TEST(StageRenderGL, FromTheStartShowsSkyRoadAndTerrain) {
  const int width = 800, height = 600;
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  AssetManager& assets = gEngine.assetManager;
  // The engine is a global that may already have been set up by an earlier test in the same
  // process, so Init runs only once. The capacities are set before it.
  if (!assets.initialized) {
    SetGameAssetCapacities(assets);
    assets.Init();
  }
  testsupport::LogCapture log;
  ASSERT_EQ(assets.LoadAll(kRes.string()), 0);

  ConfigData config;
  ASSERT_TRUE(ConfigFile((kRes / "config.ini").string()).Read(config));
  Model stageModel = LoadModel((kRes / "maps/dorrow/dorrow.glb").string());
  // Points into stageModel.nodes, so stageModel must stay alive and unchanged up to the camera
  // setup. If several names contain "strt", the last one wins.
  const Node* start = nullptr;
  for (const Node& n : stageModel.nodes)
    if (Contains(n.name, "strt")) start = &n;
  ASSERT_NE(start, nullptr);

  Scene scene(&assets, &gEngine.camera, 2048);
  GLTFReader reader;
  std::pair<Shader*, Shader*> world{assets.GetShader("standard"), assets.GetShader("standard_blend")};
  ASSERT_EQ(reader.Load((kRes / "maps/dorrow/dorrow.glb").string(), &assets, &scene, &world), 0);

  // Markers hidden; the splat sources' textures go into one splat material.
  Material* splat = assets.CreateMaterial("splat:dorrow_actual", assets.GetShader("splat"));
  Texture* channels[4] = {};
  // objects and objectNames run in parallel: the same index gives an object and its name.
  for (size_t i = 0; i < reader.objects.size(); ++i) {
    const std::string& name = reader.objectNames[i];
    GameObject* o = reader.objects[i];
    if (StartsWith(name, "chk_") || StartsWith(name, "splatsrc:") || Contains(name, "strt") ||
        EndsWith(name, "sundir"))
      o->render = false;
    if (StartsWith(name, "splatsrc:")) {
      const std::string& m = o->material->name;
      // The first match decides: "ch:0" is the base channel 0, and r, g and b follow as 1 to 3. A
      // material with none of these gives -1 and is ignored.
      int c = Contains(m, "ch:0")   ? 0
              : Contains(m, "ch:r") ? 1
              : Contains(m, "ch:g") ? 2
              : Contains(m, "ch:b") ? 3
                                    : -1;
      if (c >= 0) channels[c] = TextureOf(o->material);
    }
  }
  const char* names[4] = {"_Texture", "_TextureR", "_TextureG", "_TextureB"};
  // The index order matches the one used for channels above, so "ch:g" ends up in _TextureG. A
  // channel without a texture stops the test here, before a null is added to the material.
  for (int c = 0; c < 4; ++c) {
    ASSERT_NE(channels[c], nullptr) << names[c];
    splat->AddTexture(names[c], channels[c]);
  }
  // This has to run before ClearResults, while the reader still lists the stage's objects. A name
  // with "splatsrc:" does not itself contain "splat:", so that prefix alone does not cause a
  // replacement.
  for (GameObject* o : reader.objects)
    if (o->material && Contains(o->material->name, "splat:") && o->material != splat) o->material = splat;

  // The car at the start, wheels at their rest positions.
  reader.ClearResults();
  std::pair<Shader*, Shader*> carShaders{assets.GetShader("car"), assets.GetShader("standard_blend")};
  ASSERT_EQ(reader.Load((kRes / "cars/vesk12/vesk12.glb").string(), &assets, &scene, &carShaders), 0);
  glm::mat4 carMatrix = start->Matrix();
  GameObject* wheel = nullptr;
  for (size_t i = 0; i < reader.objects.size(); ++i) {
    GameObject* o = reader.objects[i];
    const std::string& name = reader.objectNames[i];
    // Every part gets the same pose, that of the start marker. The wheel is placed again below.
    o->transform.position = start->translation;
    o->transform.rotation = start->rotation;
    if (EndsWith(name, "_hull") || EndsWith(name, "lights")) o->render = false;
    // Only one wheel model is kept, and it serves all four corners.
    if (EndsWith(name, "wheel_tarmac")) wheel = o;
    o->material->AddVector("_Shadow", glm::vec4(1.0f));
  }
  ASSERT_NE(wheel, nullptr);
  // The loaded wheel becomes the first corner and three clones fill the others. Position and
  // rotation are set anew on each pass, so a clone keeps nothing of the pose it was copied with.
  for (int k = 0; k < 4; ++k) {
    const auto& m = defaultcar::wheelMounts[k];
    // The mount is in the car's own axes. It is lowered by the rest drop first and then taken to
    // the world by carMatrix, so the drop follows the car's tilt.
    glm::vec3 mount(m[0], m[1] - defaultcar::wheelCentreDropAtRest, m[2]);
    GameObject* w = k == 0 ? wheel : scene.CloneObject(wheel);
    w->transform.position = glm::vec3(carMatrix * glm::vec4(mount, 1.0f));
    // The outer face (+X) turned outwards on the -X side.
    w->transform.rotation = start->rotation;
    // A half turn about Y sends +X to -X. It is multiplied on the right so that it acts in the
    // car's axes, before the start rotation.
    if (mount.x < 0)
      w->transform.rotation = start->rotation * glm::angleAxis(3.14159265f, glm::vec3(0, 1, 0));
  }

  // Loading the folder and both models complains about nothing.
  for (const std::string& m : log.Messages(spdlog::level::err))
    ADD_FAILURE() << m;
  for (const std::string& m : log.Messages(spdlog::level::warn))
    ADD_FAILURE() << m;

  // Scene colours and fog from config.ini; the blob texture on every material.
  scene.sceneUniforms.inputColor1 = Vec4(ConfigFloats(config, "colors", "fogColor"), glm::vec4(1.0f));
  scene.sceneUniforms.inputColor2 = Vec4(ConfigFloats(config, "colors", "ambientColor"), glm::vec4(1.0f));
  // at(0) throws when a value is absent, so a missing fog key fails the test. The list therefore
  // has four entries, and the zero fallback below is not used.
  std::vector<float> fog = {
      ConfigFloats(config, "fog", "radiusRange").at(0), ConfigFloats(config, "fog", "radiusPower").at(0),
      ConfigFloats(config, "fog", "heightOffset").at(0), ConfigFloats(config, "fog", "heightMult").at(0)};
  scene.sceneUniforms.fogParams = Vec4(fog, glm::vec4(0.0f));
  // As the game sets it: what lies wholly past the fog range is not drawn.
  scene.fullFogShaders = {assets.GetShader("standard"), assets.GetShader("splat")};
  Texture* blob = assets.GetTexture("vesk_12_shadow_blob");
  for (const char* name : {"standard", "splat", "particle"}) {
    // Uniform values belong to one program, so the same car values are set again for each of the
    // three shaders.
    Shader* s = assets.GetShader(name);
    s->Bind();
    s->SetMatrix("_CarMatrix", carMatrix);
    s->SetVector("_BlobParams", glm::vec4(1.0f / 6.0f, 1.0f / 0.2f, 10.0f, -0.89f));
    s->SetVector("_ShadowMult", Vec4(ConfigFloats(config, "colors", "shadowColor"), glm::vec4(0.5f)));
    s->SetVector("_CarLights", glm::vec4(0.0f));
  }
  // Objects can share a material. The property check adds the blob once, since the second object
  // finds it already there.
  for (size_t i = 0; i < scene.gameObjects.size(); ++i)
    if (scene.gameObjects[i].material && !scene.gameObjects[i].material->FindProperty("_BlobTexture"))
      scene.gameObjects[i].material->AddTexture("_BlobTexture", blob);

  // A chase view from behind and above the start.
  Camera& camera = gEngine.camera;
  // The start marker's local +Z is the driving direction.
  glm::vec3 forward = start->rotation * glm::vec3(0, 0, 1);
  // Six units behind and 2.2 above, aimed 12 ahead: on a level start the view drops 2.2 over 18
  // units, about 7 degrees, which leaves sky in the top rows and road in the bottom ones.
  camera.position = start->translation - forward * 6.0f + glm::vec3(0.0f, 2.2f, 0.0f);
  camera.LookAt(start->translation + forward * 12.0f, glm::vec3(0, 1, 0));
  // Without the cast, 800 / 600 would be an integer division and give 1 instead of 1.33.
  camera.SetPerspective(75.0f, static_cast<float>(width) / height);
  camera.UpdateProjection();

  scene.CreateFrameBuffer(width, height, 2);
  scene.AddFrameBufferEffect(assets.GetShader("fb_pass"));
  // Bound before the clear, so that the clear and the drawing go to the scene's own buffer.
  // DrawFrameBuffer then brings the result to the window.
  scene.frameBuffer.Bind();
  // inputColor1 holds the fog colour, so pixels that nothing covers match the distance the fog
  // fades into.
  glm::vec4 sky = scene.sceneUniforms.inputColor1;
  glClearColor(sky.r, sky.g, sky.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene.Draw();
  scene.DrawFrameBuffer(width, height);
  glFinish();

  fs::path artifact = fs::path(KESTRAVEL_ARTIFACT_DIR) / "stage_from_start.png";
  fs::create_directories(artifact.parent_path());
  // Framebuffer 0 is the window's. The binding holds for the glReadPixels call below as well as
  // for the PNG.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  EXPECT_TRUE(testsupport::SaveFramebufferPng(artifact.string(), width, height)) << artifact;

  std::vector<unsigned char> px(static_cast<size_t>(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // glReadPixels delivers the bottom row first, so y = 0 maps to row 599 of the 600.
  auto at = [&](int x, int y) { // y from the top
    const unsigned char* p = &px[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
    return glm::ivec3(p[0], p[1], p[2]);
  };
  int magenta = 0, green = 0, skyTop = 0, greyBottom = 0, topCount = 0, bottomCount = 0;
  std::vector<int> histogram(4096, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      glm::ivec3 c = at(x, y);
      // The top four bits of each channel form a 12-bit index, hence 4096 bins. For example (200,
      // 100, 50) becomes 12, 6, 3 and falls in bin 3171. Near shades share a bin, so slight noise
      // does not count as many colours.
      histogram[(c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4)]++;
      if (c.r > 200 && c.b > 200 && c.g < 80) ++magenta;
      if (c.g > c.r + 8 && c.g > c.b + 8) ++green;
      // The top sixth is rows 0 to 99, 80000 pixels, of which more than 26666 must be clearly
      // blue.
      if (y < height / 6) {
        ++topCount;
        if (c.b > c.r + 10 && c.b > 140) ++skyTop;
      }
      // A window low in the middle: rows 451 to 599 and columns 321 to 479, 23691 pixels. More
      // than 7897 of them must be a mid grey, neither near black nor near white.
      if (y > height * 3 / 4 && x > width * 2 / 5 && x < width * 3 / 5) {
        ++bottomCount;
        if (std::abs(c.r - c.g) < 20 && std::abs(c.g - c.b) < 25 && c.r > 30 && c.r < 190) ++greyBottom;
      }
    }
  // A bin counts only with more than 20 pixels, so a few stray edge pixels do not pass as a
  // colour.
  int colours = 0;
  for (int n : histogram)
    colours += n > 20 ? 1 : 0;
  EXPECT_EQ(magenta, 0) << "fallback magenta on screen";
  EXPECT_GT(skyTop, topCount / 3) << "no sky at the top";
  EXPECT_GT(greyBottom, bottomCount / 3) << "no road in front";
  // One fiftieth of the picture is 9600 pixels.
  EXPECT_GT(green, width * height / 50) << "no grass";
  EXPECT_GT(colours, 40) << "nearly one flat colour";
  EXPECT_GT(scene.drawCalls, 10);
}
