/*
 * Works out what the car does to the picture (contact blob, lamps, sun shadow, wheel blur) and
 * hands it to shaders and materials; physics stepping, debug lines and cursor hiding are here too.
 * State between frames lives in carRendering: UpdateSunOcclusion leaves a tint there, and
 * SetCarUniforms uploads it with the car's matrix and stores how far the car's effects reach.
 * Through a hook on the scene, CarShaderVariant then swaps in cheaper shaders for objects beyond
 * that reach. SetCarUniforms therefore belongs after the car has moved and before DrawScene, or
 * the scene is drawn with an old pose.
 */
#include "car_rendering.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <spdlog/spdlog.h>

#include "asset_manager.h"
#include "car_assembly.h"
#include "car_controller.h"
#include "debug_draw.h"
#include "engine.h"
#include "game_object.h"
#include "game_state.h"
#include "material.h"
#include "mesh.h"
#include "physics_car.h"
#include "scene.h"
#include "shader.h"

CarRendering carRendering;

namespace {

constexpr int kStaticMask = 2;
constexpr float kSunRayLength = 1000.0f;
// Matches the eight-entry threshold array that WheelBlurStep takes. Step counts are clamped to it,
// which keeps the scan inside the array.
constexpr int kMaxBlurSteps = 8;
const glm::vec4 kRed(1.0f, 0.0f, 0.0f, 1.0f);
const glm::vec4 kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const glm::vec4 kYellow(1.0f, 1.0f, 0.0f, 1.0f);
const glm::vec4 kBlue(0.0f, 0.5f, 1.0f, 1.0f);

// Two triples joined into three 32-bit values (second call high).
glm::uvec3 JoinedTriples() {
  const std::array<uint16_t, 3> lo = RandomByteTriple();
  const std::array<uint16_t, 3> hi = RandomByteTriple();
  // Widened before the shift: a 16-bit value promotes to int, and 0x8000 or more shifted by 16
  // would overflow it.
  return glm::uvec3((uint32_t(hi[0]) << 16) | lo[0], (uint32_t(hi[1]) << 16) | lo[1], (uint32_t(hi[2]) << 16) | lo[2]);
}

// Gives a point in the cube from -radius to radius, not in the sphere; the callers reject the
// corners. The middle value 2^31 gives 0 on its axis.
glm::vec3 UnitJitter(float radius) {
  const glm::uvec3 u = JoinedTriples();
  const float scale = 2.3283064e-10f; // 2^-32
  return glm::vec3(float(u.x), float(u.y), float(u.z)) * scale * 2.0f * radius - glm::vec3(radius);
}

} // namespace

glm::vec3 SafeNormalize(const glm::vec3& v, const glm::vec3& fallback) {
  const float len = glm::length(v);
  return len > 1e-12f && std::isfinite(len) ? v / len : fallback;
}

glm::vec3 TransformPoint(const GameObject& object, const glm::vec3& point) {
  return glm::vec3(object.transform.matrix * glm::vec4(point, 1.0f));
}

std::array<uint16_t, 3> RandomByteTriple() {
  int r[6];
  for (int& v : r) v = std::rand() % 255;
  return {static_cast<uint16_t>((r[5] << 8) | r[2]), static_cast<uint16_t>((r[4] << 8) | r[1]),
          static_cast<uint16_t>((r[3] << 8) | r[0])};
}

glm::vec3 RandomJitter(float radius) {
  if (!(radius > 0.0f) || !std::isfinite(radius)) return glm::vec3(0.0f);
  // Inside the sphere with probability pi/6 per draw: 64 draws all failing
  // is practically impossible, but the loop must end for any input.
  glm::vec3 j(0.0f);
  for (int attempt = 0; attempt < 64; ++attempt) {
    j = UnitJitter(radius);
    if (glm::length(j) <= radius) return j;
  }
  return SafeNormalize(j, glm::vec3(0.0f)) * radius;
}

glm::vec3 BaryInterpolate(const glm::vec3& p, const glm::vec3& d, const glm::vec3& a, const glm::vec3& b,
                          const glm::vec3& c, const glm::vec3& va, const glm::vec3& vb, const glm::vec3& vc) {
  // p + s d = a + u (b - a) + v (c - a): solve [-d, e1, e2] (s, u, v) = p - a.
  const glm::vec3 e1 = b - a, e2 = c - a, r = p - a, nd = -d;
  // Cramer's rule. The determinant is 0 when the ray runs parallel to the triangle or the triangle
  // has no area; the first corner's value is then returned.
  const float det = glm::dot(nd, glm::cross(e1, e2));
  if (!(std::abs(det) > 1e-12f) || !std::isfinite(det)) return va;
  const float u = glm::dot(nd, glm::cross(r, e2)) / det;
  const float v = glm::dot(nd, glm::cross(e1, r)) / det;
  // u and v are not clamped, so a ray that misses the triangle extrapolates. With u = v = 0.25 and
  // corner values 0, 1 and 2 the result is 0.25 + 0.5 = 0.75.
  return (1.0f - u - v) * va + u * vb + v * vc;
}

float BaryInterpolate(const glm::vec3& p, const glm::vec3& d, const glm::vec3& a, const glm::vec3& b,
                      const glm::vec3& c, float va, float vb, float vc) {
  return BaryInterpolate(p, d, a, b, c, glm::vec3(va), glm::vec3(vb), glm::vec3(vc)).x;
}

// Keeps borrowed pointers: the objects and materials must outlive the drawing, and the asset
// manager's shader list must not reallocate after this.
void InitCarRendering(AssetManager& assets, GameObject* body, GameObject* headlights, GameObject* brakelights,
                      GameObject* reverselights, Material* wheelMaterial, std::vector<Material*> carMaterials) {
  CarRendering& r = carRendering;
  r.body = body;
  r.headlights = headlights;
  r.brakelights = brakelights;
  r.reverselights = reverselights;
  r.wheelMaterial = wheelMaterial;
  r.carMaterials = std::move(carMaterials);
  r.standardShader = assets.GetShader("standard");
  r.splatShader = assets.GetShader("splat");
  r.particleShader = assets.GetShader("particle");
  // Looked up quietly: resources without the twins draw everything with the full shaders.
  auto twin = [&assets](std::string_view name) -> Shader* {
    for (size_t i = 0; i < assets.shaderNames.size() && i < assets.shaders.size(); ++i)
      if (std::filesystem::path(assets.shaderNames[i]).stem().string() == name) return &assets.shaders[i];
    return nullptr;
  };
  r.standardFarShader = twin("standard_far");
  r.splatFarShader = twin("splat_far");
  r.reach = CarReach{};
  if (gEngine.scene) gEngine.scene->shaderVariant = CarShaderVariant;
}

namespace {
// Half an 8-bit step: a lamp adding less than this to the brightest texel
// (1.0, before fog, which only scales it down) can move a pixel by one step
// at most where it lies on a rounding edge.
constexpr float kHalfStep = 1.0f / 510.0f;
// A little more, for the shaders' rounding.
float Margin(float radius) { return radius * 1.001f + 0.01f; }
bool Finite(const glm::vec4& v) { return std::isfinite(v.x + v.y + v.z + v.w); }
} // namespace

// Gives up to three world-space spheres outside which the blob, the headlights and the rear lights
// make no visible difference. The formulas repeat the shaders' falloffs: if one changes there and
// not here, the far shaders can cut off light that should be seen.
CarReach ComputeCarReach(const glm::mat4& M, const glm::vec4& blob, const glm::vec4& lights, const glm::vec3& front,
                         const glm::vec3& rear) {
  CarReach reach;
  // The shaders see no car until its matrix is set, and nothing of it without a blob scale.
  if (M[3][3] < 0.5f || blob.z <= 0.0f) return reach;
  // Distances in the car's frame equal world distances only for a rigid matrix.
  bool rigid = Finite(M[0]) && Finite(M[1]) && Finite(M[2]) && Finite(M[3]) && Finite(blob) && Finite(lights) &&
               std::isfinite(front.x + front.y + front.z + rear.x + rear.y + rear.z);
  // The three axes must have unit length and be perpendicular, within 0.001. A car scaled by 1.1
  // gives 1.21 on the diagonal and ends up with unlimited reach.
  for (int i = 0; i < 3 && rigid; ++i)
    for (int j = 0; j < 3; ++j)
      rigid = rigid && std::abs(glm::dot(glm::vec3(M[i]), glm::vec3(M[j])) - (i == j ? 1.0f : 0.0f)) < 1e-3f;
  if (!rigid || !(blob.x > 0.0f && blob.y > 0.0f)) {
    // No fade (a zero size or height) leaves the blob unbounded.
    reach.everywhere = true;
    return reach;
  }
  // The blob is zero once length(local.xz) >= 1 / x or |local.y - w| >= 5 / y.
  const float up = std::abs(blob.w) + 5.0f / blob.y;
  // A sphere around the blob's upright cylinder. With blob x = 0.5, y = 2 and w = 0.5 the radius
  // is 2 and up is 0.5 + 2.5 = 3, so sqrt(4 + 9) = 3.61, or 3.62 with the margin.
  reach.spheres[0] = glm::vec4(glm::vec3(M[3]), Margin(std::sqrt(1.0f / (blob.x * blob.x) + up * up)));
  // Headlights: 1.4 I / (1 + d^2 / 150) inside the cone.
  if (lights.x > 0.0f) {
    // Solves the falloff for the distance where it has dropped to kHalfStep. Intensity 1 gives k =
    // 714 and sqrt(150 * 713), about 327 m. Ignoring the cone only makes the sphere larger than
    // needed. At k of 1 or less the lamp is too weak at any distance, and the radius is 0.
    const float k = 1.4f * lights.x / kHalfStep;
    reach.spheres[1] = glm::vec4(glm::vec3(M * glm::vec4(front, 1.0f)), k > 1.0f ? Margin(std::sqrt(150.0f * (k - 1.0f))) : 0.0f);
  }
  // Rear lights: 0.8 B exp(-d^2 / 3) behind them.
  if (lights.y > 0.0f) {
    // The same for the exponential: a brake input of 1 gives k = 408 and sqrt(3 ln 408), about
    // 4.25 m.
    const float k = 0.8f * lights.y / kHalfStep;
    reach.spheres[2] = glm::vec4(glm::vec3(M * glm::vec4(rear, 1.0f)), k > 1.0f ? Margin(std::sqrt(3.0f * std::log(k))) : 0.0f);
  }
  return reach;
}

bool InCarReach(const CarReach& reach, const glm::vec3& boundsMin, const glm::vec3& boundsMax) {
  if (reach.everywhere) return true;
  const glm::vec3 lo = glm::min(boundsMin, boundsMax), hi = glm::max(boundsMin, boundsMax);
  for (const glm::vec4& s : reach.spheres) {
    // A negative radius marks a sphere not in use. Radius 0 is still tested and counts when the
    // box contains its centre.
    if (s.w < 0.0f) continue;
    const glm::vec3 c(s);
    const float d = glm::length(c - glm::clamp(c, lo, hi));
    // Bounds that are not finite are never taken as out of reach.
    if (!(d > s.w)) return true;
  }
  return false;
}

// Null means the object keeps its own shader. A far twin is returned when the object's bounds lie
// outside the reach last stored by SetCarUniforms; a twin that is missing or did not build is
// passed over, so the full shader stays.
Shader* CarShaderVariant(const GameObject& object) {
  const CarRendering& r = carRendering;
  const Shader* own = object.material ? object.material->shader : nullptr;
  if (!own) return nullptr;
  Shader* twin = own == r.standardShader ? r.standardFarShader : own == r.splatShader ? r.splatFarShader : nullptr;
  if (!twin || twin->usesFallback || twin->program == 0) return nullptr;
  return InCarReach(r.reach, object.boundsMin, object.boundsMax) ? nullptr : twin;
}

// Collects the distinct materials that have "_Shadow", so SetupCarMaterials has to give them that
// property first; a material without it does not get the sun tint.
void InitCarRendering(AssetManager& assets, const CarParts& parts, const std::vector<GameObject*>& carObjects) {
  std::vector<Material*> materials;
  for (const GameObject* object : carObjects) {
    Material* m = object ? object->material : nullptr;
    if (m && m->FindProperty("_Shadow") && std::find(materials.begin(), materials.end(), m) == materials.end())
      materials.push_back(m);
  }
  InitCarRendering(assets, parts.body, parts.headlights, parts.brakelights, parts.reverselights,
                   parts.wheel ? parts.wheel->material : nullptr, std::move(materials));
}

bool IsCursorWanted(const GameState& state) {
  return !state.intro && (state.replay.IsPlaying() || state.showGUI);
}

void BuildSunRays(const GameObject* sunObject) {
  CarRendering& r = carRendering;
  if (sunObject) {
    r.sunDirection = SafeNormalize(glm::vec3(sunObject->transform.matrix[1]), glm::vec3(0.0f, 1.0f, 0.0f));
  } else {
    spdlog::warn("Sun direction object (_sundir) not found. Sun direction set to top down.");
    r.sunDirection = glm::vec3(0.0f, 1.0f, 0.0f);
  }
  int stored = 0;
  while (stored < CarRendering::kSunRayCount) {
    const glm::vec3 j = UnitJitter(0.2f);
    // Rejects the corners of the cube, which keeps the rays within about 11.5 degrees of the sun.
    // The directions are not normalised; their lengths run from 0.8 to 1.2.
    if (glm::length(j) > 0.2f) continue;
    r.sunRayDirections[stored++] = r.sunDirection + j;
  }
}

// Moves the occlusion toward the share of blocked rays. From 0, with half the rays blocked and dt
// 0.02, the weight is 0.1 and the result 0.05. When no time has passed it stays put.
float StepSunOcclusion(float occlusion, int hits, float dt) {
  if (!(dt > 0.0f)) return occlusion;
  // A long frame would weigh the new sample by more than 1 and overshoot.
  const float w = std::clamp(5.0f * dt, 0.0f, 1.0f);
  const float target = std::clamp(hits / float(CarRendering::kSunRayCount), 0.0f, 1.0f);
  return (1.0f - w) * occlusion + w * target;
}

// Occlusion 0 gives white, 1 gives the shadow colour; 0.5 turns a channel of 0.4 into 0.2 + 0.5 =
// 0.7.
glm::vec4 ShadowTint(const glm::vec4& shadowColor, float occlusion) {
  return shadowColor * occlusion + glm::vec4(1.0f - occlusion);
}

// Picks the first threshold above the wheel's speed, whichever way it turns, or the last step when
// none is. The thresholds must ascend, and steps - 1 of them are read. With 4 steps and thresholds
// 10, 20, 30, speed 15 gives step 1 and speed 35 gives step 3.
int WheelBlurStep(int steps, const float thresholds[8], float wheelSpeed) {
  steps = std::clamp(steps, 1, kMaxBlurSteps);
  int step = steps - 1;
  if (step > 0) {
    const float w = std::abs(wheelSpeed);
    for (int i = 0; i <= steps - 2; ++i)
      if (thresholds[i] > w) {
        step = i;
        break;
      }
  }
  return step;
}

float WheelBlurOffset(int step, int steps) {
  steps = std::clamp(steps, 1, kMaxBlurSteps);
  return float(step) / float(steps);
}

glm::vec4 BlobParams(float fadeSize, float fadeHeight, float scale, float centerHeight) {
  // A zero size becomes 0, not infinity. ComputeCarReach takes that as a blob without a fade and,
  // when the blob has a scale, keeps the full shaders everywhere.
  auto inv = [](float v) { return v != 0.0f && std::isfinite(1.0f / v) ? 1.0f / v : 0.0f; };
  return glm::vec4(inv(fadeSize), inv(fadeHeight), scale, centerHeight);
}

void UpdateSunOcclusion(float dt) {
  CarRendering& r = carRendering;
  int hits = 0;
  if (game.pcar.body.body && gEngine.physics.dynamicsWorld) {
    const glm::vec3 origin = game.pcar.body.GetPosition();
    for (const glm::vec3& d : r.sunRayDirections) {
      const RaycastHit hit = gEngine.physics.Raycast(origin, d, kSunRayLength, kStaticMask);
      // A hit on an object with user index 100 or above does not shade the car, though its debug
      // line below is red all the same.
      const bool blocked = hit.HasHit() && hit.collisionObject->getUserIndex() < 100;
      if (blocked) ++hits;
      if (r.debugSunRays) {
        if (hit.HasHit())
          DebugDraw::Line(origin, hit.hitPointWorld, kRed);
        else
          DebugDraw::Line(origin, origin + d * kSunRayLength, kGreen);
      }
    }
  }
  r.sunOcclusion = StepSunOcclusion(r.sunOcclusion, hits, dt);
  r.carShadowTint = ShadowTint(game.shadowColor, r.sunOcclusion);
}

void DrawRaycastDebug() {
  CarRendering& r = carRendering;
  r.raycastDebug = RaycastDebugInfo{};
  if (!game.debugRaycastF3 || !gEngine.physics.dynamicsWorld) return;
  const Camera& camera = gEngine.camera;
  const RaycastHit hit = gEngine.physics.Raycast(camera.position, camera.forward, 1000.0f, -1);
  if (!hit.HasHit()) return;
  const btCollisionObject* object = hit.collisionObject;
  RaycastDebugInfo& info = r.raycastDebug;
  info.hitObject = object;
  info.userIndex = object->getUserIndex();
  info.userIndex2 = object->getUserIndex2();
  info.userIndex3 = object->getUserIndex3();
  info.userPointer = object->getUserPointer();
  info.triangleIndex = hit.triangleIndex;
  // The second user index is the object's place in scene.gameObjects; a negative one names no
  // object. It is range-checked, as are the triangle and vertex indices below, because a stale or
  // bad index would read past the lists.
  if (info.userIndex2 < 0 || !gEngine.scene) return;
  Scene& scene = *gEngine.scene;
  if (static_cast<size_t>(info.userIndex2) >= scene.gameObjects.size()) {
    spdlog::error("Index from mesh is bad, {}", info.userIndex2);
    return;
  }
  const GameObject& go = scene.gameObjects[static_cast<size_t>(info.userIndex2)];
  if (!go.mesh || hit.triangleIndex < 0) return;
  const Mesh& mesh = *go.mesh;
  const size_t t = static_cast<size_t>(hit.triangleIndex);
  if (3 * t + 2 >= mesh.indices.size()) return;
  glm::vec3 p[3];
  glm::vec3 w[3];
  for (int k = 0; k < 3; ++k) {
    const uint32_t index = mesh.indices[3 * t + size_t(k)];
    if (index >= mesh.vertices.size()) return;
    p[k] = TransformPoint(go, mesh.vertices[index].position);
    w[k] = mesh.vertices[index].splat;
  }
  const glm::vec4 pink(255.0f / 255.0f, 105.0f / 255.0f, 180.0f / 255.0f, 1.0f);
  DebugDraw::Line(p[0], p[1], pink);
  DebugDraw::Line(p[1], p[2], pink);
  DebugDraw::Line(p[2], p[0], pink);
  const float channels[4] = {0.0f, 1.0f, 2.0f, 4.0f};
  float value[3];
  for (int k = 0; k < 3; ++k) {
    DebugDraw::Ray(p[k], hit.hitNormalWorld, glm::vec4(w[k], 1.0f));
    value[k] = BlendSplatValues(channels, w[k]);
    DebugDraw::Ray(p[k], -hit.hitNormalWorld * value[k], kYellow);
  }
  const float atHit =
      BaryInterpolate(camera.position, camera.forward, p[0], p[1], p[2], value[0], value[1], value[2]);
  DebugDraw::Ray(hit.hitPointWorld, -hit.hitNormalWorld * atHit, kRed);
}

void StepPhysics(float dt) {
  // A zero, negative or NaN time leaves bodies and wheels where the last step put them. The wheels
  // are updated last, after SyncTransforms.
  if (!(dt > 0.0f)) return;
  gEngine.physics.Step(dt);
  gEngine.physics.SyncTransforms();
  game.pcar.UpdateWheelObjects();
}

void DrawCarDebug() {
  CarRendering& r = carRendering;
  PhysicsCar& pcar = game.pcar;
  pcar.drawDebugTriangles = game.debugLinesF2;
  if ((game.debugLinesF1 || game.debugLinesF2) && r.body) {
    const bool f1 = game.debugLinesF1;
    const glm::mat4& M = r.body->transform.matrix;
    const glm::vec3 up = SafeNormalize(glm::vec3(M[1]), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 side = SafeNormalize(glm::vec3(M[0]), glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::vec3 f = 0.05f * -SafeNormalize(glm::vec3(M[2]), glm::vec3(0.0f, 0.0f, 1.0f));
    for (const WheelState& wheel : pcar.wheels) {
      const glm::vec3 mount = glm::vec3(M * glm::vec4(wheel.mountPosition, 1.0f));
      // suspensionLength includes the wheel's radius, so the wheel centre W lies one radius above
      // C: with length 0.5 and radius 0.3, C is 0.5 and W 0.2 below the mount.
      const glm::vec3 C = mount - up * wheel.suspensionLength;
      const glm::vec3 W = mount - up * (wheel.suspensionLength - pcar.wheelRadius);
      const glm::vec3 T = mount - up * pcar.suspensionTravel;
      const glm::vec3 R = mount - up * pcar.rideHeight;
      const glm::vec3 H = mount - up * pcar.wheelMaxHeight;
      // Red means no contact. The splat weights serve as the colour when the wheel uses its own
      // surface; otherwise pale green marks a gravelAudioMult of 1 or more, and white the rest.
      glm::vec4 surfaceColor = kRed;
      if (wheel.hasContact && wheel.hitSurface) {
        if (wheel.hitSurface == &wheel.surface)
          surfaceColor = glm::vec4(glm::vec3(wheel.splatWeights), 1.0f);
        else if (wheel.hitSurface->gravelAudioMult >= 1.0f)
          surfaceColor = glm::vec4(0.5f, 1.0f, 0.5f, 1.0f);
        else
          surfaceColor = glm::vec4(1.0f);
      }
      if (f1) {
        DebugDraw::Line(mount, R, kBlue);
        DebugDraw::Ray(R - f, 2.0f * f, kBlue);
        DebugDraw::Line(R, T, kGreen);
        DebugDraw::Ray(T - f, 2.0f * f, kGreen);
      }
      DebugDraw::Ray(C, up * 0.5f, surfaceColor);
      DebugDraw::Circle(C, wheel.springForce * 0.01f, up, surfaceColor, 32);
      DebugDraw::Cross(pcar.forcePoint, 0.1f, kBlue);
      if (f1) {
        DebugDraw::Circle(mount, 0.05f, up, glm::vec4(1.0f, 0.0f, 1.0f, 1.0f), 32);
        DebugDraw::Circle(W, pcar.wheelRadius, side, kYellow, 32);
        DebugDraw::Circle(H, pcar.wheelRadius, side, glm::vec4(1.0f, 1.0f, 0.0f, 0.3f), 32);
      }
    }
  }
  if (r.drawIntroLookAt) DebugDraw::Cross(game.introCameraLookAtPoint, 2.0f, kBlue);
}

void SetCarUniforms() {
  CarRendering& r = carRendering;
  if (!r.body) return;
  r.blobPosition = glm::vec4(r.body->transform.position, r.blobPosition.w);
  // Rebuilt before it is read, so that the reach and the shaders both get the current pose.
  r.body->transform.UpdateMatrix();
  const glm::mat4& M = r.body->transform.matrix;
  const glm::vec4 blob = BlobParams(game.blobFadeSize, game.blobFadeHeight, game.blobScale, game.blobFadeCenterHeight);
  const glm::vec4 lights(car.headlightsOn ? car.lightsIntensity : 0.0f, car.brakeInput, 0.0f, 0.0f);
  // Computed from the same values the shaders receive below, so the reach matches what they draw.
  r.reach = ComputeCarReach(M, blob, lights, car.frontLightsPosition, car.rearLightsPosition);
  for (Shader* shader : {r.standardShader, r.splatShader, r.particleShader}) {
    if (!shader) continue;
    shader->Bind();
    shader->SetMatrix("_CarMatrix", M);
    shader->SetVector("_BlobParams", blob);
    shader->SetVector("_ShadowMult", game.shadowColor);
    shader->SetVector("_CarLights", lights);
    shader->SetVector("_FrontLightsPosition", glm::vec4(car.frontLightsPosition, 1.0f));
    shader->SetVector("_RearLightsPosition", glm::vec4(car.rearLightsPosition, 1.0f));
  }
  for (Material* m : r.carMaterials)
    if (m && m->FindProperty("_Shadow")) m->SetVector("_Shadow", r.carShadowTint);

  // One clamped count serves both calls, which keeps the offset below 1: step 3 of 4 gives 0.75.
  const int steps = std::clamp(game.wheelMotionBlurSteps, 1, kMaxBlurSteps);
  r.wheelBlurStep = WheelBlurStep(steps, game.wheelMotionBlurThresholds, game.pcar.wheelAngularVelocity);
  if (r.wheelMaterial && r.wheelMaterial->FindProperty("_UVOffset"))
    r.wheelMaterial->SetFloat("_UVOffset", WheelBlurOffset(r.wheelBlurStep, steps));

  // Up to this value the lamp object stays hidden, while the light sent in _CarLights follows the
  // brake input from 0.
  if (r.brakelights) r.brakelights->render = car.brakeInput > 0.05f;
  if (r.reverselights) r.reverselights->render = car.overallRatio < 0.0f;
  if (r.headlights) r.headlights->render = car.headlightsOn;
}

void DrawScene() {
  if (gEngine.scene) gEngine.scene->Draw();
}

void UpdateCursorPolicy(float realDt) {
  if (game.cursorOverride) return;
  const glm::vec2 p = gEngine.input.GetCursorPosition();
  bool recent;
  if (p.x != game.lastMousePosition.x || p.y != game.lastMousePosition.y) {
    game.lastMousePosition = p;
    game.cursorIdleTimer = game.cursorHideDelay;
    recent = true;
  } else {
    // Runs down while the pointer rests: with a cursorHideDelay of 2 the cursor hides once more
    // than 2 seconds have passed without movement.
    game.cursorIdleTimer -= realDt;
    recent = game.cursorIdleTimer >= 0.0f;
  }
  const bool visible = IsCursorWanted(game) && recent;
  // visible and cursorLocked are meant to be opposites, so equal values mean the wanted state has
  // changed. The lock is set only then, not on every frame.
  if (visible == game.cursorLocked) {
    game.cursorLocked = !visible;
    gEngine.input.SetMouseLock(game.cursorLocked);
  }
}
