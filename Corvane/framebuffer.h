#pragma once

#include <GL/glew.h>

struct QuadVertex {
  float x, y, u, v;
};
static_assert(sizeof(QuadVertex) == 16);

// The full-screen quad of the effect pass; owns its GL objects.
class ScreenQuad {
public:
  GLuint vao = 0;
  GLuint vbo = 0;

  ScreenQuad() = default;
  ~ScreenQuad();
  ScreenQuad(const ScreenQuad&) = delete;
  ScreenQuad& operator=(const ScreenQuad&) = delete;

  void Build();
  // Frees the GL objects if any (no GL call when never built).
  void Delete();
  bool IsBuilt() const { return vao != 0; }
};

class FrameBuffer {
public:
  GLuint fbo = 0;
  GLuint rbo = 0;
  GLuint colorTexture = 0;
  int divisor = -1;
  int width = 0;
  int height = 0;

  // Divides the stored full size by the divisor (at least 1) and builds the GL objects.
  void Create();
  void Bind();
  void BindColorTexture();
  void UnbindAndClear();
  // The frame as it is, enlarged onto the window (width x height) with
  // nearest sampling: what an effect whose shader failed presents.
  void CopyToWindow(int windowWidth, int windowHeight);
  void Unbind();
  void Delete();
};
