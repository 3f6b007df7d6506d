// Closest-hit rays against a 100,000-triangle static mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "physics.h"

namespace {

// The mesh and its body are built once, outside the timed loop, so an iteration costs two random
// draws and one cast.
void BM_RaycastMesh(benchmark::State& state) {
  // 224 x 224 quads, two triangles each: 100,352 triangles over rolling ground.
  constexpr int kQuads = 224;
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  for (int z = 0; z <= kQuads; ++z)
    for (int x = 0; x <= kQuads; ++x)
      positions.insert(positions.end(),
                       {float(x), 2.0f * std::sin(x * 0.1f) * std::cos(z * 0.13f), float(z)});
  for (int z = 0; z < kQuads; ++z)
    for (int x = 0; x < kQuads; ++x) {
      // A row holds kQuads + 1 = 225 vertices, so the vertex below a is 225 further on: for z = 1,
      // x = 0 the corners are a = 225, b = 226, c = 450, d = 451.
      const uint32_t a = z * (kQuads + 1) + x, b = a + 1, c = a + kQuads + 1, d = c + 1;
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  Physics physics;
  physics.Init();
  btBvhTriangleMeshShape* shape = physics.CreateMeshShape(positions.data(), int(positions.size() / 3), 12,
                                                          indices.data(), int(indices.size()));
  physics.CreateRigidBodyAt(shape, 0.0f, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));

  uint32_t seed = 12345;
  auto next = [&seed] {
    // Unsigned overflow wraps, so the fixed seed gives every run the same rays. The top 24 bits
    // fit a float exactly and give a value in [0, 1).
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  int hits = 0;
  for (auto _ : state) {
    // The ground stays within 2 of zero, below every origin; the slanted ray can still slip past
    // the far edges.
    const glm::vec3 origin(next() * kQuads, 10.0f, next() * kQuads);
    RaycastHit hit = physics.Raycast(origin, glm::vec3(0.1f, -1.0f, 0.05f), 30.0f, -1);
    hits += hit.HasHit();
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_rate"] = benchmark::Counter(double(hits) / double(state.iterations()));
  state.counters["triangles"] = double(indices.size() / 3);
}

} // namespace

BENCHMARK(BM_RaycastMesh)->Unit(benchmark::kMicrosecond);
