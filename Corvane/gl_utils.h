#pragma once

#include <GL/glew.h>
#include <glm/glm.hpp>
#include <string_view>

// Checked GL call: drain earlier errors, make the call, then report the first
// error it raised with the call's text, file and line.
bool GLCheckError(const char* function, const char* file, int line, const char* context = "");
// Discards queued errors; bounded, because a lost context repeats its error forever.
void GLDrainErrors();
// The drain of a checked call. Inside a GLCheckedRun, right after a check that
// found the queue empty, nothing can have queued an error since: skipped.
void GLDrainBeforeCall();

// A stretch of code whose GL calls are all checked calls, or calls that cannot
// raise an error (constant, valid arguments). Only its first checked call
// drains what earlier code left; an error still stops the skipping.
class GLCheckedRun {
public:
  GLCheckedRun();
  ~GLCheckedRun();
  GLCheckedRun(const GLCheckedRun&) = delete;
  GLCheckedRun& operator=(const GLCheckedRun&) = delete;

private:
  bool outer;
};
// Traps into an attached debugger; does nothing when none is attached.
void GLDebugBreak();
// True only when the process is traced by a debugger (known by the tracer's name).
bool DebuggerAttached();
bool IsDebuggerName(std::string_view name);

// What one frame sent to GL through the engine's state tracking (reset by
// Engine::BeginFrame, so after a frame it holds that frame's counts).
struct RenderStats {
  int textureBinds = 0;    // glBindTexture calls made by materials and textures
  int programSwitches = 0; // glUseProgram calls made by Shader::Bind
  int uniformCalls = 0;    // glUniform* calls made by the shader setters
  int errorQueries = 0;    // glGetError calls made by the checks
};

// The GL state the engine last set, so binds and blend state that are already
// current are not sent again. Code that changes this state behind the
// tracking's back (raw GL calls, the GUI renderer, a new context) calls
// Invalidate; UnbindAll and each frame begin do it too.
struct GLStateCache {
  static constexpr int kUnits = 32;
  static constexpr GLuint kUnknown = 0xFFFFFFFFu;
  GLuint program = kUnknown;
  int activeUnit = -1; // -1: unknown
  GLuint textures[kUnits];
  int blendEnabled = -1, depthMask = -1; // -1 unknown, else 0 / 1
  GLenum blendSrc = kUnknown, blendDst = kUnknown;
  RenderStats stats;

  GLStateCache() { Invalidate(); }
  void Invalidate();
  void ResetStats() { stats = {}; }
  // Makes `unit` the active texture unit (checked) unless it already is.
  void ActiveTexture(int unit);
  // Binds `id` on `unit` (checked) unless it is bound there already; the check's result.
  bool BindTexture(int unit, GLuint id);
  // After a texture is deleted: GL unbinds it from every unit.
  void ForgetTexture(GLuint id);
};
extern GLStateCache gGLState;

#define GLCALL(x)                                                                                            \
  do {                                                                                                       \
    GLDrainBeforeCall();                                                                                     \
    x;                                                                                                       \
    if (!GLCheckError(#x, __FILE__, __LINE__)) GLDebugBreak();                                               \
  } while (0)

#define GLCALL_CTX(x, ctx)                                                                                   \
  do {                                                                                                       \
    GLDrainBeforeCall();                                                                                     \
    x;                                                                                                       \
    if (!GLCheckError(#x, __FILE__, __LINE__, ctx)) GLDebugBreak();                                          \
  } while (0)

// One checked glClear with the chosen buffer bits.
void ClearBuffers(bool color, bool depth, bool accum, bool stencil);
// Set the clear colour, then clear colour and depth.
void ClearColor(const glm::vec4& rgba);
void ClearColor(float r, float g, float b, float a);
// Unbind vertex array, array and index buffers, 2D texture and program.
void UnbindAll();

// ---- Vertex buffers and attributes (meshes, the screen quad) ----

#include <cstddef>

// A checked GL call as an expression: the check's result (true when no error).
#define GLCALL_RESULT(x, ctx)                                                                                \
  [&]() {                                                                                                    \
    GLDrainBeforeCall();                                                                                     \
    x;                                                                                                       \
    bool ok_ = GLCheckError(#x, __FILE__, __LINE__, ctx);                                                    \
    if (!ok_) GLDebugBreak();                                                                                \
    return ok_;                                                                                              \
  }()

// Float attributes of one vertex type V at running locations and offsets.
template <typename V> struct VertexAttributeBuilder {
  GLuint attributeIndex = 0;
  size_t offsetBytes = 0;

  void AddVec2() { Add(2); }
  void AddVec3() { Add(3); }
  void AddVec4() { Add(4); }

private:
  void Add(GLint elementsForAttribute) {
    const GLenum type = GL_FLOAT;
    const bool normalized = false;
    GLCALL(glEnableVertexAttribArray(attributeIndex));
    // clang-format off
    GLCALL(glVertexAttribPointer( attributeIndex, elementsForAttribute, type, normalized ? GL_TRUE : GL_FALSE, sizeof(V), (void*)offsetBytes));
    // clang-format on
    attributeIndex += 1;
    offsetBytes += static_cast<size_t>(elementsForAttribute) * sizeof(float);
  }
};

// Generates, binds and fills an array buffer with `count` vertices; returns its name.
template <typename V>
GLuint CreateVertexBuffer(const V* verticesArrayStartPtr, size_t count, GLenum drawType) {
  GLuint buffer = 0;
  const GLsizeiptr totalsize = static_cast<GLsizeiptr>(count * sizeof(V));
  GLCALL(glGenBuffers(1, &buffer));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, buffer));
  GLCALL(glBufferData(GL_ARRAY_BUFFER, totalsize, verticesArrayStartPtr, static_cast<GLenum>(drawType)));
  return buffer;
}
