/*
 * Builds a small scene without a window from generated meshes and materials. The constructor
 * readies the asset store before making the scene that is given a pointer to it. The mesh and
 * material makers put their results in that store, and Add then places them as objects.
 */
#include "track_fixture.h"

#include <cstdlib>
#include <vector>

namespace testsupport {

TrackScene::TrackScene(long long objectCapacity) {
  assets.Init();
  physics.Init();
  scene = std::make_unique<Scene>(&assets, nullptr, objectCapacity);
}

TrackScene::~TrackScene() {
  // The scene goes first, while the asset store and the physics world it was used with are still
  // up.
  scene.reset();
  physics.Shutdown();
}

Mesh* TrackScene::BoxMesh(const glm::vec3& size, const glm::vec3& centre) {
  const glm::vec3 h = size * 0.5f;
  std::vector<Vertex> vertices(8);
  // Bits 0, 1 and 2 of i choose the sign of x, y and z: corner 5 (binary 101) lies at +x, -y, +z
  // of the centre.
  for (int i = 0; i < 8; ++i)
    vertices[static_cast<size_t>(i)].position =
        centre + glm::vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
  const std::vector<uint32_t> indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                         2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return assets.AddMesh(vertices, indices, "box", 0);
}

Mesh* TrackScene::QuadMesh(float size) {
  const float h = size * 0.5f;
  std::vector<Vertex> vertices(4);
  vertices[0].position = {-h, 0, -h};
  vertices[1].position = {h, 0, -h};
  vertices[2].position = {-h, 0, h};
  vertices[3].position = {h, 0, h};
  return assets.AddMesh(vertices, {0, 2, 1, 1, 2, 3}, "quad", 0);
}

Mesh* TrackScene::EmptyMesh() {
  return assets.AddMesh({}, {}, "empty", 0);
}

Material* TrackScene::MaterialNamed(const std::string& name, bool textured) {
  Material* material = assets.CreateMaterial(name, assets.GetDefaultMaterial()->shader);
  if (textured) {
    auto* pixel = static_cast<uint8_t*>(std::calloc(4, 1));
    Texture* texture = assets.StoreTexture(pixel, name + "_tex", 1, 1, 4, &assets.defaultTextureParams);
    material->AddTexture("_Texture", texture);
  }
  return material;
}

GameObject* TrackScene::Add(const std::string& name, Mesh* mesh, Material* material, const glm::vec3& position,
                            const glm::vec3& scale, const glm::quat& rotation) {
  GameObject* object = scene->CreateObject(name, mesh, material);
  object->transform.position = position;
  object->transform.scale = scale;
  object->transform.rotation = rotation;
  object->transform.UpdateMatrix();
  return object;
}

int TrackScene::IndexOf(const GameObject* object) const {
  // The index is a pointer difference, so the object must be an element of this scene's
  // gameObjects.
  return static_cast<int>(object - scene->gameObjects.data());
}

} // namespace testsupport
