/*
 * Provides an off-screen render target and the quad that draws its colour texture over the window.
 * Create and Build must run first, with a current GL context. A frame is drawn between Bind and
 * UnbindAndClear, then sampled through BindColorTexture, or copied unchanged by CopyToWindow.
 */
#include "framebuffer.h"

#include <spdlog/spdlog.h>

#include "gl_utils.h"

namespace {
// Two triangles in clip space, as x, y, u, v: corner (-1, -1) takes texture coordinate (0, 0) and
// (1, 1) takes (1, 1).
const QuadVertex kQuadVertices[6] = {
    {-1, 1, 0, 1}, {-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, -1, 1, 0}, {1, 1, 1, 1},
};
}

ScreenQuad::~ScreenQuad() {
  Delete();
}

void ScreenQuad::Build() {
  GLCALL(glGenVertexArrays(1, &vao));
  GLCALL(glBindVertexArray(vao));
  // The vertex array must already be bound, and this buffer stays bound afterwards, because each
  // attribute pointer records the current array buffer.
  vbo = CreateVertexBuffer(kQuadVertices, 6, GL_STATIC_DRAW);
  VertexAttributeBuilder<QuadVertex> attributes;
  attributes.AddVec2(); // x, y
  attributes.AddVec2(); // u, v
  UnbindAll();
}

void ScreenQuad::Delete() {
  if (vao != 0) glDeleteVertexArrays(1, &vao);
  if (vbo != 0) glDeleteBuffers(1, &vbo);
  vao = vbo = 0;
}

void FrameBuffer::Create() {
  // The default of -1 becomes 1. The division then overwrites the stored size: 1280 x 720 with
  // divisor 4 leaves 320 x 180, so the full size must be set again before another Create.
  if (divisor < 1) divisor = 1;
  width /= divisor;
  height /= divisor;
  spdlog::info("Attempting to create FrameBuffer with size: {}:{}", width, height);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);

  glGenTextures(1, &colorTexture);
  glBindTexture(GL_TEXTURE_2D, colorTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  // GL's default minifying filter needs mipmaps, which this texture lacks; without this line it
  // would be incomplete for sampling.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);

  glGenRenderbuffers(1, &rbo);
  glBindRenderbuffer(GL_RENDERBUFFER, rbo);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rbo);

  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    spdlog::error("Framebuffer is not complete!");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  spdlog::info("Framebuffer built");
}

void FrameBuffer::Bind() {
  GLCALL(glBindFramebuffer(GL_FRAMEBUFFER, fbo));
  GLCALL(glEnable(GL_DEPTH_TEST));
  // The unbinding methods below leave this viewport in place, so drawing to the window needs its
  // own size set.
  glViewport(0, 0, width, height);
}

void FrameBuffer::BindColorTexture() {
  GLCALL(glActiveTexture(GL_TEXTURE0 + 0));
  GLCALL(glBindTexture(GL_TEXTURE_2D, colorTexture));
}

void FrameBuffer::UnbindAndClear() {
  GLCALL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
  GLCALL(glDisable(GL_DEPTH_TEST));
  // The pass's quad covers the window with opaque colour: the clear below it
  // only shows through when the quad is blended.
  if (!glIsEnabled(GL_BLEND)) return;
  GLCALL(glClearColor(0.0f, 0.0f, 0.0f, 1.0f));
  GLCALL(glClear(GL_COLOR_BUFFER_BIT));
}

void FrameBuffer::CopyToWindow(int windowWidth, int windowHeight) {
  GLCALL(glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo));
  GLCALL(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0));
  GLCALL(glBlitFramebuffer(0, 0, width, height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST));
  GLCALL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
}

void FrameBuffer::Unbind() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void FrameBuffer::Delete() {
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &colorTexture);
  glDeleteRenderbuffers(1, &rbo);
}
