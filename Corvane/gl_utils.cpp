#include "gl_utils.h"

#include <spdlog/spdlog.h>

void GLDrainErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

void GLDebugBreak() {}

bool GLCheckError(const char* function, const char* file, int line, const char* context) {
  GLenum error = glGetError();
  if (error == GL_NO_ERROR) return true;
  if (context && context[0] != '\0')
    spdlog::error("OpenGL Error called from {}: ({}). Function: {} in: {} line:{}", context, error, function, file,
                  line);
  else
    spdlog::error("OpenGL Error: ({}). Function: {} in: {} line:{}", error, function, file, line);
  return false;
}
