/*
 * Checks how Scene draws: which objects are drawn and in what order, how flushing affects the
 * picture, what a failed shader shows, and how the framebuffer and its effects reach the window.
 * The fixture prepares a cleared 800x600 window, a camera at z = 5, a flat-colour shader and one
 * quad shared by the objects. Tests build a local Scene on these, draw, and compare pixels,
 * counters and log messages. Scene works on pointers to the fixture's assets and camera, which
 * outlive it.
 */
#include <GL/glew.h>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "asset_manager.h"
#include "camera.h"
#include "gl_window.h"
#include "log_capture.h"
#include "render_gl_helpers.h"
#include "scene.h"

namespace {

const std::string kSolidShader = std::string(testsupport::kSceneVertexStage) + R"(#shader fragment
#version 330 core
uniform vec4 _Color;
layout(location = 0) out vec4 color;
void main() { color = _Color; }
)";

// Never samples the frame, so red on screen means this effect was the last one drawn.
const char* kRedEffect = R"(#shader vertex
#version 330 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
#shader fragment
#version 330 core
layout(location = 0) out vec4 color;
void main() { color = vec4(1, 0, 0, 1); }
)";

class RenderSceneGL : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so tests can rely on the window, solid
  // and quad. Framebuffer, viewport and clear colour are set again because an earlier test may
  // have left others.
  void SetUp() override {
    ASSERT_TRUE(testsupport::OpenEngineWindow());
    assets.Init();
    assets.shaders[0].Build();
    ASSERT_TRUE(testsupport::BuildShaderFromText(solid, "solid", kSolidShader));
    std::vector<Vertex> v;
    std::vector<uint32_t> i;
    testsupport::QuadGeometry(1.0f, 0.0f, v, i);
    quad = assets.AddMesh(v, i, "quad", 0);
    quad->Build();
    camera.position = {0, 0, 5};
    camera.aspect = 800.0f / 600.0f;
    camera.UpdateProjection();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 800, 600);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // solid belongs to the fixture and not to assets, so its program is released here.
  void TearDown() override { solid.DeleteProgram(); }

  // Blend 0 puts the object among the opaque draws, where the colour's alpha has no effect; other
  // modes put it among the transparent ones.
  Material* Solid(const char* name, glm::vec4 color, int blend) {
    Material* m = assets.CreateMaterial(name, &solid);
    m->AddVector("_Color", color);
    m->blendMode = blend;
    return m;
  }
  // Returns the object so that a test can still change it, as with render = false.
  GameObject* Add(Scene& scene, const char* name, Material* m, glm::vec3 pos, float scale = 1.0f) {
    GameObject* o = scene.CreateObject(name, quad, m);
    o->transform.position = pos;
    o->transform.scale = glm::vec3(scale);
    return o;
  }

  AssetManager assets;
  Camera camera;
  Shader solid;
  Mesh* quad = nullptr;
};

TEST_F(RenderSceneGL, OpaqueThenTransparentBackToFrontAndCounts) {
  Scene scene(&assets, &camera, 16);
  Add(scene, "background", Solid("red", {1, 0, 0, 1}, 0), {0, 0, -5}, 20.0f);
  // The nearer blue one comes first in the scene; it must still be drawn last.
  Add(scene, "blue", Solid("blue", {0, 0, 1, 0.5f}, BLEND_ALPHA), {0, 0, 2});
  // The order shows in the mix. Red, then half green, gives (128,128,0), and half blue over that
  // gives (64,64,128). Blue before green would end at (64,128,64).
  Add(scene, "green", Solid("green", {0, 1, 0, 0.5f}, BLEND_ALPHA), {0, 0, 0});
  Add(scene, "hidden", Solid("white", {1, 1, 1, 1}, 0), {0, 0, 1})->render = false;
  Add(scene, "behind", Solid("white2", {1, 1, 1, 1}, BLEND_ALPHA), {0, 0, 20});
  scene.CreateEmptyObject("marker");
  testsupport::LogCapture log;
  scene.Draw();
  glFinish();
  // Of six objects three are drawn: hidden has render off, behind lies at z = 20 in back of the
  // camera, and marker has no mesh.
  EXPECT_EQ(scene.opaqueDrawCalls, 1);
  EXPECT_EQ(scene.transparentDrawCalls, 2);
  EXPECT_EQ(scene.drawCalls, 3);
  // red, then green over it, then blue over that.
  EXPECT_TRUE(testsupport::ColorNear(testsupport::ReadPixel(400, 300), {64, 64, 128}, 4))
      << glm::to_string(testsupport::ReadPixel(400, 300));
  // Outside the small quads only the background shows.
  EXPECT_TRUE(testsupport::ColorNear(testsupport::ReadPixel(20, 20), {255, 0, 0}));
  // Transparent draws turn depth writes off. Draw has to turn them on again, or the next frame's
  // depth clear would do nothing.
  GLboolean depth = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
  EXPECT_TRUE(depth);
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
}

// The flush part-way through the opaque draws only hands work to the driver
// early: the picture is the same byte for byte, overlaps and depth ties included.
TEST_F(RenderSceneGL, FlushPartWayKeepsThePicture) {
  Scene scene(&assets, &camera, 16);
  const glm::vec4 colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
  // k / 2 is integer division, so quads 0 and 1 share z = 0, 2 and 3 share -0.5, 4 and 5 share -1.
  // x runs from -1 to 1 in steps of 0.4.
  for (int k = 0; k < 6; ++k) {
    const std::string name = "quad" + std::to_string(k);
    // Pairs at the same depth: the later one loses the tie, as drawn in order.
    Add(scene, name.c_str(), Solid(name.c_str(), colors[k], 0), {0.4f * k - 1.0f, 0.3f * (k % 3), -0.5f * (k / 2)},
        1.5f);
  }
  Add(scene, "glass", Solid("glass", {1, 1, 1, 0.5f}, BLEND_ALPHA), {0.2f, 0.2f, 0.5f});
  // Clears first, so both pictures start from the same colour and depth.
  auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.Draw();
    std::vector<unsigned char> pixels(800 * 600 * 4);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  // A share of 0 turns flushing off, the one at the end included. This frame must come first,
  // because the next one takes its flush point from the triangles counted here: six quads of two
  // make 12, and half of that is 6.
  scene.flushShare = 0.0f;
  const std::vector<unsigned char> unflushed = frame();
  EXPECT_EQ(scene.flushes, 0);
  // The unflushed frame's opaque triangles set the flush point.
  scene.flushShare = 0.5f;
  const std::vector<unsigned char> flushed = frame();
  EXPECT_EQ(scene.flushes, 2); // part-way and at the end
  EXPECT_EQ(scene.opaqueDrawCalls, 6);
  EXPECT_TRUE(flushed == unflushed);
  // Not two empty pictures: the quads and the glass show.
  std::set<uint32_t> seen;
  // Packs red, green and blue into one integer and leaves alpha out, so (255,255,0) becomes 65535
  // and the set counts distinct colours.
  for (size_t i = 0; i < flushed.size(); i += 4)
    seen.insert(flushed[i] | flushed[i + 1] << 8 | flushed[i + 2] << 16);
  EXPECT_GE(seen.size(), 6u);
}

TEST_F(RenderSceneGL, FailedShaderDrawsMagenta) {
  Scene scene(&assets, &camera, 4);
  Shader broken("broken", ShaderSource{"", "#version 330 core\nnonsense", "also nonsense"});
  broken.Build();
  // Stops the test if the shader did not fail, since the magenta check would then say nothing
  // about the fallback.
  ASSERT_TRUE(broken.usesFallback);
  Material* m = assets.CreateMaterial("broken", &broken);
  Add(scene, "thing", m, {0, 0, 0});
  // Stands at x = -3, away from the middle, so the pixel read below belongs to the object with the
  // broken shader.
  Add(scene, "fail", assets.GetMaterial("FAIL"), {-3, 0, 0});
  scene.Draw();
  glFinish();
  EXPECT_EQ(scene.drawCalls, 2);
  EXPECT_TRUE(testsupport::ColorNear(testsupport::ReadPixel(400, 300), {255, 0, 255}));
}

TEST_F(RenderSceneGL, FramebufferLastEffectReachesTheScreenAndSurvivesResize) {
  Scene scene(&assets, &camera, 4);
  Shader red, pass;
  ASSERT_TRUE(testsupport::BuildShaderFromText(red, "red", kRedEffect));
  ASSERT_TRUE(testsupport::BuildShaderFromText(pass, "pass", testsupport::kPassThroughEffect));

  testsupport::LogCapture log;
  scene.AddFrameBufferEffect(&red);
  // Without a framebuffer the effect is refused and not kept for later, so it has to be added
  // again after CreateFrameBuffer.
  EXPECT_TRUE(scene.frameBufferEffects.empty());
  EXPECT_TRUE(log.Contains("Attempting to add framebuffer shader, but framebuffer doesn't exist. Call "
                           "CreateFrameBuffer() first."));
  EXPECT_FALSE(scene.screenQuad.IsBuilt()); // nothing GL until the framebuffer exists

  scene.CreateFrameBuffer(800, 600, 2);
  EXPECT_TRUE(scene.frameBufferExists);
  EXPECT_TRUE(scene.screenQuad.IsBuilt());
  // The divisor 2 halves the window size: 800x600 becomes 400x300.
  EXPECT_EQ(scene.frameBuffer.width, 400);
  EXPECT_EQ(scene.frameBuffer.height, 300);
  scene.AddFrameBufferEffect(&red);
  scene.AddFrameBufferEffect(&pass);
  EXPECT_TRUE(log.Contains("Added shader pass as framebuffer effect"));

  // Paints the framebuffer with the given colour and presents it. The viewport check shows that
  // binding the framebuffer also switches the viewport to its size, 400 wide at first and 320
  // after the resize.
  auto drawGreenFrame = [&](glm::vec4 clear) {
    scene.frameBuffer.Bind();
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], scene.frameBuffer.width);
    scene.DrawFrameBuffer(800, 600);
    glFinish();
  };
  drawGreenFrame({0, 1, 0, 1});
  // The red effect ran first; the pass-through of the green frame is what remains.
  EXPECT_TRUE(testsupport::ColorNear(testsupport::ReadPixel(400, 300), {0, 255, 0}));
  EXPECT_TRUE(testsupport::ColorNear(testsupport::ReadPixel(799, 599), {0, 255, 0}));
  // DrawFrameBuffer leaves the depth test off; geometry that relies on depth needs it enabled
  // again.
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

  // The divisor survives the resize, so 640x480 gives 320x240. The window is still presented at
  // 800x600, which scales the picture up.
  scene.ResizeFrameBuffer(640, 480, false, true);
  EXPECT_EQ(scene.frameBuffer.width, 320);
  EXPECT_EQ(scene.frameBuffer.height, 240);
  EXPECT_TRUE(scene.screenQuad.IsBuilt());
  drawGreenFrame({0, 0, 1, 1});
  EXPECT_TRUE(testsupport::ColorNear(testsupport::ReadPixel(400, 300), {0, 0, 255}));
  scene.ResizeFrameBuffer(800, 600, true, false); // reloads the effects from their (gone) files
  EXPECT_TRUE(log.Contains("Rebuilding framebuffer"));

  // Disabled: nothing is drawn to the window.
  scene.frameBufferEnabled = false;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The window stays white only if the disabled DrawFrameBuffer draws nothing over it.
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  scene.DrawFrameBuffer(800, 600);
  EXPECT_TRUE(testsupport::ColorNear(testsupport::ReadPixel(400, 300), {255, 255, 255}));
  red.DeleteProgram();
  pass.DeleteProgram();
}

// An effect whose shader failed (or is the fallback itself) would draw nothing
// over the cleared window: the frame reaches the window unchanged.
TEST_F(RenderSceneGL, FailedEffectPresentsTheFrameUnchanged) {
  Scene scene(&assets, &camera, 4);
  Shader broken("broken", ShaderSource{"", "#version 330 core\nnonsense", "also nonsense"});
  broken.Build();
  ASSERT_TRUE(broken.usesFallback);
  scene.CreateFrameBuffer(800, 600, 2);
  for (Shader* effect : {&broken, assets.GetShader("Fail")}) {
    SCOPED_TRACE(effect->name);
    // Replaces the list directly, so each round runs with exactly one effect.
    scene.frameBufferEffects = {effect};
    scene.frameBuffer.Bind();
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.DrawFrameBuffer(800, 600);
    glFinish();
    EXPECT_TRUE(testsupport::ColorNear(testsupport::ReadPixel(400, 300), {0, 255, 0}));
    // The opposite corners show that the 400x300 frame is stretched over the whole window and does
    // not fill just one part of it.
    EXPECT_TRUE(testsupport::ColorNear(testsupport::ReadPixel(0, 0), {0, 255, 0}));
    EXPECT_TRUE(testsupport::ColorNear(testsupport::ReadPixel(799, 599), {0, 255, 0}));
    GLint bound = -1;
    // The window must be bound again afterwards, or later draws would land in the framebuffer.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
  }
}

TEST_F(RenderSceneGL, FramebufferSizes) {
  // fw, fh and storedDivisor are the expected results. The division truncates, so 1281/2 gives
  // 640; divisors 0 and -3 are stored as 1. A width of 1 halved becomes 0, which GL reports as
  // incomplete.
  struct Case {
    int w, h, divisor, fw, fh, storedDivisor;
    bool complete;
  } cases[] = {
      {1280, 720, 2, 640, 360, 2, true}, {1281, 721, 2, 640, 360, 2, true}, {100, 50, 0, 100, 50, 1, true},
      {100, 50, -3, 100, 50, 1, true},   {1, 64, 2, 0, 32, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "/" << c.divisor);
    testsupport::LogCapture log;
    // A new scene per row, so no size or divisor carries over from the row before.
    Scene scene(&assets, &camera, 1);
    scene.CreateFrameBuffer(c.w, c.h, c.divisor);
    EXPECT_EQ(scene.frameBuffer.width, c.fw);
    EXPECT_EQ(scene.frameBuffer.height, c.fh);
    EXPECT_EQ(scene.frameBuffer.divisor, c.storedDivisor);
    EXPECT_EQ(log.Contains("Framebuffer is not complete!"), !c.complete);
    // This message is logged for the zero-width row too, so it does not tell whether the
    // framebuffer is complete.
    EXPECT_TRUE(log.Contains("Framebuffer built"));
  }
}

} // namespace
