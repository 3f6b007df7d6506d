/*
 * Covers what building a mesh does to its input: triangles with bad indices or almost no area are
 * dropped, the rest keep their order, and a bounding cube is computed. Triples are counted from
 * the end of the index list, so when the count is not a multiple of three the spare indices are at
 * the front. A simple erase-in-place walk serves as the reference for random input.
 */
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "log_capture.h"
#include "mesh.h"

namespace {

Vertex At(float x, float y, float z) {
  Vertex v;
  v.position = {x, y, z};
  return v;
}

// Triangle (0, 1, 2) has |cross|^2 = (a * b)^2 for legs a along x and b along y.
std::vector<Vertex> RightTriangle(float a, float b) {
  return {At(0, 0, 0), At(a, 0, 0), At(0, b, 0)};
}

TEST(RenderMesh, DegenerateTrianglesRemovedInOrder) {
  // 0-1-2 good, 0-0-1 repeated corner, 0-1-3 collinear, 2-1-0 good, 3-3-3 point, 0-2-1 good
  std::vector<Vertex> v = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0), At(2, 0, 0)};
  // Vertices 0, 1 and 3 lie on the X axis, so triangle 0-1-3 has no area although its corners
  // differ.
  Mesh mesh(v, {0, 1, 2, 0, 0, 1, 0, 1, 3, 2, 1, 0, 3, 3, 3, 0, 2, 1}, 0);
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 0, 0, 2, 1}));
  EXPECT_TRUE(mesh.valid);
  EXPECT_EQ(mesh.vertices.size(), 4u); // vertices are never removed
}

TEST(RenderMesh, AreaThresholdBothSides) {
  // Legs 2^-23 and 1 give |cross|^2 = 2^-46 exactly: kept. Just below: removed.
  const float leg = std::ldexp(1.0f, -23);
  // The comparison is strict, so a triangle exactly at the limit stays. The next smaller float for
  // the leg is enough to lose it.
  Mesh atThreshold(RightTriangle(leg, 1.0f), {0, 1, 2}, 0);
  EXPECT_EQ(atThreshold.indices.size(), 3u);
  Mesh below(RightTriangle(std::nextafter(leg, 0.0f), 1.0f), {0, 1, 2}, 0);
  EXPECT_TRUE(below.indices.empty());
  EXPECT_FLOAT_EQ(kDegenerateCrossLengthSq, std::ldexp(1.0f, -46));
}

TEST(RenderMesh, LeadingRemainderStaysUntested) {
  std::vector<Vertex> v = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
  // 8 indices: the first 2 are never tested; then 0-0-0 (removed) and 0-1-2 (kept).
  Mesh mesh(v, {1, 1, 0, 0, 0, 0, 1, 2}, 0);
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{1, 1, 0, 1, 2}));
  // With fewer than three indices everything is remainder, so nothing is tested for area.
  Mesh two(v, {2, 2}, 0);
  EXPECT_EQ(two.indices, (std::vector<uint32_t>{2, 2}));
  Mesh none(v, {}, 0);
  EXPECT_TRUE(none.indices.empty());
}

TEST(RenderMesh, IndicesPastTheVertexCountAreDroppedWithOneLine) {
  // Three vertices make 3 the first index out of range.
  std::vector<Vertex> v = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
  struct Case {
    const char* label;
    std::vector<uint32_t> in, out;
    bool logged;
  } cases[] = {
      {"bad triangle in the middle", {0, 1, 2, 0, 1, 3, 2, 1, 0}, {0, 1, 2, 2, 1, 0}, true},
      {"huge index", {0xFFFFFFFFu, 1, 2, 0, 1, 2}, {0, 1, 2}, true},
      {"bad index in the leading remainder", {7, 0, 1, 2}, {0, 1, 2}, true},
      {"one bad index alone", {3}, {}, true},
      {"all in range", {0, 1, 2}, {0, 1, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::LogCapture log;
    // One bad index drops its whole triple, which keeps the later triples aligned. In the leading
    // remainder only the bad index itself goes: 7, 0, 1, 2 becomes 0, 1, 2.
    Mesh mesh(v, c.in, 0);
    EXPECT_EQ(mesh.indices, c.out);
    // One line for the whole mesh, however many indices were dropped.
    EXPECT_EQ(log.Messages(spdlog::level::err).size(), c.logged ? 1u : 0u);
  }
  testsupport::LogCapture log;
  Mesh empty({}, {0, 1, 2}, 0);
  EXPECT_TRUE(empty.indices.empty());
  EXPECT_TRUE(log.Contains("vertex count 0"));
}

// The walk as first described: triples from the end, erasing each degenerate one in place.
std::vector<uint32_t> ReferenceWalk(std::vector<uint32_t> indices, const std::vector<Vertex>& v) {
  // The counter is signed so that short lists end the loop: 2 indices start it at -1. With 8 it
  // visits 5 and 2, leaving the first two untouched.
  for (long long i = static_cast<long long>(indices.size()) - 3; i >= 0; i -= 3) {
    const glm::vec3 p0 = v[indices[i]].position, p1 = v[indices[i + 1]].position,
                    p2 = v[indices[i + 2]].position;
    const glm::vec3 c = glm::cross(p1 - p0, p2 - p0);
    // Erasing shifts only the triples behind this one, which have already been visited, so the
    // positions still to come stay right.
    if (c.x * c.x + c.y * c.y + c.z * c.z < kDegenerateCrossLengthSq)
      indices.erase(indices.begin() + i, indices.begin() + i + 3);
  }
  return indices;
}

TEST(RenderMesh, CompactionMatchesTheWalkFromTheEnd) {
  // The fixed seed repeats the same rounds on every run, so a round number in a failure can be
  // traced.
  std::mt19937 rng(11);
  // Few distinct positions, so repeated and collinear corners are common.
  std::uniform_int_distribution<int> coord(0, 2);
  for (int round = 0; round < 200; ++round) {
    std::vector<Vertex> v;
    for (int i = 0; i < 6; ++i)
      v.push_back(At(float(coord(rng)), float(coord(rng)), 0.0f));
    // Stays within the six vertices, because the reference walk does not check its indices.
    std::uniform_int_distribution<uint32_t> index(0, 5);
    // Lengths from 0 to 40 include many that are not multiples of three and so leave a remainder.
    std::vector<uint32_t> indices(std::uniform_int_distribution<size_t>(0, 40)(rng));
    for (uint32_t& i : indices)
      i = index(rng);
    Mesh mesh(v, indices, 0);
    EXPECT_EQ(mesh.indices, ReferenceWalk(indices, v)) << "round " << round;
  }
}

TEST(RenderMesh, BoundsCubeFromFarthestVertex) {
  // The bounds are a cube around the origin whose half edge is the greatest vertex distance: (3,
  // 4, 0) is 5 away.
  Mesh single({At(3, 4, 0)}, {}, 0);
  EXPECT_EQ(single.boundsMin, glm::vec3(-5));
  EXPECT_EQ(single.boundsMax, glm::vec3(5));
  // Unreferenced vertices count too.
  Mesh mesh({At(1, 0, 0), At(0, 1, 0), At(0, 0, 1), At(-2, -2, -1)}, {0, 1, 2}, 0);
  // The last vertex is sqrt(4 + 4 + 1) = 3 away and sets the cube, although no index uses it.
  EXPECT_FLOAT_EQ(mesh.boundsMax.x, 3.0f);
  EXPECT_FLOAT_EQ(mesh.boundsMin.z, -3.0f);
  Mesh empty({}, {}, 0);
  EXPECT_EQ(empty.boundsMin, glm::vec3(0));
  EXPECT_EQ(empty.boundsMax, glm::vec3(0));
  // Built from nothing, a mesh is still valid; only the default-constructed one is not.
  EXPECT_TRUE(empty.valid);
  EXPECT_FALSE(Mesh().valid);
}

TEST(RenderMesh, ComputeVertexBounds) {
  auto [min, max] = ComputeVertexBounds({At(1, -2, 3), At(-1, 5, 0)});
  EXPECT_EQ(min, glm::vec3(-1, -2, 0));
  EXPECT_EQ(max, glm::vec3(1, 5, 3));
  // With no vertices the starting values come back, so min is above max. Code using the result has
  // to expect that.
  auto [emin, emax] = ComputeVertexBounds({});
  EXPECT_EQ(emin, glm::vec3(FLT_MAX));
  EXPECT_EQ(emax, glm::vec3(-FLT_MAX));
}

TEST(RenderMesh, VertexLayout) {
  // The fields are packed without padding: 12 + 8 + 8 + 12 + 12 = 52 bytes. A reordered or resized
  // field would break code that reads vertices by byte offset.
  EXPECT_EQ(sizeof(Vertex), 52u);
  EXPECT_EQ(offsetof(Vertex, uv0), 12u);
  EXPECT_EQ(offsetof(Vertex, uv1), 20u);
  EXPECT_EQ(offsetof(Vertex, color), 28u);
  EXPECT_EQ(offsetof(Vertex, splat), 40u);
}

} // namespace
