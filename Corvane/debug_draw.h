#pragma once

#include <glm/glm.hpp>
#include <vector>

struct DebugVertex {
  glm::vec3 position;
  glm::vec4 color;
};
static_assert(sizeof(DebugVertex) == 28);

class Shader;

// A process-wide batch of coloured lines, drawn once at frame end.
namespace DebugDraw {

void Init(unsigned capacity);
bool IsInited();
void BuildShader();
void BuildBuffers();

void Line(const glm::vec3& from, const glm::vec3& to, const glm::vec4& color);
void Ray(const glm::vec3& origin, const glm::vec3& direction, const glm::vec4& color);
void Box(const glm::vec3& center, const glm::vec3& size, const glm::vec4& color);
// A zero (or non-finite) normal draws nothing.
void Circle(const glm::vec3& center, float radius, const glm::vec3& normal, const glm::vec4& color,
            unsigned segments);
void Cross(const glm::vec3& center, float size, const glm::vec4& color);

void Clear();
void Render(const glm::mat4& viewProjection);

// The lines collected so far this frame.
const std::vector<DebugVertex>& Vertices();
Shader& LineShader();

} // namespace DebugDraw
