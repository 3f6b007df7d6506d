#include "particles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "car_audio.h"
#include "car_rendering.h"
#include "engine.h"
#include "game_object.h"
#include "game_state.h"
#include "gl_utils.h"
#include "material.h"
#include "scene.h"
#include "shader.h"

ParticleEffects particleEffects;

void SeedParticleRandom(uint64_t increment) {
  particleEffects.rng.Reseed(increment);
  game.rng.Reseed(increment);
  std::srand(1); // where rand() starts without a seed
}

namespace {

constexpr float kTwoPi = 6.2831855f;

// Quad corners in emission order: two triangles, (x, y) in [-1, 1].
constexpr int kCornerOfVertex[6] = {0, 1, 2, 0, 2, 3};
constexpr float kCornerU[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
constexpr float kCornerV[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f};

// sin and cos to about 1e-6: quadrant reduction and short polynomials. The
// vertex rebuild takes one pair per particle per frame.
void SinCos(float x, float& s, float& c) {
  if (!(std::abs(x) < 1e5f)) {
    s = std::sin(x);
    c = std::cos(x);
    return;
  }
  const float q = std::floor(x * 0.63661977f + 0.5f);
  const int quadrant = static_cast<int>(q) & 3;
  const float r = (x - q * 1.5707963705062866f) + q * 4.371139e-8f;
  const float r2 = r * r;
  const float sr = r * (1.0f + r2 * (-1.0f / 6.0f + r2 * (1.0f / 120.0f + r2 * (-1.0f / 5040.0f))));
  const float cr = 1.0f + r2 * (-0.5f + r2 * (1.0f / 24.0f + r2 * (-1.0f / 720.0f + r2 * (1.0f / 40320.0f))));
  switch (quadrant) {
  case 0: s = sr, c = cr; break;
  case 1: s = cr, c = -sr; break;
  case 2: s = -sr, c = -cr; break;
  default: s = -cr, c = sr; break;
  }
}

float Lifetime(float configured) {
  return std::isfinite(configured) && configured > kMinParticleLifetime ? configured : kMinParticleLifetime;
}

template <typename T> T* AllocateArray(int count) {
  if (count <= 0) return nullptr;
  void* p = std::malloc(sizeof(T) * static_cast<size_t>(count));
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}

} // namespace

ParticleSystem::ParticleSystem(Material* material, int capacity, bool createBuffers)
    : material(material), capacity(std::max(capacity, 0)), maxParticles(std::max(capacity, 0)),
      vertexCapacity(6 * std::max(capacity, 0)) {
  particles = AllocateArray<Particle>(this->capacity);
  vertices = AllocateArray<ParticleVertex>(vertexCapacity);
  sortKeys = AllocateArray<SortKey>(2 * this->capacity); // keys and the radix passes' spare
  scratch = AllocateArray<Particle>(this->capacity);
  if (createBuffers) CreateBuffers();
}

ParticleSystem::~ParticleSystem() {
  std::free(particles);
  std::free(vertices);
  std::free(sortKeys);
  std::free(scratch);
}

void ParticleSystem::CreateBuffers() {
  GLCALL(glGenVertexArrays(1, &vao));
  GLCALL(glBindVertexArray(vao));
  GLCALL(glGenBuffers(1, &vbo));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, vbo));
  GLCALL(glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW));
  VertexAttributeBuilder<ParticleVertex> layout;
  layout.AddVec3(); // position
  layout.AddVec2(); // uv
  layout.AddVec4(); // colour
  GLCALL(glBindVertexArray(0));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, 0));
}

void ParticleSystem::DeleteBuffers() {
  if (vbo) GLCALL(glDeleteBuffers(1, &vbo));
  if (vao) GLCALL(glDeleteVertexArrays(1, &vao));
  vbo = 0;
  vao = 0;
}

void ParticleSystem::Emit(const Particle& particle) {
  if (particleCount >= maxParticles || vertexCount + 6 > vertexCapacity) return;
  particles[particleCount++] = particle;
  for (int k = 0; k < 6; ++k)
    vertices[vertexCount++] = ParticleVertex{glm::vec3(0.0f), glm::vec2(kCornerU[k], kCornerV[k]), particle.color};
}

void ParticleSystem::Remove(Particle* particle) {
  if (particleCount <= 0 || particle < particles || particle >= particles + particleCount) return;
  const int i = static_cast<int>(particle - particles);
  particleCount -= 1;
  if (i != particleCount) particles[i] = particles[particleCount];
  // Slot 6i + 5 first, 6i last, each taking the then-last vertex: the last
  // particle's six vertices land in order.
  for (int k = 5; k >= 0; --k) {
    vertexCount -= 1;
    const int slot = 6 * i + k;
    if (slot != vertexCount) vertices[slot] = vertices[vertexCount];
  }
}

bool ParticleSortByDistance::operator()(const Particle& a, const Particle& b) const {
  const glm::vec3 da = a.position - point;
  const glm::vec3 db = b.position - point;
  return glm::dot(db, db) > glm::dot(da, da);
}

void ParticleSystem::SortByDistance(const glm::vec3& point) {
  const int n = particleCount;
  if (n < 2) return;
  SortKey* keys = sortKeys;
  SortKey* spare = sortKeys + capacity;
  bool sorted = true;
  for (int i = 0; i < n; ++i) {
    const glm::vec3 d = particles[i].position - point;
    float d2 = glm::dot(d, d);
    if (!(d2 >= 0.0f)) d2 = INFINITY; // a NaN position goes first, like the farthest
    uint32_t bits;
    std::memcpy(&bits, &d2, sizeof bits); // non-negative floats order as their bits
    keys[i] = SortKey{~bits, i};          // ascending keys: farthest first
    if (i > 0 && keys[i].key < keys[i - 1].key) sorted = false;
  }
  if (sorted) return;
  // Stable LSD radix sort in three digit passes: equal distances keep their
  // order, as the bubble sort keeps them, in linear time.
  constexpr int kBits[3] = {11, 11, 10};
  int shift = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const uint32_t mask = (1u << kBits[pass]) - 1u;
    int counts[2048] = {};
    for (int i = 0; i < n; ++i) ++counts[(keys[i].key >> shift) & mask];
    int total = 0;
    bool oneBucket = false;
    for (uint32_t b = 0; b <= mask; ++b) {
      if (counts[b] == n) oneBucket = true;
      const int c = counts[b];
      counts[b] = total;
      total += c;
    }
    if (!oneBucket) {
      for (int i = 0; i < n; ++i) spare[counts[(keys[i].key >> shift) & mask]++] = keys[i];
      std::swap(keys, spare);
    }
    shift += kBits[pass];
  }
  for (int i = 0; i < n; ++i) scratch[i] = particles[keys[i].index];
  std::swap(particles, scratch); // both arrays have the capacity; no copy back
}

void ParticleSystem::BuildVertices(const glm::mat4& view) {
  const glm::vec3 right(view[0][0], view[1][0], view[2][0]);
  const glm::vec3 up(view[0][1], view[1][1], view[2][1]);
  for (int i = 0; i < particleCount; ++i) {
    const Particle& p = particles[i];
    const float h = p.size * sizeMultiplier;
    float s, c;
    SinCos(p.rotation, s, c);
    // Corner (x, y) lands at position + x * ax + y * ay, its screen height is
    // h * (s x + c y).
    const glm::vec3 ax = h * (c * right + s * up);
    const glm::vec3 ay = h * (c * up - s * right);
    const glm::vec4 lower(0.0f, 0.0f, 0.0f, p.color.a);
    // The four distinct corners (-1, 1), (-1, -1), (1, -1), (1, 1).
    const glm::vec3 corner[4] = {p.position - ax + ay, p.position - ax - ay, p.position + ax - ay,
                                 p.position + ax + ay};
    const float height[4] = {h * (c - s), h * (-s - c), h * (s - c), h * (s + c)};
    ParticleVertex* v = vertices + 6 * i;
    for (int k = 0; k < 6; ++k) {
      const int j = kCornerOfVertex[k];
      v[k].position = corner[j];
      v[k].color = height[j] < 0.0f ? lower : p.color;
    }
  }
}

void ParticleSystem::Draw(const glm::mat4& viewProjection, const glm::mat4& view) {
  if (particleCount <= 0 || !material || !material->shader || !vao) return;
  BuildVertices(view);
  Shader& shader = *material->shader;
  shader.Bind();
  shader.SetMatrix("_VP", viewProjection);
  material->Apply();
  shader.SetMatrix("_M", glm::mat4(1.0f));
  GLCALL(glBindVertexArray(vao));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, vbo));
  GLCALL(glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * GLsizeiptr(sizeof(ParticleVertex)),
                      vertices, GL_STREAM_DRAW));
  GLCALL(glDrawArrays(GL_TRIANGLES, 0, vertexCount));
  GLCALL(glBindVertexArray(0));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, 0));
}

float EaseOut(float a) {
  const float t = a - 1.0f;
  return std::sqrt(std::max(0.0f, 1.0f - t * t));
}

void UpdateParticleSystem(ParticleSystem& system, const ParticleFrame& frame, float dt, Pcg32Random& rng,
                          int& trailCounter) {
  if (!frame.emitParticles || !(dt > 0.0f) || !std::isfinite(dt)) return;
  const ParticleSettings& ps = frame.settings;
  const float startLifetime = Lifetime(ps.startLifetime);
  const float trailLifetime = Lifetime(ps.trailLifetime);
  const float collisionLifetime = Lifetime(ps.collisionLifetime);

  const glm::vec3 gravityStep = ps.gravityMult * (dt * frame.gravity);
  // The per-kind change of size, alpha and velocity after this frame's ageing.
  auto evolve = [&](Particle& p) {
    if (p.kind == Particle::Kick) {
      const float r = p.life / startLifetime;
      p.size = (1.0f - r) * ps.endScale + r * ps.startScale;
      p.color.a = p.life;
      p.velocity += gravityStep;
      p.velocity *= (1.0f - dt * ps.velocityDampingMult);
    } else if ((p.kind & 2) == 0) {
      const float a = 1.0f - p.life / trailLifetime;
      const float e = EaseOut(a);
      p.size += dt * ps.trailGrowthMult;
      p.color.a = std::min(2.0f * (trailLifetime - p.life), 1.0f - e) * p.alphaScale;
      p.velocity *= (1.0f - dt);
    } else if (frame.doCollisionParticles) {
      p.size += dt * ps.collisionGrowthMult;
      p.color.a = p.life / collisionLifetime;
      p.velocity *= (1.0f - dt * ps.collisionSlowDown);
    }
  };

  // Motion, ageing, removal of the dead and the per-kind change in one pass
  // from the last particle to the first: a swap removal brings in a particle
  // that is already done. The newborn get their change below.
  for (int i = system.particleCount - 1; i >= 0; --i) {
    Particle& p = system.particles[i];
    p.position += dt * p.velocity;
    p.life -= dt;
    if (p.life > 0.0f)
      evolve(p);
    else
      system.Remove(&p);
  }

  const int firstNewborn = system.particleCount;
  const float limit = std::abs(ps.velocitySlipFactorLimit);
  const float k = std::clamp(frame.slipRatio * ps.velocitySlipMult, -limit, limit);
  const bool emitKicks = frame.skid > ps.slipEmitLimit;
  const glm::vec3 backward = -SafeNormalize(glm::vec3(frame.bodyMatrix[2]), glm::vec3(0.0f, 0.0f, 1.0f));
  const glm::vec3 dir = backward + glm::vec3(0.0f, ps.velocityUpBend, 0.0f);
  const glm::vec4 kickColor(frame.kickColor * glm::vec3(frame.shadowTint), frame.shadowTint.a);
  const int perWheel = std::clamp(ps.emitPerFrame, 0, system.maxParticles);

  int emittingWithContact = 0;
  for (const ParticleWheel& wheel : frame.wheels) {
    const bool emitting = wheel.surfaceEmit > 0.01f;
    if (!wheel.hasContact || !emitting) continue;
    ++emittingWithContact;
    if (!emitKicks) continue;
    for (int n = 0; n < perWheel; ++n) {
      Particle p;
      p.position = wheel.position + glm::vec3(0.0f, ps.emitHeightOffset - frame.wheelRadius, 0.0f);
      p.rotation = rng.NextFloat() * kTwoPi;
      const glm::vec3 jitter = RandomJitter(ps.randomSpreadMult);
      const glm::vec3 inherited = ps.inheritVelocityFactor * wheel.contactVelocity;
      p.velocity = dir * (rng.NextFloat() * ps.speedMult * k) + jitter + inherited;
      p.color = kickColor;
      p.life = startLifetime;
      p.size = ps.startScale;
      p.kind = Particle::Kick;
      p.alphaScale = 0.0f;
      system.Emit(p);
    }
  }

  if (emittingWithContact > 0) {
    const float s = glm::length(frame.bodyVelocity);
    if (s > 3.0f && trailCounter > 3) {
      const float t = std::clamp((s - 3.0f) / 10.0f, 0.0f, 1.0f);
      Particle p;
      p.position = glm::vec3(frame.bodyMatrix * glm::vec4(0.0f, 0.0f, -2.0f, 1.0f));
      p.velocity = 0.8f * frame.bodyVelocity;
      p.color = glm::vec4(frame.trailColor, 1.0f) * frame.shadowTint;
      p.color.a = t;
      p.life = trailLifetime;
      p.size = 1.2f;
      p.rotation = rng.NextFloat() * kTwoPi;
      p.kind = Particle::Trail;
      p.alphaScale = t;
      system.Emit(p);
      trailCounter = 1;
    } else {
      trailCounter += 1;
    }
  }

  for (int i = firstNewborn; i < system.particleCount; ++i) evolve(system.particles[i]);
}

Particle MakeCollisionParticle(const glm::vec3& position, const glm::vec3& velocity, float lifetime,
                               float rotation) {
  Particle p;
  p.position = position;
  p.velocity = velocity;
  p.color = glm::vec4(1.0f);
  p.life = Lifetime(lifetime);
  p.size = 0.0f;
  p.rotation = rotation;
  p.kind = Particle::Collision;
  p.alphaScale = 0.0f;
  return p;
}

void EmitCollisionParticle(const glm::vec3& position, const glm::vec3& velocity, float lifetime, float rotation) {
  if (game.particleSystem) game.particleSystem->Emit(MakeCollisionParticle(position, velocity, lifetime, rotation));
}

ParticleFrame GatherParticleFrame() {
  ParticleFrame f;
  f.settings = game.particles;
  f.emitParticles = game.emitParticles;
  f.doCollisionParticles = game.doCollisionParticles;
  f.slipRatio = game.intro ? 0.0f : carSounds.lastMix.slipRatio;
  f.skid = game.intro ? 0.0f : carSounds.lastMix.skid;
  const PhysicsCar& pcar = game.pcar;
  for (int i = 0; i < 4; ++i) {
    const WheelState& w = pcar.wheels[i];
    ParticleWheel& pw = f.wheels[i];
    pw.position = w.object ? w.object->transform.position : w.contactPoint;
    pw.contactVelocity = w.pointVelocity;
    pw.hasContact = w.hasContact;
    pw.surfaceEmit = w.hitSurface ? w.hitSurface->emitParticles : 0.0f;
  }
  f.wheelRadius = pcar.wheelRadius;
  if (carRendering.body) f.bodyMatrix = carRendering.body->transform.matrix;
  f.bodyVelocity = pcar.body.body ? pcar.body.GetLinearVelocity() : glm::vec3(0.0f);
  f.kickColor = game.kickParticlesColor;
  f.trailColor = game.trailParticlesColor;
  f.shadowTint = carRendering.carShadowTint;
  f.gravity = game.gravity;
  return f;
}

void UpdateParticles(float dt) {
  if (!game.particleSystem) return;
  UpdateParticleSystem(*game.particleSystem, GatherParticleFrame(), dt, particleEffects.rng,
                       particleEffects.trailCounter);
}

void DrawParticles() {
  ParticleSystem* system = game.particleSystem;
  if (!system || !system->material || !system->material->shader) return;
  Shader& shader = *system->material->shader;
  shader.Bind();
  const SceneUniforms& u = gEngine.scene ? gEngine.scene->sceneUniforms : game.sceneUniforms;
  u.Apply(&shader);
  const Camera& camera = gEngine.camera;
  GLCALL(glDepthMask(GL_FALSE));
  system->SortByDistance(camera.position);
  system->Draw(camera.viewProjection, camera.view);
  GLCALL(glDepthMask(GL_TRUE));
}
