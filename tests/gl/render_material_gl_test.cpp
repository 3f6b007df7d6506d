#include <GL/glew.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "gl_window.h"
#include "log_capture.h"
#include "material.h"
#include "render_gl_helpers.h"
#include "shader.h"
#include "texture.h"

namespace {

Texture SolidTexture(int w, int h, TextureParams params) {
  uint8_t* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
  std::memset(pixels, 200, static_cast<size_t>(w) * h * 4);
  Texture t(pixels, w, h, 4);
  t.params = params;
  return t;
}

GLint TexParam(GLuint id, GLenum name) {
  glBindTexture(GL_TEXTURE_2D, id);
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

TEST(RenderTextureGL, ParametersReadBack) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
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

const std::string kTwoSamplers = std::string(testsupport::kSceneVertexStage) + R"(#shader fragment
#version 330 core
uniform sampler2D _TextureR;
uniform sampler2D _TextureG;
uniform float _Gain;
layout(location = 0) out vec4 color;
void main() { color = texture(_TextureR, vec2(0.5)) + texture(_TextureG, vec2(0.5)) * _Gain; }
)";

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
  ApplyBlendMode(0);
}

} // namespace
