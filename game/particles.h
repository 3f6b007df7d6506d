#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <GL/glew.h>
#include <glm/glm.hpp>

#include "particle_settings.h"
#include "random.h"

class Material;

struct Particle {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  glm::vec4 color{1.0f};
  float life = 0.0f; // seconds left
  float size = 0.0f; // half width before the system's sizeMultiplier
  float rotation = 0.0f;
  int kind = 0; // 0 kick; bit 1 collision; any other value trail
  float alphaScale = 0.0f;

  enum Kind { Kick = 0, Trail = 1, Collision = 2 };
};

struct ParticleVertex {
  glm::vec3 position;
  glm::vec2 uv;
  glm::vec4 color;
};
static_assert(sizeof(ParticleVertex) == 36, "particle vertices are 9 tightly packed floats");

// Where a particle texture can show: for each mip level and each 8-bit alpha
// value a, the largest distance from the texture's centre (in texture
// coordinates) of any point of a texel whose alpha is at least a; -1 where no
// texel reaches a. Sampled to the nearest texel, the level gives less than a
// everywhere farther out. Without tables, or for a texture sampled with
// linear filtering, nothing is known and every quad is drawn whole.
struct ParticleOutline {
  static constexpr int kMaxLevels = 16;
  int width = 0, height = 0; // level 0
  float lodBias = 0.0f;
  std::vector<std::array<float, 256>> radius; // per level

  // Level k's texels, RGBA8 rows (the alpha is byte 3).
  void AddLevel(int w, int h, const uint8_t* rgba);
  // The half sizes, in the quad's corner units (corners at +-1), of the
  // octagon that holds every texel that can show for a particle of this
  // alpha drawn at `texelsPerPixel`: x the square, y the diamond
  // (|x| + |y| <= y). (1, 2), the whole quad, when nothing is known; x < 0
  // when nothing of the particle can show.
  glm::vec2 Size(float alpha, float texelsPerPixel) const;
};

// One particle as the outlined draw reads it (an instance).
struct ParticleInstance {
  glm::vec3 centre;
  glm::vec4 color;
  glm::vec3 axisX, axisY; // the quad's half axes: corner (x, y) at centre + x axisX + y axisY
  glm::vec3 outline;      // square and diamond half sizes, lower-corner bits
};
static_assert(sizeof(ParticleInstance) == 64, "particle instances are 16 tightly packed floats");

// Camera-facing quads in fixed arrays: particle i owns vertices 6i .. 6i + 5.
// Nothing is allocated after construction.
class ParticleSystem {
public:
  GLuint vao = 0;
  GLuint vbo = 0;
  Material* material = nullptr;
  int capacity = 0;
  float sizeMultiplier = 1.0f;
  int maxParticles = 0;
  int particleCount = 0;
  Particle* particles = nullptr;
  int vertexCapacity = 0;
  int vertexCount = 0;
  ParticleVertex* vertices = nullptr;

  // Without `createBuffers` no GL call is made (CPU-only use and tests).
  ParticleSystem(Material* material, int capacity, bool createBuffers = true);
  ~ParticleSystem();
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;

  void CreateBuffers();
  // Deletes the vertex array and buffer (needs the GL context that made them).
  void DeleteBuffers();

  // Dropped silently when full.
  void Emit(const Particle& particle);
  // Swap removal: the last particle and its vertices move into the slot.
  void Remove(Particle* particle);
  // Bubble sort of the particles with early exit; swaps a pair when
  // `swapNeeded(first, second)` is true.
  template <typename Compare> void Sort(Compare swapNeeded);
  // Farthest from `point` first, equal distances keeping their order: the
  // order the bubble sort with ParticleSortByDistance gives, in linear time.
  void SortByDistance(const glm::vec3& point);
  // Corner positions and colours of every particle facing the view.
  void BuildVertices(const glm::mat4& view);
  // One instance per particle that can show: the quads of BuildVertices cut
  // to `outline`'s octagons. `viewportSize` in pixels; returns the count.
  int BuildInstances(const glm::mat4& viewProjection, const glm::mat4& view, const glm::vec2& viewportSize);
  void Draw(const glm::mat4& viewProjection, const glm::mat4& view);

  // Draw each particle as its outline (when the shader takes the outlined
  // layout) rather than its whole quad; the pixels are the same.
  bool outlined = true;
  ParticleOutline outline;
  GLuint outlineVao = 0, outlineTemplate = 0, outlineIndices = 0, instanceVbo = 0;
  int instanceCount = 0; // drawn last frame
  ParticleInstance* instances = nullptr;

private:
  struct SortKey {
    uint32_t key; // complemented bits of the squared distance
    int index;
  };
  SortKey* sortKeys = nullptr;
  Particle* scratch = nullptr;
  GLuint outlineTexture = 0; // the texture `outline` was read from
  GLuint outlineProgram = 0; // the shader program last asked whether it takes the outlined layout
  bool outlineProgramTakes = false;
  void ReadOutline(GLuint texture);
};

// True when the second particle is farther from the point than the first.
struct ParticleSortByDistance {
  glm::vec3 point;
  bool operator()(const Particle& a, const Particle& b) const;
};

template <typename Compare> void ParticleSystem::Sort(Compare swapNeeded) {
  const int n = particleCount;
  for (int pass = 0; pass < n - 1; ++pass) {
    bool swapped = false;
    for (int j = 0; j < n - 1 - pass; ++j)
      if (swapNeeded(particles[j], particles[j + 1])) {
        Particle t = particles[j];
        particles[j] = particles[j + 1];
        particles[j + 1] = t;
        swapped = true;
      }
    if (!swapped) break;
  }
}

// sqrt(1 - (a - 1)^2)
float EaseOut(float a);

// One wheel as the emission sees it.
struct ParticleWheel {
  glm::vec3 position{0.0f}; // wheel object position
  glm::vec3 contactVelocity{0.0f};
  bool hasContact = false;
  float surfaceEmit = 0.0f; // hit surface's emitParticles; 0 without a hit surface
};

// Everything one update reads besides the system.
struct ParticleFrame {
  ParticleSettings settings;
  bool emitParticles = true;
  bool doCollisionParticles = false;
  float slipRatio = 0.0f; // the audio mix's clamped slip ratio
  float skid = 0.0f;      // the audio mix's skid value
  ParticleWheel wheels[4];
  float wheelRadius = 0.3f;
  glm::mat4 bodyMatrix{1.0f};
  glm::vec3 bodyVelocity{0.0f};
  glm::vec3 kickColor{1.0f};
  glm::vec3 trailColor{1.0f};
  glm::vec4 shadowTint{1.0f};
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
};

// Shortest lifetime the update uses: it divides by the lifetimes.
constexpr float kMinParticleLifetime = 0.001f;

// Ageing, removal, kick and trail emission and the per-kind evolution.
// Nothing happens for dt <= 0 or with emission off.
void UpdateParticleSystem(ParticleSystem& system, const ParticleFrame& frame, float dt, Pcg32Random& rng,
                          int& trailCounter);

// The game's kick and trail randomness and the trail pacing.
struct ParticleEffects {
  Pcg32Random rng;
  int trailCounter = 0;
};
extern ParticleEffects particleEffects;

// Every random source behind the particles back at its start, the game's two
// generators (kicks and trails, collision puffs) with `increment` and the C
// library's rand() (kick jitter, sun rays) at its first value. Tests and
// benchmarks that draw particles call it so that their pictures are the same
// from build to build and whatever ran before; the game keeps its build-time
// increment.
void SeedParticleRandom(uint64_t increment = kFixedRandomIncrement);

// The collision puff of a hard contact: white, size 0, a lifetime of at
// least kMinParticleLifetime.
Particle MakeCollisionParticle(const glm::vec3& position, const glm::vec3& velocity, float lifetime,
                               float rotation);
// Into the game's system; the shape of the physics rules' particle hook.
void EmitCollisionParticle(const glm::vec3& position, const glm::vec3& velocity, float lifetime, float rotation);

// This frame's inputs from the game, the car and the audio mix.
ParticleFrame GatherParticleFrame();
// Frame steps: after the physics step, and after the scene draw.
void UpdateParticles(float dt);
void DrawParticles();
