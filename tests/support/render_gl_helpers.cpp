/*
 * Small OpenGL helpers for render tests: geometry and shader texts to draw with, and pixel reads
 * to check the result. The GL calls act on the current context and the bound read framebuffer, so
 * a test must set up both first. ReadPixel pairs with ColorNear, which allows for rounding
 * differences.
 */
#include "render_gl_helpers.h"

#include <GL/glew.h>
#include <cstdlib>
#include <stb/stb_image_write.h>

#include "shader.h"
#include "temp_files.h"

namespace testsupport {

const char* const kSceneVertexStage = R"(#shader vertex
#version 330 core
layout(location = 0) in vec3 position;
SCENE_VERTEX_UNIFORMS
void main() { gl_Position = _P * _V * _M * vec4(position, 1.0); }
)";

const char* const kPassThroughEffect = R"(#shader vertex
#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
out vec2 v_uv;
void main() { v_uv = uv; gl_Position = vec4(position, 0.0, 1.0); }
#shader fragment
#version 330 core
in vec2 v_uv;
uniform sampler2D _MainTex;
layout(location = 0) out vec4 color;
void main() { color = texture(_MainTex, v_uv); }
)";

// Corners run counter-clockwise from the lower left, and both triangles share the diagonal 0-2.
// With half = 1 they are (-1,-1), (1,-1), (1,1) and (-1,1). Both output vectors lose their former
// contents.
void QuadGeometry(float half, float z, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices) {
  vertices.clear();
  const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const glm::vec2 xy[4] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (int i = 0; i < 4; ++i) {
    Vertex v;
    v.position = {xy[i], z};
    v.uv0 = uv[i];
    v.color = glm::vec3(1);
    vertices.push_back(v);
  }
  indices = {0, 1, 2, 0, 2, 3};
}

glm::ivec4 ReadPixel(int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2], p[3]};
}

bool SaveFramebufferPng(const std::string& path, int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  // Rows are packed without padding, which matches the stride of width * 4 given to the PNG
  // writer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL returns the bottom row first. The flip flag is global in stb and stays set after this
  // call.
  stbi_flip_vertically_on_write(1);
  return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}

bool BuildShaderFromText(Shader& shader, const std::string& name, const std::string& glslText) {
  // The loader takes a path, so the text goes through a file that is deleted when this function
  // returns.
  TempDir dir("render-gl-shader");
  const std::string path = (dir / (name + ".glsl")).string();
  if (!WriteFile(path, glslText)) return false;
  ShaderSource source;
  Shader::LoadFromFile(source, path);
  shader = Shader(name, source);
  shader.Build();
  return !shader.usesFallback && shader.program != 0;
}

// Alpha is ignored and the limit is inclusive: with tolerance 3, 252 matches 255 but 251 does not.
bool ColorNear(const glm::ivec4& a, const glm::ivec3& e, int tolerance) {
  return std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance &&
         std::abs(a.b - e.b) <= tolerance;
}

} // namespace testsupport
