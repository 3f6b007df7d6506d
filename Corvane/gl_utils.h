#pragma once

#include <GL/glew.h>

// Checked GL call: drain earlier errors, make the call, then report the first
// error it raised with the call's text, file and line.
bool GLCheckError(const char* function, const char* file, int line, const char* context = "");
void GLDrainErrors();
void GLDebugBreak();

#define GLCALL(x)                                                                                            \
  do {                                                                                                       \
    GLDrainErrors();                                                                                         \
    x;                                                                                                       \
    if (!GLCheckError(#x, __FILE__, __LINE__)) GLDebugBreak();                                               \
  } while (0)

#define GLCALL_CTX(x, ctx)                                                                                   \
  do {                                                                                                       \
    GLDrainErrors();                                                                                         \
    x;                                                                                                       \
    if (!GLCheckError(#x, __FILE__, __LINE__, ctx)) GLDebugBreak();                                          \
  } while (0)
