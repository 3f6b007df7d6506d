/*
 * Checks on a live OpenGL context how textures, materials and uniforms turn into GL state. The
 * tests open the engine window, run Build, Apply or the Set calls, then read the result back
 * through glGet queries. The cache tests also read gGLState.stats to show that repeated binds and
 * uniforms are skipped. gGLState remembers what was last sent, so raw GL calls made here move the
 * real state behind its back; Invalidate makes it forget, and the next Apply sends everything
 * again.
 */
#include <GL/glew.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "gl_utils.h"
#include "gl_window.h"
#include "log_capture.h"
#include "material.h"
#include "render_gl_helpers.h"
#include "shader.h"
#include "texture.h"

namespace {

// The pixels come from malloc because the texture takes the buffer over and frees it once Build
// has uploaded it; callers must not free it. Every byte is 200, alpha included, so a 4x4 texture
// fills 64 bytes.
Texture SolidTexture(int w, int h, TextureParams params) {
  uint8_t* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
  std::memset(pixels, 200, static_cast<size_t>(w) * h * 4);
  Texture t(pixels, w, h, 4);
  t.params = params;
  return t;
}

// Works on whichever texture unit is active and leaves that unit with nothing bound, so a caller
// that needs the texture afterwards has to bind it again.
GLint TexParam(GLuint id, GLenum name) {
  glBindTexture(GL_TEXTURE_2D, id);
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

TEST(RenderTextureGL, ParametersReadBack) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  // params is the request, the other fields are what GL must report. With the third parameter true
  // the minifying filter becomes the mipmap variant and the bias is passed on; with it false the
  // plain filter stays and a requested bias of 3.0 reads back as 0. A filter of 0 ends up as
  // linear, and GL_MIRRORED_REPEAT as GL_REPEAT.
  struct Case {
    TextureParams params;
    GLint min, mag, wrap;
    float bias;
  } cases[] = {
      {{GL_NEAREST, GL_REPEAT, true, 0.0f}, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT, 0.0f},
      {{GL_LINEAR, GL_CLAMP_TO_EDGE, true, -1.5f},
       GL_LINEAR_MIPMAP_LINEAR,
       GL_LINEAR,
       GL_CLAMP_TO_EDGE,
       -1.5f},
      {{0, GL_MIRRORED_REPEAT, true, 2.0f}, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, 2.0f},
      {{GL_NEAREST, GL_CLAMP_TO_EDGE, false, 3.0f}, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, 0.0f},
      {{GL_LINEAR, GL_REPEAT, false, 3.0f}, GL_LINEAR, GL_LINEAR, GL_REPEAT, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << " " << c.wrap << " " << c.bias);
    Texture t = SolidTexture(4, 4, c.params);
    testsupport::LogCapture log;
    t.Build();
    ASSERT_NE(t.id, 0u);
    EXPECT_EQ(t.buffer, nullptr); // freed after the upload
    EXPECT_EQ(TexParam(t.id, GL_TEXTURE_MIN_FILTER), c.min);
    EXPECT_EQ(TexParam(t.id, GL_TEXTURE_MAG_FILTER), c.mag);
    EXPECT_EQ(TexParam(t.id, GL_TEXTURE_WRAP_S), c.wrap);
    EXPECT_EQ(TexParam(t.id, GL_TEXTURE_WRAP_T), c.wrap);
    glBindTexture(GL_TEXTURE_2D, t.id);
    // No case expects -99, so a query that writes nothing fails the comparison.
    float bias = -99;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &bias);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(bias, c.bias);
    EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
    t.Build(); // a second build has no pixels left
    EXPECT_TRUE(log.Contains("Attempting to build a texture that is already built: "));
    t.Delete();
    EXPECT_FALSE(glIsTexture(t.id));
  }
}

// The output depends on both samplers and on _Gain, which keeps all three uniforms active. A
// uniform without effect may be dropped by the linker and would then have location -1.
const std::string kTwoSamplers = std::string(testsupport::kSceneVertexStage) + R"(#shader fragment
#version 330 core
uniform sampler2D _TextureR;
uniform sampler2D _TextureG;
uniform float _Gain;
layout(location = 0) out vec4 color;
void main() { color = texture(_TextureR, vec2(0.5)) + texture(_TextureG, vec2(0.5)) * _Gain; }
)";

// Units are counted over texture properties alone: _TextureR gets 0, _Gain takes none, _TextureG
// gets 1 and _Missing gets 2.
TEST(RenderMaterialGL, TextureUnitsInPropertyOrder) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  Shader shader;
  ASSERT_TRUE(testsupport::BuildShaderFromText(shader, "samplers", kTwoSamplers));
  Texture r = SolidTexture(1, 1, {});
  Texture g = SolidTexture(1, 1, {});
  r.Build();
  g.Build();
  Material m("two", &shader);
  m.AddTexture("_TextureR", &r);
  m.AddFloat("_Gain", 0.5f);
  m.AddTexture("_TextureG", &g);
  m.AddTexture("_Missing", nullptr); // keeps unit 2, emptied
  // What an earlier material left on unit 2 must not show through.
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, g.id);
  // Uniform calls write to the program in use, so the shader is bound before Apply.
  shader.Bind();
  m.Apply();
  GLint bound = 0, sampler = -1;
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), r.id);
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), g.id);
  glActiveTexture(GL_TEXTURE2);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  glActiveTexture(GL_TEXTURE0);
  glGetUniformiv(shader.program, shader.GetUniformLocation("_TextureR"), &sampler);
  EXPECT_EQ(sampler, 0);
  // Samplers start at 0 after linking, so this 1 is the value that proves Apply sent the units.
  glGetUniformiv(shader.program, shader.GetUniformLocation("_TextureG"), &sampler);
  EXPECT_EQ(sampler, 1);
  float gain = 0;
  glGetUniformfv(shader.program, shader.GetUniformLocation("_Gain"), &gain);
  EXPECT_EQ(gain, 0.5f);
  r.Delete();
  g.Delete();
  shader.DeleteProgram();
}

TEST(RenderMaterialGL, BlendStateAndDepthWritesPerMode) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  // The rows share GL state and depend on their order: the last one expects the blend function
  // that mode 3 set just before. GL_ZERO is itself 0, so only src marks a row to skip, and mode 3
  // still has its dst compared.
  struct Case {
    int mode;
    bool blend;
    GLint src, dst; // 0: left as it was
    bool depthWrites;
  } cases[] = {
      {1, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false},
      {0, false, 0, 0, true},
      {2, true, GL_ONE, GL_ONE, false},
      {0, false, 0, 0, true}, // the next opaque material turns depth writes back on
      {3, true, GL_DST_COLOR, GL_ZERO, false},
      {7, true, GL_DST_COLOR, GL_ZERO, false}, // unknown mode: function left as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Without a shader Apply still sets blending and depth writes, which is all this test looks
    // at.
    Material m("m", nullptr);
    m.blendMode = c.mode;
    m.Apply();
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend);
    GLboolean depth = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
    EXPECT_EQ(depth == GL_TRUE, c.depthWrites);
    if (c.src) {
      GLint src = 0, dst = 0;
      glGetIntegerv(GL_BLEND_SRC_RGB, &src);
      glGetIntegerv(GL_BLEND_DST_RGB, &dst);
      EXPECT_EQ(src, c.src);
      EXPECT_EQ(dst, c.dst);
    }
  }
  // Leaves blending off and depth writes on. glClear obeys the depth mask, so a later depth clear
  // would do nothing with writes still off.
  ApplyBlendMode(0);
}

// Because of the Invalidate, call this after the stats have been checked: the next Apply sends
// binds again that it would otherwise have skipped.
GLuint BoundOn(int unit) {
  GLint bound = 0;
  glActiveTexture(GL_TEXTURE0 + unit);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  gGLState.Invalidate(); // the query moved the active unit behind the tracking
  return static_cast<GLuint>(bound);
}

// Reads from the program object, so the shader need not be bound. For an unknown name the query
// fails and -1 comes back.
float UniformOf(const Shader& shader, const char* name) {
  float value = -1.0f;
  glGetUniformfv(shader.program, shader.GetUniformLocation(name), &value);
  return value;
}

// Materials after one another send only what changed, and the result is the
// same as sending everything.
TEST(RenderStateCacheGL, UnchangedBindsAndUniformsAreNotSentAgain) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  Shader shader;
  ASSERT_TRUE(testsupport::BuildShaderFromText(shader, "samplers", kTwoSamplers));
  Texture r = SolidTexture(1, 1, {});
  Texture g = SolidTexture(1, 1, {});
  Texture b = SolidTexture(1, 1, {});
  r.Build();
  g.Build();
  b.Build();
  Material first("first", &shader), same("same", &shader), other("other", &shader);
  for (Material* m : {&first, &same}) {
    m->AddTexture("_TextureR", &r);
    m->AddTexture("_TextureG", &g);
    m->AddFloat("_Gain", 0.5f);
  }
  other.AddTexture("_TextureR", &r);
  other.AddTexture("_TextureG", &b);
  other.AddFloat("_Gain", 0.25f);

  shader.Bind();
  // Drops the count of the Bind above. The three uniform calls that follow are the two sampler
  // units and _Gain; unit 0 is sent although a new program already holds that value.
  gGLState.ResetStats();
  first.Apply();
  EXPECT_EQ(gGLState.stats.textureBinds, 2);
  EXPECT_EQ(gGLState.stats.uniformCalls, 3);
  gGLState.ResetStats();
  shader.Bind();
  same.Apply();
  EXPECT_EQ(gGLState.stats.programSwitches, 0);
  EXPECT_EQ(gGLState.stats.textureBinds, 0);
  EXPECT_EQ(gGLState.stats.uniformCalls, 0);
  gGLState.ResetStats();
  other.Apply();
  EXPECT_EQ(gGLState.stats.textureBinds, 1) << "unit 0 already holds r";
  EXPECT_EQ(gGLState.stats.uniformCalls, 1) << "the samplers keep their units";
  EXPECT_EQ(BoundOn(0), r.id);
  EXPECT_EQ(BoundOn(1), b.id);
  EXPECT_EQ(UniformOf(shader, "_Gain"), 0.25f);

  // State changed behind the tracking is sent again once it is told.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Without this, b would still count as bound on unit 1, Apply would skip it and the unit would
  // stay empty.
  gGLState.Invalidate();
  shader.Bind();
  other.Apply();
  EXPECT_EQ(BoundOn(1), b.id);

  // A deleted texture is no longer bound anywhere: the next material binds again.
  b.Delete();
  Texture c = SolidTexture(1, 1, {});
  c.Build(); // may reuse the freed name
  shader.Bind();
  // Index 1 is _TextureG, the second property added. Deleting b reset unit 1 to 0 in GL; if c
  // receives b's old name, a tracker still holding that name would skip the bind.
  other.properties[1].value.texture = &c;
  other.Apply();
  EXPECT_EQ(BoundOn(1), c.id);
  r.Delete();
  g.Delete();
  c.Delete();
  shader.DeleteProgram();
}

// Uniform values belong to a program: the same value on another program, or on
// a rebuilt one, is sent; a call that failed is not taken as sent.
TEST(RenderStateCacheGL, UniformValuesAreKeptPerProgram) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  Shader a, b;
  ASSERT_TRUE(testsupport::BuildShaderFromText(a, "a", kTwoSamplers));
  ASSERT_TRUE(testsupport::BuildShaderFromText(b, "b", kTwoSamplers));
  a.Bind();
  EXPECT_TRUE(a.SetFloat("_Gain", 0.75f));
  b.Bind();
  EXPECT_TRUE(b.SetFloat("_Gain", 0.75f));
  EXPECT_EQ(UniformOf(a, "_Gain"), 0.75f);
  EXPECT_EQ(UniformOf(b, "_Gain"), 0.75f) << "a value of program a is not one of program b";

  a.Compile(a.source); // a new program, values back to 0
  a.Bind();
  // Had 0.75 been remembered from the old program, this call would be skipped and the read below
  // would give 0.
  EXPECT_TRUE(a.SetFloat("_Gain", 0.75f));
  EXPECT_EQ(UniformOf(a, "_Gain"), 0.75f);

  testsupport::LogCapture log;
  // Two rounds are needed: if the first failure were stored as sent, the second call would be
  // skipped and only one error logged.
  for (int i = 0; i < 2; ++i)
    EXPECT_FALSE(a.SetFloat("_TextureR", 1.0f)) << "a float into a sampler fails every time";
  EXPECT_EQ(log.Messages(spdlog::level::err).size(), 2u);
  gGLState.ResetStats();
  EXPECT_TRUE(a.SetFloat("_NotThere", 1.0f));
  EXPECT_EQ(gGLState.stats.uniformCalls, 0) << "location -1 on a bound program changes nothing";
  a.DeleteProgram();
  b.DeleteProgram();
}

// Blend state and depth writes are sent only when they change, across materials.
TEST(RenderStateCacheGL, BlendStateFollowsTheMaterialsWithoutRepeats) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  // Forgets what earlier tests left, so the first mode is really sent.
  gGLState.Invalidate();
  // Covers a repeated blend mode, blended to opaque, opaque to blended and a repeated opaque mode.
  for (int mode : {1, 1, 0, 2, 0, 0, 1}) {
    SCOPED_TRACE(mode);
    Material m("m", nullptr);
    m.blendMode = mode;
    m.Apply();
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, mode != 0);
    GLboolean depth = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
    EXPECT_EQ(depth == GL_TRUE, mode == 0);
    if (mode != 0) {
      GLint dst = 0;
      glGetIntegerv(GL_BLEND_DST_RGB, &dst);
      EXPECT_EQ(dst, mode == 1 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    }
  }
  // Raw state set behind the tracking (the scene's end-of-draw depth mask) after UnbindAll.
  UnbindAll();
  // The last mode in the loop was 1, which turned depth writes off. If that were still remembered
  // after UnbindAll, alpha.Apply would skip its mask call and the read below would find writes on.
  glDepthMask(GL_TRUE);
  Material alpha("alpha", nullptr);
  alpha.blendMode = 1;
  alpha.Apply();
  GLboolean depth = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
  EXPECT_EQ(depth, GL_FALSE);
  ApplyBlendMode(0);
}

} // namespace
