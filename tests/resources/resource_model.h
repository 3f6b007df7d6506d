#pragma once

// Reads a generated .glb with tinygltf into plain node and primitive records,
// checking the attribute conventions the engine's reader relies on on the way.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "config_file.h"

namespace resourcetest {

struct Primitive {
  std::string material;
  bool materialBlend = false;
  bool hasBaseColorTexture = false;
  std::vector<glm::vec3> positions;
  std::vector<glm::vec4> splat; // empty without _SPLAT
  std::vector<uint32_t> indices;
};

struct Node {
  std::string name;
  glm::vec3 translation{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
  bool hasMesh = false;
  std::vector<Primitive> primitives;

  glm::mat4 Matrix() const;
  glm::vec3 ToWorld(glm::vec3 p) const { return glm::vec3(Matrix() * glm::vec4(p, 1.0f)); }
};

struct Model {
  bool loaded = false;
  std::vector<std::string> problems; // broken conventions, one line each
  std::vector<Node> nodes;           // the default scene's top-level nodes, in order
  size_t meshPrimitives = 0;         // every primitive of every mesh (the engine makes a mesh of each)
  size_t textures = 0;
  size_t materials = 0;
  size_t images = 0;
};

Model LoadModel(const std::string& path);

// Scene objects the engine creates: one per primitive of a node, one for a node without mesh.
size_t ObjectCount(const Model& model);
size_t TriangleCount(const Model& model);

// A value of a parsed config file ("" when absent), and a "a, b, c" list of numbers.
std::string ConfigValue(const ConfigData& data, const std::string& section, const std::string& key);
std::vector<float> ConfigFloats(const ConfigData& data, const std::string& section, const std::string& key);

bool StartsWith(const std::string& s, const std::string& prefix);
bool EndsWith(const std::string& s, const std::string& suffix);
bool Contains(const std::string& s, const std::string& part);

} // namespace resourcetest
