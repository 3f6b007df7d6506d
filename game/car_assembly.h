#pragma once

#include <string>
#include <string_view>
#include <vector>

class AssetManager;
class CarController;
class GameObject;
class Material;
class Physics;
class Scene;
class Texture;
struct GameState;

// The car model's objects by role; null until found.
struct CarParts {
  GameObject* body = nullptr;
  GameObject* windows = nullptr;
  GameObject* hull = nullptr; // the collider
  GameObject* wheel = nullptr;
  GameObject* headlights = nullptr;
  GameObject* brakelights = nullptr;
  GameObject* reverselights = nullptr;
};

// The part, or the placeholder standing in for a missing one.
GameObject* PartOrPlaceholder(GameObject* part, GameObject& placeholder);

// Looks up the body material (car stem + "_body") and gives every distinct
// material of the car objects its shadow properties ("_Shadow",
// "_BlobTexture", "_UVOffset"). Returns the body material (material 0 when missing).
Material* SetupCarMaterials(AssetManager& assets, const std::vector<GameObject*>& carObjects,
                            std::string_view carStem, Texture* shadowBlob);

// Builds the car from the objects the reader made for the car model: parts by
// name, the hull's convex body at the start pose (state.startPosition,
// state.startRotation as Euler angles), the car action, four wheels, bound
// parts, lights and the wheel's blur offset. 0 when the car stands ready; 1
// (logged) when it cannot be built: no usable collider, or a scene too small
// for the track and the car. Without a body part, parts.body is `placeholder`,
// bound to the car's body; it must live as long as the physics world. On 1,
// `reason` (when given) gets a short text for the player's screen.
int AssembleCar(Scene& scene, Physics& physics, AssetManager& assets, const std::vector<GameObject*>& carObjects,
                Material* bodyMaterial, GameState& state, CarController& controller, GameObject& placeholder,
                CarParts& parts, std::string* reason = nullptr);
