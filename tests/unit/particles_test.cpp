/*
 * Exercises a fixed-capacity particle pool, the geometry built from it and the per-frame update
 * that emits, ages and removes particles. The pool tests fill a ParticleSystem by hand and compare
 * its vertices, sort order and instances with values worked out separately. The outline tests feed
 * small synthetic alpha images into a table of radii and check how far a quad may be cut. The
 * update tests pass a ParticleFrame, a generator and a trail counter kept by the caller, then read
 * what is left in the pool. The last test reseeds the shared generators before each round and
 * compares the rounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "game_state.h"
#include "particles.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Size 0.5 is what the quad tests build on: with a sizeMultiplier of 2 the half size becomes 1.
// Fields not set here keep the defaults of Particle, and tests that need a rotation or velocity
// set it afterwards.
Particle At(const glm::vec3& position, const glm::vec4& color = glm::vec4(1.0f), float life = 1.0f) {
  Particle p;
  p.position = position;
  p.color = color;
  p.life = life;
  p.size = 0.5f;
  return p;
}

// A car at the origin facing +Z, rolling at `speed`, four wheels on ground that emits.
ParticleFrame Driving(float speed, float skid) {
  // With skid 0 no kicks come out, and at 3 m/s or less no trails do, so a test picks what is
  // emitted through the two arguments.
  ParticleFrame f;
  f.skid = skid;
  f.slipRatio = 0.5f;
  f.bodyVelocity = glm::vec3(0.0f, 0.0f, speed);
  for (ParticleWheel& w : f.wheels) {
    w.hasContact = true;
    w.surfaceEmit = 1.0f;
  }
  return f;
}

TEST(ParticleSystem, EmitsUpToCapacityWithTheQuadsUvs) {
  ParticleSystem system(nullptr, 3, false);
  // Colour 0.1 * i marks each particle, so vertices 6 to 11 must carry 0.1, the mark of the second
  // one. Particles 3 and 4 find the pool of three full.
  for (int i = 0; i < 5; ++i) system.Emit(At(glm::vec3(float(i)), glm::vec4(0.1f * i)));
  EXPECT_EQ(system.particleCount, 3); // the rest dropped silently
  EXPECT_EQ(system.vertexCount, 18);
  // Two triangles over corners 0, 1, 2 and 0, 2, 3, which is why the first and third UV appear
  // twice.
  const glm::vec2 uv[6] = {{0, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(system.vertices[6 + k].uv, uv[k]);
    EXPECT_EQ(system.vertices[6 + k].color, glm::vec4(0.1f));
  }
}

// Remove takes a pointer into the pool and fills the hole with the last particle, so indices are
// not stable across a removal. BuildVertices is not called here: colours and UVs must be right
// after Remove itself.
TEST(ParticleSystem, RemovalKeepsTheSurvivorsVertices) {
  ParticleSystem system(nullptr, 8, false);
  const glm::vec4 red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
  system.Emit(At(glm::vec3(1.0f), red));
  system.Emit(At(glm::vec3(2.0f), green));
  system.Emit(At(glm::vec3(3.0f), blue));
  system.Remove(&system.particles[0]); // the last one moves into slot 0
  ASSERT_EQ(system.particleCount, 2);
  EXPECT_EQ(system.particles[0].color, blue);
  EXPECT_EQ(system.particles[1].color, green);
  ASSERT_EQ(system.vertexCount, 12);
  const glm::vec2 uv[6] = {{0, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(system.vertices[k].color, blue);
    EXPECT_EQ(system.vertices[k].uv, uv[k]);
    EXPECT_EQ(system.vertices[6 + k].color, green);
  }
  system.Remove(&system.particles[1]); // the last one itself
  system.Remove(&system.particles[0]);
  EXPECT_EQ(system.particleCount, 0);
  EXPECT_EQ(system.vertexCount, 0);
  system.Remove(&system.particles[0]); // nothing for an empty system
  EXPECT_EQ(system.particleCount, 0);
}

// SortByDistance is held against Sort with the same distance ordering as the reference. Both pools
// receive the same particles in the same order, so a difference can come only from the sorting.
TEST(ParticleSystem, SortPutsTheFarthestFirstAsTheBubbleSortDoes) {
  std::srand(7);
  ParticleSystem fast(nullptr, 500, false), bubble(nullptr, 500, false);
  for (int i = 0; i < 500; ++i) {
    // Few distinct distances, so equal keys must keep their order too.
    const glm::vec3 p(float(std::rand() % 7), float(std::rand() % 5), 0.0f);
    // At most 7 x 5 = 35 positions for 500 particles, so ties are certain.
    Particle particle = At(p);
    particle.life = float(i); // identity for the order check
    fast.Emit(particle);
    bubble.Emit(particle);
  }
  const glm::vec3 camera(1.0f, 2.0f, 3.0f);
  fast.SortByDistance(camera);
  bubble.Sort(ParticleSortByDistance{camera});
  for (int i = 0; i < 500; ++i) ASSERT_EQ(fast.particles[i].life, bubble.particles[i].life) << i;
  for (int i = 1; i < 500; ++i) {
    // Squared distances order the same way as distances and need no square root.
    const glm::vec3 a = fast.particles[i - 1].position - camera, b = fast.particles[i].position - camera;
    ASSERT_GE(glm::dot(a, a), glm::dot(b, b));
  }
}

// The camera sits at z = 10 looking along -Z with +Y up, so the quads lie in the world's XY plane
// and corners can be checked as plain x and y offsets.
TEST(ParticleSystem, QuadsFaceTheViewAndShadeTheirLowerHalf) {
  ParticleSystem system(nullptr, 2, false);
  system.sizeMultiplier = 2.0f;
  system.Emit(At(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec4(0.5f, 0.6f, 0.7f, 0.8f)));
  const glm::mat4 view = glm::lookAt(glm::vec3(0, 1, 10), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));
  system.BuildVertices(view);
  // Corner (-1, 1) of half size 0.5 x 2.
  EXPECT_NEAR(glm::distance(system.vertices[0].position, glm::vec3(-1.0f, 2.0f, 0.0f)), 0.0f, 1e-5f);
  EXPECT_EQ(system.vertices[0].color, glm::vec4(0.5f, 0.6f, 0.7f, 0.8f));
  EXPECT_EQ(system.vertices[1].color, glm::vec4(0.0f, 0.0f, 0.0f, 0.8f)); // lower corner

  // Rotated quads: every corner where the rotation formula puts it.
  const float xs[6] = {-1, -1, 1, -1, 1, 1}, ys[6] = {1, -1, -1, 1, -1, 1};
  // The angles include values past a full turn and a negative one, so the result must not depend
  // on the range of the rotation.
  for (float rotation : {0.3f, 1.5707964f, 2.5f, 4.0f, 6.2f, -7.0f, 1234.5f}) {
    SCOPED_TRACE(rotation);
    system.particles[0].rotation = rotation;
    system.BuildVertices(view);
    const float h = 0.5f * 2.0f;
    for (int k = 0; k < 6; ++k) {
      // For a quarter turn the corner (-1, 1) goes to a = -1, b = -1: an upper corner has become a
      // lower one. Shading must therefore follow the rotated offset b, not the corner's place in
      // the quad.
      const float a = std::cos(rotation) * xs[k] * h - std::sin(rotation) * ys[k] * h;
      const float b = std::sin(rotation) * xs[k] * h + std::cos(rotation) * ys[k] * h;
      EXPECT_NEAR(glm::distance(system.vertices[k].position, glm::vec3(a, 1.0f + b, 0.0f)), 0.0f, 1e-4f) << k;
      // A corner level with the centre may fall on either side through rounding, so its shade is
      // not checked.
      if (std::abs(b) > 1e-3f) {
        EXPECT_EQ(system.vertices[k].color.r == 0.0f, b < 0.0f) << k;
      }
    }
  }
}

// RGBA8 pixels of a w x h level whose alpha is `inside` within the centre
// `core` x `core` texels and 0 elsewhere.
std::vector<uint8_t> CoreLevel(int w, int core, uint8_t inside) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * w * 4, 255);
  for (int j = 0; j < w; ++j)
    for (int i = 0; i < w; ++i) {
      // Both sides are doubled to stay in integers: 2i + 1 - w is twice the offset of the texel's
      // centre from the middle. For w = 8 and core = 4, i = 1 gives -5 and is out, i = 2 gives -3
      // and is in, so columns 2 to 5 form the core.
      const bool in = std::abs(2 * i + 1 - w) < core && std::abs(2 * j + 1 - w) < core;
      px[(static_cast<size_t>(j) * w + i) * 4 + 3] = in ? inside : 0;
    }
  return px;
}

// Each level stores, per alpha value, how far from the centre the texels of at least that alpha
// reach, in texture widths. Size turns this into a cut of the quad in units of its half size: (1,
// 2) is the uncut quad, and a negative x says that nothing shows.
TEST(ParticleOutline, HoldsEveryTexelThatCanShowAtTheSampledLevels) {
  ParticleOutline none;
  EXPECT_EQ(none.Size(1.0f, 1.0f), glm::vec2(1.0f, 2.0f)) << "no table: the whole quad";

  // Level 0: 8 x 8 with the centre 4 x 4 at alpha 200; level 1: 4 x 4, all 100.
  ParticleOutline o;
  const std::vector<uint8_t> level0 = CoreLevel(8, 4, 200), level1 = CoreLevel(4, 4, 100);
  o.AddLevel(8, 8, level0.data());
  o.AddLevel(4, 4, level1.data());
  ASSERT_EQ(o.radius.size(), 2u);
  EXPECT_NEAR(o.radius[0][1], std::sqrt(0.125f), 1e-6f) << "the core's corners at (0.25, 0.25) from the centre";
  EXPECT_NEAR(o.radius[0][200], std::sqrt(0.125f), 1e-6f);
  // No texel has an alpha of 201 or more, and -1 marks that there is no reach at all.
  EXPECT_EQ(o.radius[0][201], -1.0f);
  EXPECT_NEAR(o.radius[1][100], std::sqrt(0.5f), 1e-6f) << "the level's corners";

  struct Case {
    const char* what;
    float alpha, texelsPerPixel;
    float square; // < 0: nothing shows
  };
  // The reach is doubled because the quad's half size is half a texture width: 2 x 0.354 = 0.707.
  const float core = 2.0f * std::sqrt(0.125f);
  // Particle alpha times texel alpha decides what can show. At alpha 0.45 / 150 a texel of 200
  // comes to 0.6 of one 8-bit step and counts; at 0.45 / 250 it comes to 0.36 and does not. Where
  // level 1 takes part, its doubled reach of 1.41 is capped at 1, the whole square.
  const Case cases[] = {
      {"magnified: level 0 only", 1.0f, 1.0f / 16.0f, core},
      {"at level 0 or 1: level 1's whole square counts", 1.0f, 1.0f, 1.0f},
      {"faint: only texels of 200 can show, and level 1 has none", 0.45f / 150.0f, 1.0f / 16.0f, core},
      {"too faint for any texel", 0.45f / 250.0f, 1.0f, -1.0f},
      {"alpha 0", 0.0f, 1.0f, -1.0f},
      {"negative alpha", -0.5f, 1.0f, -1.0f},
      {"unknown density: every level", 1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const glm::vec2 size = o.Size(c.alpha, c.texelsPerPixel);
    if (c.square < 0.0f) {
      EXPECT_LT(size.x, 0.0f);
      continue;
    }
    // A little more than the texels' reach, never more than the quad.
    EXPECT_GE(size.x, std::min(1.0f, c.square));
    EXPECT_LE(size.x, std::min(1.0f, c.square * 1.01f));
    EXPECT_GE(size.y, c.square * std::sqrt(2.0f) * 0.999f);
    EXPECT_LE(size.y, 2.0f);
  }
  // An alpha that is not a number falls back to the uncut quad.
  EXPECT_EQ(o.Size(std::numeric_limits<float>::quiet_NaN(), 1.0f), glm::vec2(1.0f, 2.0f));
}

TEST(ParticleSystem, InstancesCarryTheQuadAndLeaveOutWhatCannotShow) {
  ParticleSystem system(nullptr, 4, false);
  const std::vector<uint8_t> level0 = CoreLevel(8, 4, 255);
  system.outline.AddLevel(8, 8, level0.data());
  system.Emit(At(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec4(0.5f, 0.6f, 0.7f, 0.8f)));
  // Alpha 0.0001 on a fully opaque texel is about 0.026 of one 8-bit step.
  system.Emit(At(glm::vec3(1.0f, 1.0f, 0.0f), glm::vec4(1.0f, 1.0f, 1.0f, 0.0001f))); // shows nothing
  system.Emit(At(glm::vec3(2.0f, 1.0f, 0.0f), glm::vec4(1.0f, 1.0f, 1.0f, 0.5f)));
  system.particles[2].rotation = 0.7f;
  const glm::mat4 view = glm::lookAt(glm::vec3(0, 1, 10), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));
  const glm::mat4 viewProjection = glm::perspective(1.0f, 4.0f / 3.0f, 0.1f, 1000.0f) * view;
  // These vertices are the reference for the instance corners below, so they are rebuilt with the
  // same view after the rotation was set.
  system.BuildVertices(view);
  ASSERT_EQ(system.BuildInstances(viewProjection, view, glm::vec2(400.0f, 300.0f)), 2);
  for (int k : {0, 1}) {
    SCOPED_TRACE(k);
    const ParticleInstance& q = system.instances[k];
    // Particle 1 is left out, so instance 1 belongs to particle 2.
    const int p = k == 0 ? 0 : 2;
    EXPECT_EQ(q.centre, system.particles[p].position);
    EXPECT_EQ(q.color, system.particles[p].color);
    // The quad's corners as the plain draw builds them, and its lower ones.
    const glm::vec2 corners[4] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
    // Vertices 3 and 4 repeat corners 0 and 2, so the four corners are found at 0, 1, 2 and 5.
    const int vertexOfCorner[4] = {0, 1, 2, 5};
    int lower = 0;
    for (int j = 0; j < 4; ++j) {
      const ParticleVertex& v = system.vertices[6 * p + vertexOfCorner[j]];
      EXPECT_NEAR(glm::distance(q.centre + corners[j].x * q.axisX + corners[j].y * q.axisY, v.position), 0.0f, 1e-5f);
      // Bit j is set when corner j is shaded black, which can be told from red because neither
      // particle has a red of 0 itself. The unrotated quad has corners 1 and 2 below, so its mask
      // is 2 + 4 = 6.
      lower |= (v.color.r == 0.0f ? 1 : 0) << j;
    }
    EXPECT_EQ(static_cast<int>(q.outline.z), lower);
    EXPECT_NEAR(q.outline.x, 2.0f * std::sqrt(0.125f), 0.01f) << "cut to the opaque core";
  }
}

// A wheel touching emitting ground gives two kicks in one update once skid exceeds 0.2; exactly
// 0.2 gives none.
TEST(ParticleUpdate, KicksByWheelSurfaceAndSkid) {
  struct Case {
    const char* name;
    float skid;
    int wheelsOnEmittingGround;
    bool contact;
    int expected;
  };
  const Case cases[] = {
      {"four wheels skidding", 0.5f, 4, true, 8},
      {"two wheels on an emitting surface", 0.5f, 2, true, 4},
      {"skid at the limit", 0.2f, 4, true, 0},
      {"no skid", 0.0f, 4, true, 0},
      {"airborne", 0.5f, 4, false, 0},
      {"tarmac emits nothing", 0.5f, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleSystem system(nullptr, 100, false);
    ParticleFrame f = Driving(1.0f, c.skid); // slow: no trail
    for (int i = 0; i < 4; ++i) {
      f.wheels[i].hasContact = c.contact;
      // 0.5 emits and 0.005 does not, so the cut-off for surfaceEmit lies between them.
      f.wheels[i].surfaceEmit = i < c.wheelsOnEmittingGround ? 0.5f : 0.005f;
    }
    Pcg32Random rng(1);
    int trail = 0;
    UpdateParticleSystem(system, f, kFrame, rng, trail);
    EXPECT_EQ(system.particleCount, c.expected);
    for (int i = 0; i < system.particleCount; ++i) {
      const Particle& p = system.particles[i];
      EXPECT_EQ(p.kind, Particle::Kick);
      EXPECT_FLOAT_EQ(p.color.a, p.life); // a kick fades with its life
      EXPECT_NEAR(p.position.y, 0.01f - 0.3f, 1e-5f);
    }
  }
}

TEST(ParticleUpdate, TrailsEveryFourthFrameAboveThreeMetresPerSecond) {
  for (float speed : {3.0f, 8.0f}) {
    SCOPED_TRACE(speed);
    ParticleSystem system(nullptr, 100, false);
    const ParticleFrame f = Driving(speed, 0.0f);
    Pcg32Random rng(1);
    int trail = 0;
    // Thirteen updates yield three trails, so the first update emits none: firing on updates 1, 5,
    // 9 and 13 would give four.
    for (int i = 0; i < 13; ++i) UpdateParticleSystem(system, f, kFrame, rng, trail);
    EXPECT_EQ(system.particleCount, speed > 3.0f ? 3 : 0);
    if (system.particleCount > 0) {
      const Particle& p = system.particles[0];
      EXPECT_EQ(p.kind, Particle::Trail);
      EXPECT_NEAR(p.alphaScale, 0.5f, 1e-6f);
      // Alpha rises as 2 x age, capped by 1 - EaseOut(age / lifetime).
      const float lifetime = f.settings.trailLifetime;
      // life counts down from the lifetime, so the age is the part already used up.
      const float age = lifetime - p.life;
      EXPECT_NEAR(p.color.a, std::min(2.0f * age, 1.0f - EaseOut(age / lifetime)) * 0.5f, 1e-5f);
    }
  }
}

TEST(ParticleUpdate, FrozenAtZeroDtOrWithEmissionOff) {
  ParticleSystem system(nullptr, 100, false);
  Particle p = At(glm::vec3(1.0f), glm::vec4(1.0f), 0.5f);
  p.velocity = glm::vec3(1.0f, 2.0f, 3.0f);
  system.Emit(p);
  ParticleFrame f = Driving(10.0f, 1.0f);
  Pcg32Random rng(1);
  // A value other than 0 shows that the counter is neither advanced nor reset while the update is
  // frozen.
  int trail = 5;
  UpdateParticleSystem(system, f, 0.0f, rng, trail);
  f.emitParticles = false;
  UpdateParticleSystem(system, f, kFrame, rng, trail);
  ASSERT_EQ(system.particleCount, 1);
  EXPECT_EQ(system.particles[0].position, glm::vec3(1.0f));
  EXPECT_EQ(system.particles[0].life, 0.5f);
  EXPECT_EQ(trail, 5);
}

// A step of 1/60 s, about 0.0167, outlasts the first particle's 0.01 s and leaves the second with
// 0.983. The survivor has to land in slot 0 together with its vertices; zero speed and skid add no
// new particles.
TEST(ParticleUpdate, AgeingRemovesTheDeadAndKeepsTheRest) {
  ParticleSystem system(nullptr, 100, false);
  system.Emit(At(glm::vec3(0.0f), glm::vec4(1, 0, 0, 1), 0.01f));
  system.Emit(At(glm::vec3(0.0f), glm::vec4(0, 1, 0, 1), 1.0f));
  ParticleFrame f = Driving(0.0f, 0.0f);
  Pcg32Random rng(1);
  int trail = 0;
  UpdateParticleSystem(system, f, kFrame, rng, trail);
  ASSERT_EQ(system.particleCount, 1);
  EXPECT_NEAR(system.particles[0].life, 1.0f - kFrame, 1e-6f);
  EXPECT_EQ(system.vertices[0].color, glm::vec4(0, 1, 0, 1));
}

// A lifetime of zero would divide by zero in a fade if used as it is, and the huge emit count must
// stop at the pool's capacity.
TEST(ParticleUpdate, BadTuningGivesNoNaNAndEnds) {
  ParticleSettings bad;
  bad.startLifetime = 0.0f;
  bad.trailLifetime = -1.0f;
  bad.collisionLifetime = 0.0f;
  bad.randomSpreadMult = -2.0f; // a negative radius must not loop forever
  bad.velocitySlipFactorLimit = -1.0f;
  bad.emitPerFrame = 100000;
  ParticleSystem system(nullptr, 1000, false);
  ParticleFrame f = Driving(10.0f, 1.0f);
  f.settings = bad;
  f.doCollisionParticles = true;
  Pcg32Random rng(1);
  system.Emit(MakeCollisionParticle(glm::vec3(0.0f), glm::vec3(1.0f), 0.0f, 1.0f));
  int trail = 4;
  UpdateParticleSystem(system, f, kFrame, rng, trail);
  EXPECT_LE(system.particleCount, 1000);
  const glm::mat4 view = glm::lookAt(glm::vec3(0, 1, 10), glm::vec3(0), glm::vec3(0, 1, 0));
  UpdateParticleSystem(system, f, 1e-4f, rng, trail);
  system.BuildVertices(view);
  for (int i = 0; i < system.vertexCount; ++i) {
    const ParticleVertex& v = system.vertices[i];
    // One non-finite component makes the sum non-finite, so a single check covers all three.
    ASSERT_TRUE(std::isfinite(v.position.x + v.position.y + v.position.z)) << i;
    ASSERT_TRUE(std::isfinite(v.color.r + v.color.g + v.color.b + v.color.a)) << i;
  }
}

// Switched on, 0.1 s of a 0.3 s life leaves alpha 0.2 / 0.3 = 0.667 and size 0.6; switched off,
// the puff keeps size 0 and alpha 1.
TEST(ParticleUpdate, CollisionPuffsGrowOnlyWhileSwitchedOn) {
  Pcg32Random rng(1);
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    ParticleSystem system(nullptr, 10, false);
    system.Emit(MakeCollisionParticle(glm::vec3(1.0f), glm::vec3(0.0f), 0.3f, 2.0f));
    EXPECT_EQ(system.particles[0].kind, Particle::Collision);
    ParticleFrame f = Driving(0.0f, 0.0f);
    f.doCollisionParticles = on;
    int trail = 0;
    UpdateParticleSystem(system, f, 0.1f, rng, trail);
    ASSERT_EQ(system.particleCount, 1);
    EXPECT_NEAR(system.particles[0].size, on ? 0.6f : 0.0f, 1e-6f);
    EXPECT_NEAR(system.particles[0].color.a, on ? 0.2f / 0.3f : 1.0f, 1e-5f);
  }
}

// Tests and benchmarks seed the particles' randomness so that what they draw
// is the same in every build and whatever drew from the generators before.
TEST(ParticleRandom, FixedSeedRepeatsEveryDrawWhateverCameBefore) {
  std::vector<Particle> first;
  // The second round first takes 17 values from each of three generators, so one that is not
  // reseeded would change the particles that draw from it.
  for (int earlierDraws : {0, 17}) {
    SCOPED_TRACE(earlierDraws);
    for (int i = 0; i < earlierDraws; ++i) {
      particleEffects.rng.NextFloat();
      game.rng.NextFloat();
      std::rand();
    }
    SeedParticleRandom();
    EXPECT_EQ(particleEffects.rng.increment, kFixedRandomIncrement);
    EXPECT_EQ(game.rng.increment, kFixedRandomIncrement);
    // Kicks (rotation, speed and the rand() jitter) and trails over a few frames, and a puff's angle.
    ParticleSystem system(nullptr, 200, false);
    const ParticleFrame f = Driving(8.0f, 0.5f);
    int trail = 0;
    for (int i = 0; i < 9; ++i) UpdateParticleSystem(system, f, kFrame, particleEffects.rng, trail);
    system.Emit(MakeCollisionParticle(glm::vec3(0.0f), glm::vec3(0.0f), 0.3f, game.rng.NextFloat()));
    // Eight kicks on each of nine updates, two trails and one puff make 75, within the 200 slots,
    // so none is dropped.
    ASSERT_EQ(system.particleCount, 9 * 8 + 2 + 1);
    // Copied because the pool ends with this round of the loop.
    std::vector<Particle> drawn(system.particles, system.particles + system.particleCount);
    if (first.empty()) {
      first = drawn;
      continue;
    }
    for (size_t i = 0; i < drawn.size(); ++i)
      ASSERT_EQ(std::memcmp(&drawn[i], &first[i], sizeof(Particle)), 0) << i;
  }
  // The fixed increment is the reference one: its known first value.
  SeedParticleRandom();
  // The 32-bit draw is scaled by 2^-32, here to about 0.35.
  EXPECT_FLOAT_EQ(particleEffects.rng.NextFloat(), 1503469310.0f * 0x1p-32f);
}

} // namespace
