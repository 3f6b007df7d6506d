/*
 * Collects coloured lines in one process-wide vertex list and draws them in a single call. The
 * shapes all reduce to Line, which only appends to the list and needs no GL, while Init builds the
 * shader and buffers and needs a current context. Render empties the list, so a shape has to be
 * queued again for each frame it should show.
 */
#include "debug_draw.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "gl_utils.h"
#include "shader.h"

namespace {

// The buffer supplies three floats for the vec4 position; OpenGL fills the missing w with 1, so
// the translation in _VP applies.
const char* kLineVertex = "#version 330 core\n"
                          "layout(location = 0) in vec4 position;\n"
                          "layout(location = 1) in vec4 color;\n"
                          "uniform mat4 _VP;\n"
                          "out vec4 out_color;\n"
                          "void main(){\n"
                          "\tgl_Position = _VP * position;\n"
                          "\tout_color = color;\n"
                          "}\n";
const char* kLineFragment = "#version 330 core\n"
                            "in vec4 out_color;\n"
                            "layout(location = 0) out vec4 color;\n"
                            "void main(){\n"
                            "\tcolor = out_color;\n"
                            "}\n";

// Destroyed at exit without GL calls (the context is gone by then).
struct DebugDrawState {
  bool inited = false;
  GLuint vao = 0;
  GLuint vbo = 0;
  Shader shader;
  std::vector<DebugVertex> vertices;
};

// Built on the first call, so shapes may be queued before Init has run.
DebugDrawState& State() {
  static DebugDrawState state;
  return state;
}

} // namespace

namespace DebugDraw {

void Init(unsigned capacity) {
  DebugDrawState& s = State();
  if (s.inited) {
    spdlog::error("Attempting to init DebugDraw multiple times, it has already been inited");
    return;
  }
  // A broken line shader must find a fallback to draw with.
  EnsureFallbackShader();
  BuildShader();
  BuildBuffers();
  // Counts vertices, not lines: 64 leaves room for 32 lines before the vector has to grow.
  s.vertices.reserve(capacity);
  s.inited = true;
}

bool IsInited() {
  return State().inited;
}

void BuildShader() {
  ShaderSource source;
  source.vertex = kLineVertex;
  source.fragment = kLineFragment;
  Shader& shader = State().shader;
  shader = Shader("DEBUG_DRAW_LINES", source);
  shader.Build();
}

void BuildBuffers() {
  DebugDrawState& s = State();
  GLCALL(glGenVertexArrays(1, &s.vao));
  GLCALL(glBindVertexArray(s.vao));
  GLCALL(glGenBuffers(1, &s.vbo));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, s.vbo));
  GLCALL(glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW));
  GLCALL(glEnableVertexAttribArray(0));
  GLCALL(glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DebugVertex), (void*)0));
  GLCALL(glEnableVertexAttribArray(1));
  // Colour starts after three 4-byte floats, at byte 12 of the 28-byte vertex.
  GLCALL(glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(DebugVertex), (void*)12));
  UnbindAll();
}

void Line(const glm::vec3& from, const glm::vec3& to, const glm::vec4& color) {
  std::vector<DebugVertex>& v = State().vertices;
  // Vertices go in as pairs, since GL_LINES takes every two as one segment.
  v.push_back({from, color});
  v.push_back({to, color});
}

void Ray(const glm::vec3& origin, const glm::vec3& direction, const glm::vec4& color) {
  Line(origin, origin + direction, color);
}

void Box(const glm::vec3& center, const glm::vec3& size, const glm::vec4& color) {
  // The size is the full edge length: centre 0 and size 2 span -1 to 1.
  const glm::vec3 lo = center - size * 0.5f, hi = center + size * 0.5f;
  // Along Z, then along X, then along Y.
  Line({lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, color);
  Line({lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, color);
  Line({hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, color);
  Line({hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, color);
  Line({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, color);
  Line({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, color);
  Line({lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, color);
  Line({lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, color);
  Line({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, color);
  Line({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, color);
  Line({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, color);
  Line({hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, color);
}

void Circle(const glm::vec3& center, float radius, const glm::vec3& normal, const glm::vec4& color,
            unsigned segments) {
  // A zero or broken normal has no plane: normalising it would give NaN lines.
  if (segments == 0 || !std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z))
    return;
  const float largest = std::max({std::abs(normal.x), std::abs(normal.y), std::abs(normal.z)});
  if (largest <= 0.0f) return;
  // Scaled first, so that a tiny normal's squared length does not vanish.
  const glm::vec3 n = glm::normalize(normal / largest);
  // A normal along (or nearly along) the reference axis has no usable cross product with it.
  glm::vec3 side = glm::cross(n, glm::vec3(0, 1, 0));
  // With n of unit length this is the squared sine of its angle to the Y axis: below 1e-6 the two
  // are within about 0.001 radians, and Z is then well clear of n.
  if (glm::dot(side, side) < 1e-6f) side = glm::cross(n, glm::vec3(0, 0, 1));
  glm::vec3 v = radius * glm::normalize(side);
  // One step round the circle: with 4 segments, q turns v by 90 degrees about n. Each end is the
  // next start, so the segments join, and the last one ends at the first point but for rounding.
  const glm::quat q = glm::angleAxis(glm::two_pi<float>() / static_cast<float>(segments), n);
  v = q * v;
  for (unsigned i = 0; i < segments; ++i) {
    const glm::vec3 next = q * v;
    Line(center + v, center + next, color);
    v = next;
  }
}

// The size is the reach each way from the centre, so each of the three lines is 2 * size long.
void Cross(const glm::vec3& center, float size, const glm::vec4& color) {
  Line(center + glm::vec3(0, 0, size), center - glm::vec3(0, 0, size), color);
  Line(center + glm::vec3(0, size, 0), center - glm::vec3(0, size, 0), color);
  Line(center + glm::vec3(size, 0, 0), center - glm::vec3(size, 0, 0), color);
}

void Clear() {
  State().vertices.clear();
}

void Render(const glm::mat4& viewProjection) {
  DebugDrawState& s = State();
  if (!s.inited) {
    spdlog::error("Attempting to render DebugDraw, but it has not been inited");
    // Dropped here too, or the list would keep growing from frame to frame.
    s.vertices.clear();
    return;
  }
  // Leaves early so that an empty batch does not clear the depth buffer.
  if (s.vertices.empty()) return;
  // No GL call once the window (and its context) is gone.
  if (!glfwGetCurrentContext()) {
    s.vertices.clear();
    return;
  }
  // With the scene's depth gone, the lines show through whatever was drawn before them.
  GLCALL(glClear(GL_DEPTH_BUFFER_BIT));
  s.shader.Bind();
  s.shader.SetViewProjection(viewProjection);
  GLCALL(glBindVertexArray(s.vao));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, s.vbo));
  // Allocates anew for each batch, so a batch may exceed the capacity given to Init.
  GLCALL(glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.vertices.size() * sizeof(DebugVertex)),
                      s.vertices.data(), GL_STREAM_DRAW));
  GLCALL(glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(s.vertices.size())));
  UnbindAll();
  s.vertices.clear();
}

// Refers to the live list: later shapes change it, and Render or Clear empties it.
const std::vector<DebugVertex>& Vertices() {
  return State().vertices;
}

Shader& LineShader() {
  return State().shader;
}

} // namespace DebugDraw
