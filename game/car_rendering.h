#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

class AssetManager;
class GameObject;
class Material;
class Shader;
class btCollisionObject;
struct GameState;

// v / |v|, or the fallback for a zero or non-finite vector.
glm::vec3 SafeNormalize(const glm::vec3& v, const glm::vec3& fallback);

// A game object's model matrix applied to a point (w = 1).
glm::vec3 TransformPoint(const GameObject& object, const glm::vec3& point);

// Three 16-bit values from six rand() calls, each reduced to 0..254.
std::array<uint16_t, 3> RandomByteTriple();
// A jitter vector: each component u * 2^-32 * 2 * radius - radius from two
// joined triples; resampled while longer than radius (a bounded number of
// times, then shortened onto the sphere). Zero for radius <= 0.
glm::vec3 RandomJitter(float radius);

// The barycentric blend of va, vb, vc at the point where p + s d meets the
// triangle's plane; va for a ray parallel to the plane or a flat triangle.
glm::vec3 BaryInterpolate(const glm::vec3& p, const glm::vec3& d, const glm::vec3& a, const glm::vec3& b,
                          const glm::vec3& c, const glm::vec3& va, const glm::vec3& vb, const glm::vec3& vc);
float BaryInterpolate(const glm::vec3& p, const glm::vec3& d, const glm::vec3& a, const glm::vec3& b,
                      const glm::vec3& c, float va, float vb, float vc);

// The camera ray's hit for the tuning window (-1 and null without a hit).
struct RaycastDebugInfo {
  const btCollisionObject* hitObject = nullptr;
  int userIndex = -1;
  int userIndex2 = -1;
  int userIndex3 = -1;
  void* userPointer = nullptr;
  int triangleIndex = -1;
};

// Where the car's blob shadow and lamp light can change a pixel: spheres
// (xyz centre, w radius; a negative radius is none) about the blob's centre,
// the headlights and the rear lights, or everywhere when no bound holds.
struct CarReach {
  std::array<glm::vec4, 3> spheres{glm::vec4(0.0f, 0.0f, 0.0f, -1.0f), glm::vec4(0.0f, 0.0f, 0.0f, -1.0f),
                                   glm::vec4(0.0f, 0.0f, 0.0f, -1.0f)};
  bool everywhere = false;
};

// The reach of what the world shaders draw from these car uniforms: the blob
// where its fades are above zero, each lamp out to where its light on the
// brightest texel falls below half an 8-bit step. Everywhere for a car matrix
// that is not rigid or values that are not finite.
CarReach ComputeCarReach(const glm::mat4& carMatrix, const glm::vec4& blobParams, const glm::vec4& carLights,
                         const glm::vec3& frontLightsPosition, const glm::vec3& rearLightsPosition);
// True when the box (either corner order) meets one of the reach's spheres.
bool InCarReach(const CarReach& reach, const glm::vec3& boundsMin, const glm::vec3& boundsMax);

// The car's visible parts, materials and the world shaders the frame sets up,
// the sun, and what the tuning window shows.
struct CarRendering {
  static constexpr int kSunRayCount = 20;

  GameObject* body = nullptr;
  GameObject* headlights = nullptr;
  GameObject* brakelights = nullptr;
  GameObject* reverselights = nullptr;
  Material* wheelMaterial = nullptr;
  std::vector<Material*> carMaterials; // those with "_Shadow", "_BlobTexture", "_UVOffset"
  Shader* standardShader = nullptr;
  Shader* splatShader = nullptr;
  Shader* particleShader = nullptr;
  // Twins of "standard" and "splat" without the car's effect, for objects
  // wholly out of its reach (null when the resources lack them).
  Shader* standardFarShader = nullptr;
  Shader* splatFarShader = nullptr;
  // The reach of the uniforms SetCarUniforms set last.
  CarReach reach;

  glm::vec3 sunDirection{0.0f, 1.0f, 0.0f};
  std::array<glm::vec3, kSunRayCount> sunRayDirections{};
  float sunOcclusion = 0.0f;
  glm::vec4 carShadowTint{0.0f};
  glm::vec4 blobPosition{0.0f, 0.0f, 0.0f, 0.02f};
  bool debugSunRays = false;
  bool drawIntroLookAt = false;
  RaycastDebugInfo raycastDebug;
  int wheelBlurStep = 0;
};
extern CarRendering carRendering;

// Start-up, after the car assembly: the car parts and materials the frame
// steps change, the shaders "standard", "splat" and "particle" and their
// twins; installs CarShaderVariant as the scene's shader variant.
void InitCarRendering(AssetManager& assets, GameObject* body, GameObject* headlights, GameObject* brakelights,
                      GameObject* reverselights, Material* wheelMaterial, std::vector<Material*> carMaterials);

struct CarParts;
// The same from the assembled car: the wheel object's material and every
// distinct material of the car objects that has "_Shadow".
void InitCarRendering(AssetManager& assets, const CarParts& parts, const std::vector<GameObject*>& carObjects);

// The scene's shader variant: the twin without the car's effect for an
// object of "standard" or "splat" whose bounds lie wholly out of the reach;
// null (its own shader) otherwise.
Shader* CarShaderVariant(const GameObject& object);

// Outside the intro, while a replay with frames plays or the GUI is shown.
bool IsCursorWanted(const GameState& state);

// Start-up, after the track and the car: the sun direction (the sun object's
// local Y axis, straight up without one) and the twenty jittered ray directions.
void BuildSunRays(const GameObject* sunObject);

// The pure parts of the frame steps.
// One smoothing step of the occlusion toward hits / 20; the weight is kept in [0, 1].
float StepSunOcclusion(float occlusion, int hits, float dt);
glm::vec4 ShadowTint(const glm::vec4& shadowColor, float occlusion);
// The wheel blur column: steps clamped to 1..8.
int WheelBlurStep(int steps, const float thresholds[8], float wheelSpeed);
float WheelBlurOffset(int step, int steps);
// (1 / fade size, 1 / fade height, scale, centre height); a zero size or
// height gives no fade (0) instead of infinity.
glm::vec4 BlobParams(float fadeSize, float fadeHeight, float scale, float centerHeight);

// Frame steps, in this order, around the others (see the frame loop):
//   MixCarAudio, ApplyPauseTimeScale
//   UpdateSunOcclusion(dt), DrawRaycastDebug()
//   StepPhysics(dt)
//   UpdateParticles(dt)
//   UpdateCameras()
//   UpdateListener(realDt)
//   DrawCarDebug()
//   SetCarUniforms()
//   DrawScene()
//   DrawParticles()
//   UpdateCursorPolicy(realDt)
// dt is the time-scaled frame time, realDt the engine's.
void UpdateSunOcclusion(float dt);
void DrawRaycastDebug();
void StepPhysics(float dt);
void DrawCarDebug();
void SetCarUniforms();
void DrawScene();
void UpdateCursorPolicy(float realDt);
