#pragma once

// Builds one binary glTF file in the engine's conventions: tightly packed
// float attributes POSITION, TEXCOORD_0, COLOR_0 (VEC4) and _SPLAT (VEC4),
// 32-bit triangle indices, top-level nodes only, embedded PNGs.

#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

namespace resgen {

struct Vertex {
  glm::vec3 position{0.0f};
  glm::vec2 uv0{0.0f};
  glm::vec4 color{1.0f};
  glm::vec4 splat{0.0f};
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  bool hasSplat = false;

  uint32_t Add(const Vertex& v) {
    vertices.push_back(v);
    return static_cast<uint32_t>(vertices.size() - 1);
  }
  void Triangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
  void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  size_t TriangleCount() const { return indices.size() / 3; }
};

struct NodeTransform {
  glm::vec3 translation{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f}; // glm order: w, x, y, z
  glm::vec3 scale{1.0f};
};

class GltfBuilder {
public:
  GltfBuilder();
  ~GltfBuilder();
  GltfBuilder(const GltfBuilder&) = delete;
  GltfBuilder& operator=(const GltfBuilder&) = delete;

  int AddImage(const std::string& name, const std::vector<uint8_t>& png);
  // A texture over an image, repeating in both directions.
  int AddTexture(int image);
  int AddMaterial(const std::string& name, int texture, bool blend = false);
  int AddMesh(const std::string& name, const MeshData& mesh, int material);
  int AddNode(const std::string& name, int mesh, const NodeTransform& transform = {});

  // Triangles of every node's mesh (a shared mesh counts once per node, as drawn).
  size_t TriangleCount() const { return triangles_; }
  size_t NodeCount() const;
  size_t MeshCount() const;
  size_t TextureCount() const;
  size_t MaterialCount() const;

  // The whole .glb as bytes.
  std::vector<uint8_t> Serialize() const;

private:
  int AddView(const void* data, size_t size, int target);
  int AddAccessor(int view, int componentType, int type, size_t count, const std::vector<double>& min = {},
                  const std::vector<double>& max = {});

  struct Impl;
  Impl* impl_;
  std::vector<size_t> meshTriangles_;
  size_t triangles_ = 0;
};

} // namespace resgen
