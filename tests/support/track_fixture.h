#pragma once

#include <memory>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "asset_manager.h"
#include "physics.h"
#include "scene.h"

namespace testsupport {

// A window-less asset store, scene and physics world for the track parse and
// the car assembly: meshes stay on the CPU (valid, never built).
class TrackScene {
public:
  AssetManager assets;
  Physics physics;
  std::unique_ptr<Scene> scene;

  explicit TrackScene(long long objectCapacity = 64);
  ~TrackScene();
  TrackScene(const TrackScene&) = delete;
  TrackScene& operator=(const TrackScene&) = delete;

  // An axis-aligned box of 12 triangles around `centre` (object space).
  Mesh* BoxMesh(const glm::vec3& size, const glm::vec3& centre = glm::vec3(0.0f));
  // A level square of two triangles at height 0.
  Mesh* QuadMesh(float size);
  // A mesh without vertices that still counts as valid.
  Mesh* EmptyMesh();
  // A material (the fallback shader), with a 1x1 "_Texture" when `textured`.
  Material* MaterialNamed(const std::string& name, bool textured = false);
  GameObject* Add(const std::string& name, Mesh* mesh, Material* material,
                  const glm::vec3& position = glm::vec3(0.0f), const glm::vec3& scale = glm::vec3(1.0f),
                  const glm::quat& rotation = glm::quat(1, 0, 0, 0));
  // The scene index of an object.
  int IndexOf(const GameObject* object) const;
};

} // namespace testsupport
