#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

class Mesh;
class Material;

struct Transform {
  glm::vec3 position{0.0f};
  // x, y, z, w; all zero means no rotation (the matrix formula gives identity).
  glm::quat rotation{0.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
  glm::mat4 matrix{0.0f};
  bool physicsDriven = false;

  void UpdateMatrix();
  void SetFromMatrix();
  glm::vec3 GetEulerAngles() const;
  void SetEulerAngles(float x, float y, float z);
};

// translation(position) * rotation(q, not normalised) * scale(scale).
glm::mat4 ComposeModelMatrix(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& scale);

class GameObject {
public:
  Transform transform;
  glm::vec3 boundsMin{0.0f};
  glm::vec3 boundsMax{0.0f};
  Mesh* mesh = nullptr;
  Material* material = nullptr;
  bool render = true;

  GameObject() = default;

  // World bounds: the mesh's local cube scaled and moved, not rotated. Needs a mesh.
  void UpdateBounds();
  void SetModelUniform();
};
