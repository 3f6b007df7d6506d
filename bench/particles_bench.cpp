#include <benchmark/benchmark.h>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "particles.h"

namespace {

// One frame of the game's particle work for 10000 live puffs: ageing and
// motion, back-to-front sort around a moving camera, and the vertex rebuild
// (the GPU upload excluded).
void BM_ParticlesUpdateSort(benchmark::State& state) {
  constexpr int kCount = 10000;
  ParticleSystem system(nullptr, kCount, false);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-50.0f, 50.0f), vel(-2.0f, 2.0f), unit(0.0f, 1.0f);
  for (int i = 0; i < kCount; ++i) {
    Particle p;
    p.position = {pos(rng), pos(rng) * 0.05f, pos(rng)};
    p.velocity = {vel(rng), vel(rng) * 0.1f, vel(rng)};
    p.color = glm::vec4(1.0f);
    p.life = 1e6f; // nothing dies: the count stays at 10000
    p.size = 0.5f;
    p.rotation = unit(rng) * 6.2831855f;
    p.kind = i % 3 == 0 ? Particle::Trail : Particle::Kick;
    p.alphaScale = 0.5f;
    system.Emit(p);
  }
  ParticleFrame frame; // no wheel on an emitting surface: no births
  Pcg32Random random(1);
  int trailCounter = 0;
  float t = 0.0f;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    const glm::vec3 eye(30.0f * std::cos(t), 3.0f, 30.0f * std::sin(t));
    const glm::mat4 view = glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0, 1, 0));
    UpdateParticleSystem(system, frame, 1.0f / 60.0f, random, trailCounter);
    system.SortByDistance(eye);
    system.BuildVertices(view);
    benchmark::DoNotOptimize(system.vertices[0]);
  }
  state.counters["particles"] = system.particleCount;
}
BENCHMARK(BM_ParticlesUpdateSort)->Unit(benchmark::kMicrosecond);

} // namespace
