/*
 * Turns an object's position, rotation and scale into its model matrix, world bounds and shader
 * uniform; UpdateBounds refreshes the matrix that SetModelUniform later sends.
 */
#include "game_object.h"

#include "material.h"
#include "mesh.h"
#include "shader.h"

glm::mat4 ComposeModelMatrix(const glm::vec3& position, const glm::quat& q, const glm::vec3& scale) {
  // The standard formula without normalising, so the all-zero quaternion is the identity.
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  glm::mat4 m(1.0f);
  m[0] = glm::vec4(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0) * scale.x;
  m[1] = glm::vec4(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0) * scale.y;
  m[2] = glm::vec4(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0) * scale.z;
  m[3] = glm::vec4(position, 1.0f);
  return m;
}

void Transform::UpdateMatrix() {
  // A physics-driven object keeps the matrix it has, since composing one here would overwrite it.
  if (physicsDriven) return;
  matrix = ComposeModelMatrix(position, rotation, scale);
}

void Transform::SetFromMatrix() {
  position = glm::vec3(matrix[3]);
  // quat_cast expects a pure rotation, so the matrix must carry no scale, in line with the reset
  // to 1 below.
  rotation = glm::quat_cast(glm::mat3(matrix));
  scale = glm::vec3(1.0f);
}

glm::vec3 Transform::GetEulerAngles() const {
  return glm::eulerAngles(rotation);
}

void Transform::SetEulerAngles(float x, float y, float z) {
  rotation = glm::quat(glm::vec3(x, y, z));
}

void GameObject::UpdateBounds() {
  transform.UpdateMatrix();
  if (!mesh) {
    // Without a mesh the box shrinks to a point at the object's position.
    boundsMin = boundsMax = transform.position;
    return;
  }
  boundsMin = transform.position + transform.scale * mesh->boundsMin;
  boundsMax = transform.position + transform.scale * mesh->boundsMax;
}

void GameObject::SetModelUniform() {
  if (material && material->shader) material->shader->SetModelMatrix(transform.matrix);
}
