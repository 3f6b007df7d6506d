/*
 * Turns vertex and index lists into a cleaned CPU mesh and, as a separate step, into GL buffers.
 * SetData copies the lists, filters the triangles and computes bounds without touching GL; Build
 * then uploads whatever the lists hold at that moment. Later changes to the lists reach the GPU
 * only through another Build. The GL names have a single owner, so moves hand them over and leave
 * zeros behind.
 */
#include "mesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <spdlog/spdlog.h>
#include <utility>

#include "gl_utils.h"

std::pair<glm::vec3, glm::vec3> ComputeVertexBounds(const std::vector<Vertex>& vertices) {
  glm::vec3 min(FLT_MAX), max(-FLT_MAX);
  for (const Vertex& v : vertices) {
    min = glm::min(min, v.position);
    max = glm::max(max, v.position);
  }
  return {min, max};
}

// Compacts in place: the write position never passes the read position, so a kept triple only
// lands on slots already examined. With 7 indices the remainder is 1 and the triples start at 1
// and 4.
size_t RemoveBadTriangles(std::vector<uint32_t>& indices, const std::vector<Vertex>& vertices) {
  const size_t vertexCount = vertices.size();
  const size_t remainder = indices.size() % 3;
  size_t outOfRange = 0;
  size_t write = remainder;
  // The leading remainder is never tested for area, but it must not point past the vertices.
  for (size_t i = 0; i < remainder; ++i) {
    // One bad index discards the whole remainder, counted once, and the first kept triple then
    // moves to slot 0.
    if (indices[i] >= vertexCount) {
      write = 0;
      ++outOfRange;
      break;
    }
  }
  for (size_t read = remainder; read + 3 <= indices.size(); read += 3) {
    const uint32_t i0 = indices[read], i1 = indices[read + 1], i2 = indices[read + 2];
    if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
      ++outOfRange;
      continue;
    }
    const glm::vec3& p0 = vertices[i0].position;
    const glm::vec3 c = glm::cross(vertices[i1].position - p0, vertices[i2].position - p0);
    // The cross product's length is twice the triangle's area. Triangles dropped here are not part
    // of the returned count.
    if (c.x * c.x + c.y * c.y + c.z * c.z < kDegenerateCrossLengthSq) continue;
    indices[write] = i0;
    indices[write + 1] = i1;
    indices[write + 2] = i2;
    write += 3;
  }
  indices.resize(write);
  return outOfRange;
}

Mesh::Mesh(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, int drawType)
    : drawType(drawType) {
  SetData(vertices, indices);
}

void Mesh::SetData(const std::vector<Vertex>& newVertices, const std::vector<uint32_t>& newIndices) {
  vertices = newVertices;
  indices = newIndices;
  const size_t bad = RemoveBadTriangles(indices, vertices);
  if (bad > 0)
    spdlog::error("Mesh: dropped {} triangles with indices at or past the vertex count {}", bad,
                  vertices.size());
  // The bounds are a cube around the origin whose half side is the largest vertex distance, so
  // they still enclose the mesh after any rotation about the origin. A farthest vertex at (3, 4,
  // 0) gives -5 to 5 on each axis.
  double r = 0.0;
  for (const Vertex& v : vertices) {
    const double x = v.position.x, y = v.position.y, z = v.position.z;
    r = std::max(r, std::sqrt(x * x + y * y + z * z));
  }
  const float rf = static_cast<float>(r);
  boundsMin = glm::vec3(-rf);
  boundsMax = glm::vec3(rf);
  valid = true;
}

Mesh::~Mesh() {
  Delete();
}

Mesh::Mesh(Mesh&& other) noexcept
    : vertices(std::move(other.vertices)), indices(std::move(other.indices)), drawType(other.drawType),
      boundsMin(other.boundsMin), boundsMax(other.boundsMax), indexCount(other.indexCount),
      vao(std::exchange(other.vao, 0)), vbo(std::exchange(other.vbo, 0)), ibo(std::exchange(other.ibo, 0)),
      valid(other.valid) {}

Mesh& Mesh::operator=(Mesh&& other) noexcept {
  // Self-assignment must not reach Delete, which would free the buffers being kept.
  if (this != &other) {
    Delete();
    vertices = std::move(other.vertices);
    indices = std::move(other.indices);
    drawType = other.drawType;
    boundsMin = other.boundsMin;
    boundsMax = other.boundsMax;
    indexCount = other.indexCount;
    vao = std::exchange(other.vao, 0);
    vbo = std::exchange(other.vbo, 0);
    ibo = std::exchange(other.ibo, 0);
    valid = other.valid;
  }
  return *this;
}

void Mesh::Delete() {
  if (vao != 0) glDeleteVertexArrays(1, &vao);
  if (vbo != 0) glDeleteBuffers(1, &vbo);
  if (ibo != 0) glDeleteBuffers(1, &ibo);
  vao = vbo = ibo = 0;
}

void Mesh::Build() {
  Delete();
  const GLenum usage = drawType == 0 ? GL_STATIC_DRAW : drawType == 1 ? GL_DYNAMIC_DRAW : GL_STREAM_DRAW;
  GLCALL(glGenVertexArrays(1, &vao));
  // The vertex array must be bound before the rest, since it records the attribute layout and the
  // index buffer binding.
  GLCALL(glBindVertexArray(vao));
  vbo = CreateVertexBuffer(vertices.data(), vertices.size(), usage);
  VertexAttributeBuilder<Vertex> attributes;
  // The calls must keep the field order and sizes of Vertex: 12 + 8 + 8 + 12 + 12 = 52 bytes.
  attributes.AddVec3(); // position
  attributes.AddVec2(); // uv0
  attributes.AddVec2(); // uv1
  attributes.AddVec3(); // color
  attributes.AddVec3(); // splat
  indexCount = static_cast<int>(indices.size());
  const uint32_t* indicesArrayStartPtr = indices.data();
  GLCALL(glGenBuffers(1, &ibo));
  GLCALL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo));
  {
    // Holds the GL usage enum (not the member's 0/1/2 code) under the name the call text uses.
    const int drawType = static_cast<int>(usage);
    GLCALL(glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexCount * sizeof(unsigned int), indicesArrayStartPtr,
                        static_cast<int>(drawType)));
  }
  UnbindAll();
  valid = true;
}

bool Mesh::Bind() const {
  GLCALL(glBindVertexArray(vao));
  return GLCALL_RESULT(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo), "");
}
