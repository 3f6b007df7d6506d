#include "straight_stage.h"

#include <cmath>
#include <cstdio>
#include <default_car.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include "common.h"
#include "textures.h"

namespace resgen {

namespace {
constexpr float kHalfWidth = 5.0f;  // carriageway plus a little verge
constexpr float kStep = 4.0f;       // rows of the road strip
constexpr float kGrassHalf = 60.0f; // the flat field on both sides

// Flat strip along +Z from z0 to z1, lateral half width `half`, at height y.
MeshData Strip(float z0, float z1, float half, float y, bool splat, float uvPerMetre) {
  MeshData m;
  m.hasSplat = splat;
  const int rows = static_cast<int>(std::ceil((z1 - z0) / kStep));
  for (int r = 0; r <= rows; ++r) {
    const float z = std::min(z1, z0 + r * kStep);
    for (int c = 0; c < 2; ++c) {
      Vertex v;
      const float x = c == 0 ? half : -half;
      v.position = {x, y, z};
      v.uv0 = splat ? glm::vec2(c == 0 ? 0.0f : 1.0f, z / (2.0f * 3.5f))
                    : glm::vec2(x * uvPerMetre, z * uvPerMetre);
      // A little shading along the road, so the picture is never one colour.
      const float l = 0.9f + 0.1f * std::sin(z * 0.05f);
      v.color = {l, l, l, 1.0f};
      m.Add(v);
    }
  }
  for (int r = 0; r < rows; ++r) {
    const uint32_t a = static_cast<uint32_t>(r * 2), b = a + 1, d = a + 2, e = a + 3;
    // Normal up: +X is left of a car heading +Z.
    m.Triangle(a, b, e);
    m.Triangle(a, e, d);
  }
  return m;
}

MeshData Box(glm::vec3 size) {
  MeshData m;
  const glm::vec3 h = size * 0.5f;
  const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const glm::vec3& n : normals) {
    const glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    const glm::vec3 w = glm::cross(n, u);
    const glm::vec3 corners[4] = {n - u - w, n + u - w, n + u + w, n - u + w};
    uint32_t idx[4];
    for (int k = 0; k < 4; ++k) {
      Vertex v;
      v.position = corners[k] * h;
      v.uv0 = {(k == 1 || k == 2) ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f};
      idx[k] = m.Add(v);
    }
    m.Quad(idx[0], idx[1], idx[2], idx[3]);
  }
  return m;
}
} // namespace

StageInfo BuildStraightStage(GltfBuilder& model) {
  StageInfo info;
  info.length = kStraightLength;
  info.splatId = "straight";
  info.channelSurfaces = {"tarmac", "gravel", "snow", "verge"};

  auto tex = [&](const char* name, const Image& img) {
    return model.AddTexture(model.AddImage(name, EncodePng(img)));
  };
  const int tarmac = tex("straight_tarmac", TarmacTexture());
  const int gravel = tex("straight_gravel", GravelTexture());
  const int snow = tex("straight_snow", SnowTexture());
  const int verge = tex("straight_verge", VergeTexture());
  const int grass = tex("straight_grass", GrassTexture());
  const int barrier = tex("straight_barrier", BarrierTexture());

  const int matRoad = model.AddMaterial("splat:straight_road", tarmac);
  const int matCh[4] = {model.AddMaterial("straight_tarmac_ch:0", tarmac),
                        model.AddMaterial("straight_gravel_ch:r", gravel),
                        model.AddMaterial("straight_snow_ch:g", snow),
                        model.AddMaterial("straight_verge_ch:b", verge)};
  const int matGrass = model.AddMaterial("grass", grass);
  const int matCheckpoint = model.AddMaterial("checkpoint", barrier);

  // The road runs along +Z from 20 m behind the start to 250 m past the finish.
  const float z0 = -20.0f, z1 = kStraightLength + 250.0f;
  model.AddNode("road_00", model.AddMesh("road_00", Strip(z0, z1, kHalfWidth, 0.0f, true, 0.0f), matRoad));
  // The field sits a little lower on both sides, so a car that leaves the road still lands.
  NodeTransform left, right;
  left.translation = {kHalfWidth + kGrassHalf, 0.0f, 0.0f};
  right.translation = {-(kHalfWidth + kGrassHalf), 0.0f, 0.0f};
  const int field = model.AddMesh("field", Strip(z0, z1, kGrassHalf, -0.05f, false, 0.2f), matGrass);
  model.AddNode("field_left", field, left);
  model.AddNode("field_right", field, right);

  // Checkpoints: tall boxes across the road.
  const int chk = model.AddMesh("checkpoint", Box({30.0f, 16.0f, 3.0f}), matCheckpoint);
  const char* const names[kStraightCheckpoints] = {"first", "second", "finish"};
  for (int k = 1; k <= kStraightCheckpoints; ++k) {
    NodeTransform tr;
    tr.translation = {0.0f, 0.0f, kStraightLength * k / kStraightCheckpoints};
    char name[48];
    std::snprintf(name, sizeof(name), "chk_%s.%03d", names[k - 1], k);
    model.AddNode(name, chk, tr);
  }
  info.checkpoints = kStraightCheckpoints;

  // Start pose, facing +Z, at ride height above the road.
  NodeTransform start;
  start.translation = {0.0f, defaultcar::rideHeight, 0.0f};
  model.AddNode("car_strt", -1, start);
  info.startPosition = start.translation;
  info.startForward = {0.0f, 0.0f, 1.0f};
  info.startRotation = start.rotation;
  info.introCameraPosition = {5.5f, 1.8f, 11.0f};
  info.introLookAt = {0.0f, 0.5f, 0.0f};

  NodeTransform sun;
  sun.rotation = glm::rotation(glm::vec3(0, 1, 0), glm::normalize(glm::vec3(-0.45f, 0.78f, -0.42f)));
  sun.translation = {0.0f, 50.0f, 0.0f};
  model.AddNode("straight_sundir", -1, sun);

  // One splat source per channel, below the ground.
  AddSplatSources(model, "splatsrc:straight", glm::vec3(0.0f), info.channelSurfaces, matCh);

  info.triangles = model.TriangleCount();
  info.objects = model.NodeCount();
  return info;
}

} // namespace resgen
