#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <glm/glm.hpp>
#include <utility>
#include <vector>

struct Vertex {
  glm::vec3 position{0.0f};
  glm::vec2 uv0{0.0f};
  glm::vec2 uv1{0.0f};
  glm::vec3 color{0.0f};
  glm::vec3 splat{0.0f};
};
static_assert(sizeof(Vertex) == 52, "Vertex is uploaded as 13 tightly packed floats");

// Component-wise min and max of the positions (+FLT_MAX / -FLT_MAX when empty).
std::pair<glm::vec3, glm::vec3> ComputeVertexBounds(const std::vector<Vertex>& vertices);

// Below this squared cross-product length a triangle has no area.
constexpr float kDegenerateCrossLengthSq = 1.4210855e-14f; // 2^-46

// Drops triangles without area and triangles that index past `vertexCount`,
// in one pass, keeping the order of the rest. Triples are counted from the
// end, so the first (count mod 3) indices are left at the front untested
// (unless one of them is out of range: then they go too). Returns the number
// of triangles dropped for a bad index.
size_t RemoveBadTriangles(std::vector<uint32_t>& indices, const std::vector<Vertex>& vertices);

class Mesh {
public:
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  int drawType = 0;
  glm::vec3 boundsMin{0.0f};
  glm::vec3 boundsMax{0.0f};
  int indexCount = 0;
  GLuint vao = 0;
  GLuint vbo = 0;
  GLuint ibo = 0;
  bool valid = false;

  Mesh() = default;
  Mesh(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, int drawType);
  ~Mesh();
  // A moved-from mesh owns no GL objects.
  Mesh(Mesh&& other) noexcept;
  Mesh& operator=(Mesh&& other) noexcept;
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  // CPU side only: copy, clean the triangle list, compute the bounds cube.
  void SetData(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices);
  // Makes the GL objects (after freeing any from an earlier build).
  void Build();
  // Frees the GL objects if any (no GL call when never built).
  void Delete();
  bool Bind() const;
};
