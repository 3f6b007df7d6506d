#include "gl_utils.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace {
// More distinct error flags than any driver keeps; a lost context never empties its queue.
constexpr int kMaxDrainedErrors = 64;
} // namespace

GLStateCache gGLState;

void GLStateCache::Invalidate() {
  program = kUnknown;
  activeUnit = -1;
  for (GLuint& t : textures)
    t = kUnknown;
  blendEnabled = depthMask = -1;
  blendSrc = blendDst = kUnknown;
}

void GLStateCache::ActiveTexture(int unit) {
  if (unit == activeUnit) return;
  GLCALL(glActiveTexture(GL_TEXTURE0 + unit));
  activeUnit = unit >= 0 && unit < kUnits ? unit : -1;
}

bool GLStateCache::BindTexture(int unit, GLuint id) {
  const bool tracked = unit >= 0 && unit < kUnits;
  if (tracked && textures[unit] == id) return true;
  ActiveTexture(unit);
  ++stats.textureBinds;
  const bool ok = GLCALL_RESULT(glBindTexture(GL_TEXTURE_2D, id), "");
  // A failed bind leaves the unit as it was, which is then not known.
  if (tracked) textures[unit] = ok ? id : kUnknown;
  return ok;
}

void GLStateCache::ForgetTexture(GLuint id) {
  for (GLuint& t : textures)
    if (t == id) t = kUnknown;
}

namespace {
// Main thread only, like every GL call.
int runDepth = 0;
bool queueEmpty = false; // the last check read GL_NO_ERROR, inside the current run
} // namespace

GLCheckedRun::GLCheckedRun() : outer(runDepth == 0) {
  ++runDepth;
  if (outer) queueEmpty = false; // what ran before the run is not known
}

GLCheckedRun::~GLCheckedRun() {
  --runDepth;
  if (outer) queueEmpty = false;
}

void GLDrainBeforeCall() {
  if (runDepth > 0 && queueEmpty) return;
  GLDrainErrors();
}

void GLDrainErrors() {
  for (int i = 0; i < kMaxDrainedErrors; ++i) {
    ++gGLState.stats.errorQueries;
    if (glGetError() == GL_NO_ERROR) break;
  }
}

bool IsDebuggerName(std::string_view name) {
  for (std::string_view debugger : {"gdb", "gdbserver", "lldb", "lldb-server"})
    if (name == debugger) return true;
  return false;
}

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  long tracer = 0;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      tracer = std::strtol(line.c_str() + 10, nullptr, 10);
      break;
    }
  }
  if (tracer <= 0) return false;
  // Tracers that are not debuggers (strace, a profiler) would die of the trap.
  std::ifstream comm("/proc/" + std::to_string(tracer) + "/comm");
  std::string name;
  return std::getline(comm, name) && IsDebuggerName(name);
}

void GLDebugBreak() {
  if (DebuggerAttached()) std::raise(SIGTRAP);
}

bool GLCheckError(const char* function, const char* file, int line, const char* context) {
  ++gGLState.stats.errorQueries;
  GLenum error = glGetError();
  queueEmpty = runDepth > 0 && error == GL_NO_ERROR;
  if (error == GL_NO_ERROR) return true;
  if (context && context[0] != '\0')
    spdlog::error("OpenGL Error called from {}: ({}). Function: {} in: {} line:{}", context, error, function,
                  file, line);
  else
    spdlog::error("OpenGL Error: ({}). Function: {} in: {} line:{}", error, function, file, line);
  return false;
}

void ClearBuffers(bool color, bool depth, bool accum, bool stencil) {
  // clang-format off
  GLCALL(glClear( (color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0) | (accum ? GL_ACCUM_BUFFER_BIT : 0) | (stencil ? GL_STENCIL_BUFFER_BIT : 0) ));
  // clang-format on
}

void ClearColor(const glm::vec4& rgba) {
  GLCheckedRun run;
  GLCALL(glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]));
  ClearBuffers(true, true, false, false);
}

void ClearColor(float r, float g, float b, float a) {
  GLCheckedRun run;
  GLCALL(glClearColor(r, g, b, a));
  ClearBuffers(true, true, false, false);
}

void UnbindAll() {
  GLCheckedRun run;
  GLCALL(glBindVertexArray(0));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, 0));
  GLCALL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
  GLCALL(glBindTexture(GL_TEXTURE_2D, 0));
  GLCALL(glUseProgram(0));
  // Callers made raw binds before this (the effect pass, debug lines): forget them.
  gGLState.Invalidate();
  gGLState.program = 0;
}
