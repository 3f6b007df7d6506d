#pragma once

#include <glm/glm.hpp>
#include <glm/gtx/string_cast.hpp>
#include <string>
#include <vector>

#include "mesh.h"

class Shader;

namespace testsupport {

// A square of side 2 * half in the XY plane at depth z, facing +Z, with UVs 0..1.
void QuadGeometry(float half, float z, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices);

// RGBA of one pixel of the bound read framebuffer.
glm::ivec4 ReadPixel(int x, int y);
// Reads the bound read framebuffer and writes it as a PNG (top row first).
bool SaveFramebufferPng(const std::string& path, int width, int height);

// Stage texts in the ".glsl" format, parsed and built; false when the build fell back.
bool BuildShaderFromText(Shader& shader, const std::string& name, const std::string& glslText);

// The vertex stage of a mesh shader that only places vertices with the scene uniforms.
extern const char* const kSceneVertexStage;
// An effect that copies the framebuffer's colour texture (unit 0) to the screen.
extern const char* const kPassThroughEffect;

// Colour channels within `tolerance` of the expected 0..255 values.
bool ColorNear(const glm::ivec4& actual, const glm::ivec3& expected, int tolerance = 3);

} // namespace testsupport
