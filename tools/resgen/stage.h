#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "gltf_builder.h"

namespace resgen {

// What the config writer and the report need to know about the stage.
struct StageInfo {
  float length = 0.0f; // metres along the centre line, start to finish
  float climb = 0.0f;  // highest minus lowest road point
  int checkpoints = 0;
  int hairpins = 0;
  size_t triangles = 0;
  size_t objects = 0; // top-level nodes
  glm::vec3 startPosition{0.0f};
  glm::vec3 startForward{0.0f, 0.0f, 1.0f};
  glm::quat startRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 introCameraPosition{0.0f};
  glm::vec3 introLookAt{0.0f};
  std::string splatId; // "splat:" section name suffix
  // Splat channels 0, R, G, B and their surface names.
  std::vector<std::string> channelSurfaces;
};

// Builds res/maps/dorrow/dorrow.glb into `model`.
StageInfo BuildStage(GltfBuilder& model);

// One tiny triangle per splat channel, 30 m below `origin` and 2 m apart, with
// the channel's material: the track reads the channels' surfaces from them.
void AddSplatSources(GltfBuilder& model, const std::string& nodeName, const glm::vec3& origin,
                     const std::vector<std::string>& channelSurfaces, const int (&materials)[4]);

} // namespace resgen
