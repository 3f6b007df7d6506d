/*
 * Simulates the car's kick, trail and collision particles in fixed-capacity arrays and draws them
 * as camera-facing quads. Each frame UpdateParticles gathers game state into a ParticleFrame and
 * hands it to UpdateParticleSystem, which moves, ages, removes and emits; DrawParticles then sorts
 * farthest first and draws in array order. Drawing either instances an octagon trimmed to the
 * texture's visible texels or, when the shader or buffers do not allow it, uploads six vertices
 * per particle. Particle and vertex arrays stay in step, with six vertices to a particle, so Emit
 * and Remove change both counts together.
 */
#include "particles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <limits>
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
#include "texture.h"

// Holds the generator and the trail counter that UpdateParticles passes on from one frame to the
// next.
ParticleEffects particleEffects;

// Resets both generators with the same increment and restarts rand(), so that a run with the same
// inputs can draw the same numbers again.
void SeedParticleRandom(uint64_t increment) {
  particleEffects.rng.Reseed(increment);
  game.rng.Reseed(increment);
  std::srand(1); // where rand() starts without a seed
}

namespace {

constexpr float kTwoPi = 6.2831855f;

// Quad corners in emission order: two triangles, (x, y) in [-1, 1].
constexpr int kCornerOfVertex[6] = {0, 1, 2, 0, 2, 3};
// These must agree with kCornerOfVertex, u being (x + 1) / 2 and v (y + 1) / 2: vertices 2 and 4
// are both corner (1, -1), hence both (1, 0). Emit is the one place that writes them to the
// vertices.
constexpr float kCornerU[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
constexpr float kCornerV[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f};

// sin and cos to about 1e-6: quadrant reduction and short polynomials. The
// vertex rebuild takes one pair per particle per frame.
void SinCos(float x, float& s, float& c) {
  // Written as a negated test so that NaN takes this branch too. Large angles go to the library
  // because the reduction below loses precision and the cast of q to int could overflow.
  if (!(std::abs(x) < 1e5f)) {
    s = std::sin(x);
    c = std::cos(x);
    return;
  }
  // q is the nearest whole number of quarter turns. For x = 2, q is 1 and r is 0.4292, so case 1
  // gives sin 2 = cos r = 0.9093 and cos 2 = -sin r = -0.4161. The mask also works for negative q:
  // -1 becomes quadrant 3.
  const float q = std::floor(x * 0.63661977f + 0.5f);
  const int quadrant = static_cast<int>(q) & 3;
  // The float nearest to pi/2 is too large by about 4.37e-8; the second term puts back that excess
  // q times.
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

// NaN, infinite and too small lifetimes all become kMinParticleLifetime. UpdateParticleSystem
// divides by the results, and MakeCollisionParticle applies the same floor.
float Lifetime(float configured) {
  return std::isfinite(configured) && configured > kMinParticleLifetime ? configured : kMinParticleLifetime;
}

// Returns raw storage without running constructors, so elements must be written before they are
// read and the block is released with std::free. A count of zero or less gives nullptr, which free
// accepts; a failed allocation throws.
template <typename T> T* AllocateArray(int count) {
  if (count <= 0) return nullptr;
  void* p = std::malloc(sizeof(T) * static_cast<size_t>(count));
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}

} // namespace

// Adds the table of one mip level: radius[level][a] is the farthest reach from the texture's
// centre of any texel with alpha a or more, or -1 when there is none. The position in the list is
// the level number, so levels must be added in order from 0. The first one also sets width and
// height.
void ParticleOutline::AddLevel(int w, int h, const uint8_t* rgba) {
  if (static_cast<int>(radius.size()) >= kMaxLevels || w <= 0 || h <= 0 || !rgba) return;
  if (radius.empty()) {
    width = w;
    height = h;
  }
  std::array<float, 256> farthest;
  farthest.fill(-1.0f);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const uint8_t a = rgba[(static_cast<size_t>(j) * w + i) * 4 + 3];
      if (a == 0) continue;
      // Takes the texel's outer edge, not its centre, so that the whole texel is covered. In a 4 x
      // 4 level texel (0, 0) gives du = dv = 0.5, a distance of 0.7071.
      const float du = std::max(std::abs(float(i) / w - 0.5f), std::abs(float(i + 1) / w - 0.5f));
      const float dv = std::max(std::abs(float(j) / h - 0.5f), std::abs(float(j + 1) / h - 0.5f));
      farthest[a] = std::max(farthest[a], std::sqrt(du * du + dv * dv));
    }
  std::array<float, 256>& r = radius.emplace_back();
  // A running maximum from opaque downwards turns "exactly a" into "a or more". With alpha 200 at
  // 0.3 and alpha 50 at 0.6, entries 201 to 255 hold -1, 51 to 200 hold 0.3, and 50 and below hold
  // 0.6.
  float m = -1.0f;
  for (int a = 255; a >= 0; --a) r[a] = m = std::max(m, farthest[a]);
}

// Gives the octagon for one particle in corner units: x is the half extent of its square, y the
// limit on |x| + |y| that cuts the corners. (1, 2) is the uncut quad, the answer whenever no
// outline is known; a negative x means nothing would show and the particle can be skipped.
glm::vec2 ParticleOutline::Size(float alpha, float texelsPerPixel) const {
  const glm::vec2 whole(1.0f, 2.0f);
  if (radius.empty() || std::isnan(alpha)) return whole;
  // An 8-bit target takes a fragment alpha below half a step as 0, which
  // leaves the pixel as it was; the fragment's alpha is at most the texel's
  // times the particle's. 0.45 keeps a margin for the interpolation.
  if (alpha <= 0.0f) return glm::vec2(-1.0f, 0.0f);
  // The smallest texel alpha, out of 255, that still shows at this particle alpha: 0.5 needs 1,
  // 0.01 needs 45, and 0.0017 would need 265, so nothing shows. The range is tested in double
  // before the cast to int.
  const double need = std::ceil(0.45 / static_cast<double>(alpha));
  if (need > 255.0) return glm::vec2(-1.0f, 0.0f);
  const int a = std::max(1, static_cast<int>(need));
  // The sampler's level from the texel density, give or take one.
  const int last = static_cast<int>(radius.size()) - 1;
  // All levels are searched unless the density is usable. BuildInstances passes NaN for a centre
  // not in front of the camera, and a quad of size zero gives infinity.
  int k0 = 0, k1 = last;
  const float lambda = std::log2(texelsPerPixel) + lodBias;
  if (std::isfinite(lambda)) {
    // A lambda of 1.3 searches levels 0 to 3. Taking the largest radius among them keeps the
    // outline big enough whichever of these the sampler picks.
    k0 = std::clamp(static_cast<int>(std::floor(lambda)) - 1, 0, last);
    k1 = std::clamp(static_cast<int>(std::ceil(lambda)) + 1, 0, last);
  }
  float r = -1.0f;
  for (int k = k0; k <= k1; ++k) r = std::max(r, radius[k][a]);
  if (r < 0.0f) return glm::vec2(-1.0f, 0.0f);
  // Texture coordinates run over half the corner units; a little more for rounding.
  r = 2.0f * (r * 1.001f + 1e-4f);
  // The line |x| + |y| = r * sqrt(2) touches the circle of radius r, so the octagon encloses it. A
  // table radius of 0.3 becomes r = 0.6008 and the result (0.6008, 0.8497).
  return glm::vec2(std::min(1.0f, r), std::min(2.0f, r * 1.4142136f));
}

// All arrays get their full size here and are not grown later; a negative capacity counts as 0.
// Without createBuffers the system can be simulated, but Draw returns at once because vao is 0.
ParticleSystem::ParticleSystem(Material* material, int capacity, bool createBuffers)
    : material(material), capacity(std::max(capacity, 0)), maxParticles(std::max(capacity, 0)),
      vertexCapacity(6 * std::max(capacity, 0)) {
  particles = AllocateArray<Particle>(this->capacity);
  vertices = AllocateArray<ParticleVertex>(vertexCapacity);
  sortKeys = AllocateArray<SortKey>(2 * this->capacity); // keys and the radix passes' spare
  scratch = AllocateArray<Particle>(this->capacity);
  instances = AllocateArray<ParticleInstance>(this->capacity);
  if (createBuffers) CreateBuffers();
}

// Frees the CPU arrays only; the GL objects are released by DeleteBuffers.
ParticleSystem::~ParticleSystem() {
  std::free(particles);
  std::free(vertices);
  std::free(sortKeys);
  std::free(scratch);
  std::free(instances);
}

// Needs a current GL context. Sets up one vertex array for the plain triangles and one for the
// instanced octagons; the two streaming buffers stay empty until Draw fills them.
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

  // The outlined draw: one octagon template, cut along the quad's diagonal
  // into the halves over its two triangles, and one instance per particle.
  // Template vertex: corner signs, the octagon vertex it is (0 (square, m),
  // 1 (m, square), 2 on the diagonal), the triangle (0: 0 1 2, 1: 0 2 3).
  static const float kTemplate[12][4] = {
      {-1, 1, 2, 0}, {-1, 1, 0, 0}, {-1, -1, 0, 0}, {-1, -1, 1, 0}, {1, -1, 1, 0}, {1, -1, 2, 0},
      {1, -1, 2, 1}, {1, -1, 0, 1}, {1, 1, 0, 1},   {1, 1, 1, 1},   {-1, 1, 1, 1}, {-1, 1, 2, 1}};
  // Each half has six vertices and is a fan of four triangles, so there are 24 indices, the count
  // Draw passes to glDrawElementsInstanced.
  static const GLushort kFans[24] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 6, 7, 8, 6, 8, 9, 6, 9, 10, 6, 10, 11};
  GLCALL(glGenVertexArrays(1, &outlineVao));
  GLCALL(glBindVertexArray(outlineVao));
  GLCALL(glGenBuffers(1, &outlineTemplate));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, outlineTemplate));
  GLCALL(glBufferData(GL_ARRAY_BUFFER, sizeof kTemplate, kTemplate, GL_STATIC_DRAW));
  GLCALL(glEnableVertexAttribArray(5));
  GLCALL(glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr));
  GLCALL(glGenBuffers(1, &outlineIndices));
  // The element buffer binding is recorded in the bound vertex array, so Draw only has to bind
  // outlineVao. Unbinding this buffer before the vertex array would erase the record.
  GLCALL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, outlineIndices));
  GLCALL(glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kFans, kFans, GL_STATIC_DRAW));
  GLCALL(glGenBuffers(1, &instanceVbo));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, instanceVbo));
  GLCALL(glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW));
  // Locations must match the shader's inputs. Draw tests that particleAxisX sits at 6 before it
  // uses this layout, so a change here has to be made there as well.
  const struct {
    GLuint location;
    GLint size;
    size_t offset;
  } kInstanceAttributes[] = {{0, 3, offsetof(ParticleInstance, centre)},
                             {2, 4, offsetof(ParticleInstance, color)},
                             {6, 3, offsetof(ParticleInstance, axisX)},
                             {7, 3, offsetof(ParticleInstance, axisY)},
                             {8, 3, offsetof(ParticleInstance, outline)}};
  for (const auto& a : kInstanceAttributes) {
    GLCALL(glEnableVertexAttribArray(a.location));
    GLCALL(glVertexAttribPointer(a.location, a.size, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                                 reinterpret_cast<const void*>(a.offset)));
    // Advances once per particle, while template attribute 5 keeps the default divisor of 0 and
    // advances per vertex.
    GLCALL(glVertexAttribDivisor(a.location, 1));
  }
  GLCALL(glBindVertexArray(0));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, 0));
}

// Clearing the names makes a second call do nothing and makes Draw return early. Needs the GL
// context the buffers were made in.
void ParticleSystem::DeleteBuffers() {
  if (vbo) GLCALL(glDeleteBuffers(1, &vbo));
  if (vao) GLCALL(glDeleteVertexArrays(1, &vao));
  for (GLuint* b : {&outlineTemplate, &outlineIndices, &instanceVbo})
    if (*b) GLCALL(glDeleteBuffers(1, b));
  if (outlineVao) GLCALL(glDeleteVertexArrays(1, &outlineVao));
  vbo = vao = outlineTemplate = outlineIndices = instanceVbo = outlineVao = 0;
}

// Drops the particle silently when the arrays are full. The positions are placeholders that
// BuildVertices fills in, but the texture coordinates written here are final.
void ParticleSystem::Emit(const Particle& particle) {
  if (particleCount >= maxParticles || vertexCount + 6 > vertexCapacity) return;
  particles[particleCount++] = particle;
  for (int k = 0; k < 6; ++k)
    vertices[vertexCount++] = ParticleVertex{glm::vec3(0.0f), glm::vec2(kCornerU[k], kCornerV[k]), particle.color};
}

// Removes by moving the last particle into the gap, so order is not kept and the pointer
// afterwards refers to another particle or to a slot past the end. A pointer outside the live
// range is ignored.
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
    // Removing particle 0 of 3 copies vertices 17 down to 12 into slots 5 down to 0. Removing the
    // last particle copies nothing, since each slot is then the vertex just dropped.
    if (slot != vertexCount) vertices[slot] = vertices[vertexCount];
  }
}

// True when b is farther than a, which means the pair is in the wrong order for drawing farthest
// first. Equal distances give false; squared lengths order the same way without a square root.
bool ParticleSortByDistance::operator()(const Particle& a, const Particle& b) const {
  const glm::vec3 da = a.position - point;
  const glm::vec3 db = b.position - point;
  return glm::dot(db, db) > glm::dot(da, da);
}

// Sorts small keys and then moves each particle once. The vertices need no reordering:
// BuildVertices rewrites positions and colours, and the texture coordinates are the same for every
// particle. Pointers into the old array no longer refer to live particles after the final swap.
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
    // Squared distance 4 has bits 0x40800000 and key 0xBF7FFFFF, while 1 has key 0xC07FFFFF, so
    // the farther one comes first.
    keys[i] = SortKey{~bits, i};          // ascending keys: farthest first
    if (i > 0 && keys[i].key < keys[i - 1].key) sorted = false;
  }
  // Equal neighbours count as sorted, so an array already in order costs a single pass and stays
  // as it is.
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
      // When every key shares this digit the pass would move nothing, so the copy is skipped. The
      // same loop turns counts into start offsets: 2, 0, 3 becomes 0, 2, 2.
      if (counts[b] == n) oneBucket = true;
      const int c = counts[b];
      counts[b] = total;
      total += c;
    }
    if (!oneBucket) {
      for (int i = 0; i < n; ++i) spare[counts[(keys[i].key >> shift) & mask]++] = keys[i];
      // The latest order may now be in either half of sortKeys, so later steps must read through
      // keys.
      std::swap(keys, spare);
    }
    shift += kBits[pass];
  }
  for (int i = 0; i < n; ++i) scratch[i] = particles[keys[i].index];
  std::swap(particles, scratch); // both arrays have the capacity; no copy back
}

void ParticleSystem::BuildVertices(const glm::mat4& view) {
  // The first two rows of the view rotation are the camera's right and up axes in world space; glm
  // indexes the column first.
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
    // Corners below the centre on screen become black with the same alpha, which shades the
    // particle towards its underside. At rotation 0 these are corners 1 and 2, and the shading
    // stays at the bottom however the quad is turned.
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

// Fills instances with the particles that show, in their sorted order, and returns how many. n
// advances only after a particle is accepted, so a skipped one's slot is overwritten by the next.
int ParticleSystem::BuildInstances(const glm::mat4& viewProjection, const glm::mat4& view,
                                   const glm::vec2& viewportSize) {
  const glm::vec3 right(view[0][0], view[1][0], view[2][0]);
  const glm::vec3 up(view[0][1], view[1][1], view[2][1]);
  const glm::vec2 halfTexture(0.5f * outline.width, 0.5f * outline.height);
  int n = 0;
  for (int i = 0; i < particleCount; ++i) {
    const Particle& p = particles[i];
    const float h = p.size * sizeMultiplier;
    float s, c;
    SinCos(p.rotation, s, c);
    ParticleInstance& q = instances[n];
    q.centre = p.position;
    q.color = p.color;
    q.axisX = h * (c * right + s * up);
    q.axisY = h * (c * up - s * right);
    // The quad faces the view, so it lies at one depth and its texel density
    // is the same all over it: texels along each half axis over its pixels.
    const float w = (viewProjection * glm::vec4(p.position, 1.0f)).w;
    const glm::vec2 ex = glm::vec2(viewProjection * glm::vec4(q.axisX, 0.0f)) * 0.5f * viewportSize / w;
    const glm::vec2 ey = glm::vec2(viewProjection * glm::vec4(q.axisY, 0.0f)) * 0.5f * viewportSize / w;
    // Texels per pixel on the denser axis: 64 texels over 32 pixels is 2, which Size turns into
    // level 1 before the bias.
    const float density = w > 0.0f ? std::max(halfTexture.x / glm::length(ex), halfTexture.y / glm::length(ey))
                                   : std::numeric_limits<float>::quiet_NaN();
    const glm::vec2 size = outline.Size(p.color.a, density);
    if (size.x < 0.0f) continue; // nothing of it shows
    const float height[4] = {h * (c - s), h * (-s - c), h * (s - c), h * (s + c)};
    int lower = 0;
    // Bit j marks corner j as below the centre, the same test BuildVertices uses for its dark
    // corners. Rotation 0 sets bits 1 and 2, giving 6, which a float holds exactly.
    for (int j = 0; j < 4; ++j) lower |= (height[j] < 0.0f ? 1 : 0) << j;
    q.outline = glm::vec3(size, static_cast<float>(lower));
    ++n;
  }
  return n;
}

// Reads the texture's levels back from the driver to build the outline table. That is slow, so
// Draw calls it only when the texture id differs from the last one read. If filtering rules an
// outline out, the table stays empty and Size answers with the whole quad.
void ParticleSystem::ReadOutline(GLuint texture) {
  outline = ParticleOutline{};
  outlineTexture = texture;
  GLCALL(glBindTexture(GL_TEXTURE_2D, texture));
  GLint minFilter = 0, magFilter = 0;
  GLCALL(glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter));
  GLCALL(glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter));
  GLCALL(glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &outline.lodBias));
  // Linear filtering reaches past a texel's edge: no outline then.
  const bool nearest = magFilter == GL_NEAREST &&
                       (minFilter == GL_NEAREST || minFilter == GL_NEAREST_MIPMAP_NEAREST);
  // GL_NEAREST as the minifying filter never samples the smaller levels, so only level 0 matters.
  const int levels = minFilter == GL_NEAREST ? 1 : ParticleOutline::kMaxLevels;
  std::vector<uint8_t> pixels;
  for (int k = 0; nearest && k < levels; ++k) {
    GLint w = 0, h = 0;
    GLCALL(glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_WIDTH, &w));
    GLCALL(glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_HEIGHT, &h));
    // A level that does not exist reports size 0, which ends the chain.
    if (w <= 0 || h <= 0) break;
    pixels.resize(static_cast<size_t>(w) * h * 4);
    GLCALL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    GLCALL(glGetTexImage(GL_TEXTURE_2D, k, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data()));
    outline.AddLevel(w, h, pixels.data());
    if (w == 1 && h == 1) break;
  }
  GLCALL(glBindTexture(GL_TEXTURE_2D, 0));
  // The texture was bound directly, so the state gGLState remembers may no longer match the
  // driver's.
  gGLState.Invalidate();
}

// Draws in array order on both paths, so SortByDistance has to run first for correct blending. The
// _Outlined uniform tells the shader which vertex layout it is being fed.
void ParticleSystem::Draw(const glm::mat4& viewProjection, const glm::mat4& view) {
  if (particleCount <= 0 || !material || !material->shader || !vao) return;
  Shader& shader = *material->shader;
  shader.Bind();
  const GLuint program = shader.ActiveProgram();
  // Asked of the driver once per program (a reload makes a new one), not every frame.
  if (program != outlineProgram) {
    outlineProgram = program;
    // The query returns -1 when the shader has no such input, which selects the plain path.
    outlineProgramTakes = program != 0 && glGetAttribLocation(program, "particleAxisX") == 6;
  }
  const bool takesOutline = outlined && outlineVao && outlineProgramTakes;
  if (takesOutline) {
    const MaterialProperty* t = material->FindProperty("_Texture");
    const Texture* texture = t && t->type == TEXTURE ? t->value.texture : nullptr;
    const GLuint id = texture ? texture->id : 0;
    if (id != outlineTexture) ReadOutline(id);
    // ReadOutline may have invalidated the tracked state, so the program is bound again before its
    // uniforms are set.
    shader.Bind();
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    instanceCount = BuildInstances(viewProjection, view, glm::vec2(viewport[2], viewport[3]));
    shader.SetMatrix("_VP", viewProjection);
    material->Apply();
    // Positions and axes are already in world space, so the model matrix is the identity.
    shader.SetMatrix("_M", glm::mat4(1.0f));
    shader.SetInt("_Outlined", 1);
    if (instanceCount > 0) {
      GLCALL(glBindVertexArray(outlineVao));
      GLCALL(glBindBuffer(GL_ARRAY_BUFFER, instanceVbo));
      GLCALL(glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCount) * GLsizeiptr(sizeof(ParticleInstance)),
                          instances, GL_STREAM_DRAW));
      GLCALL(glDrawElementsInstanced(GL_TRIANGLES, 24, GL_UNSIGNED_SHORT, nullptr, instanceCount));
      GLCALL(glBindVertexArray(0));
      GLCALL(glBindBuffer(GL_ARRAY_BUFFER, 0));
    }
    return;
  }
  BuildVertices(view);
  shader.SetMatrix("_VP", viewProjection);
  material->Apply();
  shader.SetMatrix("_M", glm::mat4(1.0f));
  shader.SetInt("_Outlined", 0);
  instanceCount = particleCount;
  GLCALL(glBindVertexArray(vao));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, vbo));
  GLCALL(glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * GLsizeiptr(sizeof(ParticleVertex)),
                      vertices, GL_STREAM_DRAW));
  GLCALL(glDrawArrays(GL_TRIANGLES, 0, vertexCount));
  GLCALL(glBindVertexArray(0));
  GLCALL(glBindBuffer(GL_ARRAY_BUFFER, 0));
}

// A quarter circle that rises fast and then levels off: 0 gives 0, 0.5 gives 0.866 and 1 gives 1.
// The max keeps the root real when a lies outside 0 to 2.
float EaseOut(float a) {
  const float t = a - 1.0f;
  return std::sqrt(std::max(0.0f, 1.0f - t * t));
}

// Ages and removes old particles first, then emits, then gives the newborn their first change
// without moving or ageing them. With emission off, or a dt that is not positive and finite,
// everything freezes, including particles already alive.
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
      // r falls from 1 at birth to 0. With the default settings a life of 0.3 gives r = 0.5 and a
      // size of 0.45. Alpha is simply the seconds left.
      const float r = p.life / startLifetime;
      p.size = (1.0f - r) * ps.endScale + r * ps.startScale;
      p.color.a = p.life;
      p.velocity += gravityStep;
      p.velocity *= (1.0f - dt * ps.velocityDampingMult);
    } else if ((p.kind & 2) == 0) {
      const float a = 1.0f - p.life / trailLifetime;
      const float e = EaseOut(a);
      p.size += dt * ps.trailGrowthMult;
      // Fades in by age and out by the easing, whichever is lower. For a lifetime of 1, age 0.1
      // gives min(0.2, 0.564) = 0.2 and age 0.25 gives min(0.5, 0.339) = 0.339, both times
      // alphaScale. A newborn trail therefore starts at alpha 0.
      p.color.a = std::min(2.0f * (trailLifetime - p.life), 1.0f - e) * p.alphaScale;
      p.velocity *= (1.0f - dt);
    } else if (frame.doCollisionParticles) {
      // With doCollisionParticles off these still move and age, but keep their size, alpha and
      // speed.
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

  // Removal is finished, so Emit only appends from here on and every index from firstNewborn up is
  // new.
  const int firstNewborn = system.particleCount;
  const float limit = std::abs(ps.velocitySlipFactorLimit);
  // The absolute limit keeps the clamp's bounds in order. With the defaults a slip ratio of 0.5
  // gives 1.5 and -1 gives -2; the sign reverses the direction of the spray.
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
    // Counted before the skid test, because trails need a wheel on an emitting surface but no
    // skidding.
    ++emittingWithContact;
    if (!emitKicks) continue;
    for (int n = 0; n < perWheel; ++n) {
      Particle p;
      // Starts at the bottom of the wheel, raised slightly by emitHeightOffset.
      p.position = wheel.position + glm::vec3(0.0f, ps.emitHeightOffset - frame.wheelRadius, 0.0f);
      // Rotation is drawn before speed. Changing the order or number of draws changes what a given
      // seed produces from then on.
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
    // The counter restarts at 1 and must reach 4, so steady driving above speed 3 leaves a trail
    // particle on every fourth call. It also counts while the car is slow, so the first one can
    // come as soon as the speed is reached.
    if (s > 3.0f && trailCounter > 3) {
      // Opacity grows with speed: 8 gives 0.5, and 13 or more gives 1.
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

// Starts at size 0 and grows in UpdateParticleSystem. Alpha there is life over the
// collisionLifetime setting, so a different lifetime passed here changes the starting opacity.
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

// Copies what the update needs from the game's globals, so that UpdateParticleSystem can work from
// its arguments. Slip and skid come from the last sound mix and are zero during the intro.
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
    // A wheel without a scene object falls back to its contact point.
    pw.position = w.object ? w.object->transform.position : w.contactPoint;
    pw.contactVelocity = w.pointVelocity;
    pw.hasContact = w.hasContact;
    pw.surfaceEmit = w.hitSurface ? w.hitSurface->emitParticles : 0.0f;
  }
  f.wheelRadius = pcar.wheelRadius;
  // Without a body object the matrix keeps the default set by ParticleFrame.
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

// Call after the camera is up to date, since both the sort and the quads depend on it.
void DrawParticles() {
  ParticleSystem* system = game.particleSystem;
  if (!system || !system->material || !system->material->shader) return;
  Shader& shader = *system->material->shader;
  shader.Bind();
  const SceneUniforms& u = gEngine.scene ? gEngine.scene->sceneUniforms : game.sceneUniforms;
  u.Apply(&shader);
  const Camera& camera = gEngine.camera;
  // Particles must not write depth, or a nearer one could hide those drawn after it. Writing is
  // turned on again below because later draws and depth clears depend on the mask.
  GLCALL(glDepthMask(GL_FALSE));
  system->SortByDistance(camera.position);
  system->Draw(camera.viewProjection, camera.view);
  GLCALL(glDepthMask(GL_TRUE));
}
