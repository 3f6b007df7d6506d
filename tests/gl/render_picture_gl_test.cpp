/*
 * Renders one small scene through the whole path and checks the picture. Textured quads with
 * distance fog are drawn into a half-size framebuffer, a pass-through effect copies that to the
 * 800x600 window, and chosen window pixels are compared with colours computed here. The camera
 * sits at the origin, so an object's fog follows from the length of its position. A final scan
 * over the window makes sure that nothing was drawn with the magenta fallback.
 */
#include <GL/glew.h>
#include <cstdlib>
#include <gtest/gtest.h>

#include "asset_manager.h"
#include "camera.h"
#include "gl_window.h"
#include "log_capture.h"
#include "render_gl_helpers.h"
#include "scene.h"

namespace {

// Textured, with distance fog towards _InputColor2 (range in _FogParams.x, power in .y).
const char* kFogShader = R"(#shader vertex
#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv0;
SCENE_VERTEX_UNIFORMS
out vec2 v_uv;
out float v_fog;
void main() {
  vec4 world = _M * vec4(position, 1.0);
  v_uv = uv0;
  v_fog = pow(clamp(length(world.xyz - _CamPos.xyz) / _FogParams.x, 0.0, 1.0), _FogParams.y);
  gl_Position = _P * _V * world;
}
#shader fragment
#version 330 core
in vec2 v_uv;
in float v_fog;
uniform sampler2D _Texture;
SCENE_FRAGMENT_UNIFORMS
layout(location = 0) out vec4 color;
void main() {
  vec3 albedo = texture(_Texture, v_uv).rgb * _InputColor1.rgb;
  color = vec4(mix(albedo, _InputColor2.rgb, v_fog), 1.0);
}
)";

// Colours are kept as 0 to 255 bytes, the scale of the pixels read back, and are divided by 255
// where the scene needs them.
const glm::ivec3 kFog(180, 190, 200);
const glm::ivec3 kCheckerA(220, 40, 40), kCheckerB(240, 220, 40), kBlue(40, 80, 220);

// Returns size*size opaque RGBA pixels from malloc; the texture that receives them frees them
// after its upload. Texel (0,0) is a and (1,0) is b; passing the same colour twice gives a solid
// texture.
uint8_t* Checker(int size, glm::ivec3 a, glm::ivec3 b) {
  uint8_t* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) * size * 4));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const glm::ivec3 c = ((x + y) % 2) ? b : a;
      uint8_t* px = p + (y * size + x) * 4;
      px[0] = static_cast<uint8_t>(c.r);
      px[1] = static_cast<uint8_t>(c.g);
      px[2] = static_cast<uint8_t>(c.b);
      px[3] = 255;
    }
  return p;
}

// Does the shader's mix on the CPU. The 0.5 rounds, since the conversion to integers truncates:
// blue (40,80,220) with fog 0.054 gives 47.56, 85.94 and 218.92, so (48,86,219).
glm::ivec3 Fogged(glm::ivec3 c, float fog) {
  return glm::ivec3(glm::mix(glm::vec3(c), glm::vec3(kFog), fog) + 0.5f);
}

TEST(RenderPictureGL, TexturedObjectsWithFogThroughTheFramebuffer) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  testsupport::LogCapture log;
  AssetManager assets;
  assets.Init();
  assets.shaders[0].Build();
  Shader fogShader, passShader;
  ASSERT_TRUE(testsupport::BuildShaderFromText(fogShader, "fog", kFogShader));
  ASSERT_TRUE(testsupport::BuildShaderFromText(passShader, "pass", testsupport::kPassThroughEffect));
  Shader* fog = assets.AddShader(fogShader, "/test/fog.glsl");
  Shader* pass = assets.AddShader(passShader, "/test/pass.glsl");

  Texture* checker =
      assets.AddTexture(Checker(8, kCheckerA, kCheckerB), "checker", 8, 8, 4, &assets.defaultTextureParams);
  Texture* blue = assets.AddTexture(Checker(2, kBlue, kBlue), "blue", 2, 2, 4, &assets.defaultTextureParams);
  Texture* white = assets.AddTexture(Checker(2, {255, 255, 255}, {255, 255, 255}), "white", 2, 2, 4,
                                     &assets.defaultTextureParams);
  // No Build is called here for the textures, so the id shows that AddTexture already uploaded
  // them.
  ASSERT_NE(checker->id, 0u);
  Material* checkerMat = assets.CreateMaterial("checker", fog);
  checkerMat->AddTexture("_Texture", checker);
  Material* blueMat = assets.CreateMaterial("blue", fog);
  blueMat->AddTexture("_Texture", blue);
  Material* wallMat = assets.CreateMaterial("wall", fog);
  wallMat->AddTexture("_Texture", white);

  std::vector<Vertex> v;
  std::vector<uint32_t> idx;
  testsupport::QuadGeometry(1.0f, 0.0f, v, idx);
  Mesh* quad = assets.AddMesh(v, idx, "quad", 0);
  assets.BuildMeshes(1);

  Camera camera;
  camera.position = {0, 0, 0};
  camera.aspect = 800.0f / 600.0f;
  camera.UpdateProjection();
  Scene scene(&assets, &camera, 8);
  // White leaves the texture colours unscaled, so only fog changes them.
  scene.sceneUniforms.inputColor1 = glm::vec4(1);
  scene.sceneUniforms.inputColor2 = glm::vec4(glm::vec3(kFog) / 255.0f, 1);
  // Range 100 and power 1 make fog simply distance / 100, clamped to 1.
  scene.sceneUniforms.fogParams = {100, 1, 0, 0};
  auto add = [&](const char* name, Material* m, glm::vec3 pos, float scale) {
    GameObject* o = scene.CreateObject(name, quad, m);
    o->transform.position = pos;
    o->transform.scale = glm::vec3(scale);
  };
  add("wall", wallMat, {0, 0, -150}, 400.0f); // past the fog range: pure fog colour
  // Distance is sqrt(4 + 25) = 5.39, hence the fog of 0.054 expected below for left and right. For
  // top it is sqrt(9 + 400) = 20.2, hence 0.2.
  add("left", checkerMat, {-2, 0, -5}, 1.0f);
  add("right", blueMat, {2, 0, -5}, 1.0f);
  add("top", checkerMat, {0, 3, -20}, 2.0f);

  scene.CreateFrameBuffer(800, 600, 2);
  scene.AddFrameBufferEffect(pass);
  scene.frameBuffer.Bind();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_CULL_FACE);
  scene.Draw();
  scene.DrawFrameBuffer(800, 600);
  glFinish();
  // One draw call for each of the four objects.
  EXPECT_EQ(scene.drawCalls, 4);

  ASSERT_TRUE(testsupport::SaveFramebufferPng("render_scene.png", 800, 600));

  // Far plane: fog colour in the corners.
  for (glm::ivec2 p : {glm::ivec2(5, 5), glm::ivec2(794, 594), glm::ivec2(400, 590)})
    EXPECT_TRUE(testsupport::ColorNear(testsupport::ReadPixel(p.x, p.y), kFog, 2)) << p.x << "," << p.y;
  // The blue quad at about 5.4 m: its colour with a touch of fog.
  const glm::ivec4 right = testsupport::ReadPixel(520, 300);
  // Fog is computed at the corners and interpolated, so it differs a little from the value at the
  // quad's centre; the tolerance of 6 absorbs that.
  EXPECT_TRUE(testsupport::ColorNear(right, Fogged(kBlue, 0.054f), 6)) << glm::to_string(right);
  // The checker shows one of its two colours.
  const glm::ivec4 left = testsupport::ReadPixel(280, 300);
  EXPECT_TRUE(testsupport::ColorNear(left, Fogged(kCheckerA, 0.054f), 6) ||
              testsupport::ColorNear(left, Fogged(kCheckerB, 0.054f), 6))
      << glm::to_string(left);
  // Farther away, more fog.
  const glm::ivec4 top = testsupport::ReadPixel(400, 300 + 56);
  // Rows count from the bottom as in glReadPixels, so 356 lies above the middle.
  EXPECT_TRUE(testsupport::ColorNear(top, Fogged(kCheckerA, 0.2f), 8) ||
              testsupport::ColorNear(top, Fogged(kCheckerB, 0.2f), 8))
      << glm::to_string(top);

  // Nothing fell back to magenta.
  std::vector<unsigned char> pixels(800 * 600 * 4);
  glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Each comparison adds 0 or 1. The colours used here stay clear of the limits: the fog has green
  // 190 and the red checker has blue 40.
  size_t magenta = 0;
  for (size_t i = 0; i < pixels.size(); i += 4)
    magenta += pixels[i] > 200 && pixels[i + 1] < 60 && pixels[i + 2] > 200;
  EXPECT_EQ(magenta, 0u);
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
  assets.UnloadGpuObjects();
}

} // namespace
