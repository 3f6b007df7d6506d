/*
 * Checks how the car is drawn: sun shading, ray directions, wheel blur, lamp lights, the cursor,
 * debug lines, and the spheres that limit where the car's blob and lamps reach. Pure helpers are
 * called with values alone; the rest read and write the globals game, car, carRendering and
 * gEngine, so those tests set the fields they need and mostly put back pointers to their locals
 * before returning. The sun shading runs in a chain: BuildSunRays fills the directions,
 * UpdateSunOcclusion casts them into the physics world, and the resulting occlusion becomes the
 * shadow tint that SetCarUniforms passes to the materials. The reach has its own chain, from
 * ComputeCarReach through InCarReach to CarShaderVariant.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "car_rendering.h"
#include "engine.h"
#include "game_object.h"
#include "game_state.h"
#include "log_capture.h"
#include "material.h"
#include "vehicle_fixture.h"

namespace {

TEST(SunOcclusion, OpenSkyStaysWhiteAndARoofConvergesToTheShadowColour) {
  const glm::vec4 shadow(0.1f, 0.1f, 0.1f, 1.0f);
  float occlusion = 0.0f;
  // No hits from a start of 0 must leave the occlusion at exactly 0, as the tint is compared with
  // white without a tolerance.
  for (int i = 0; i < 100; ++i) occlusion = StepSunOcclusion(occlusion, 0, 1.0f / 60.0f);
  EXPECT_EQ(ShadowTint(shadow, occlusion), glm::vec4(1.0f));

  // Time constant 0.2 s: after 0.2 s about 1 - 1/e of the way.
  const float dt = 0.001f;
  // 200 steps of 0.001 s make up the 0.2 s, so the expected value is about 0.632. The small step
  // keeps stepwise blending close to the exponential curve.
  for (int i = 0; i < 200; ++i) occlusion = StepSunOcclusion(occlusion, 20, dt);
  EXPECT_NEAR(occlusion, 1.0f - std::exp(-1.0f), 0.01f);
  // Another 5 s is 25 time constants, which leaves no visible remainder, so the tint can be
  // compared with the shadow colour itself.
  for (int i = 0; i < 5000; ++i) occlusion = StepSunOcclusion(occlusion, 20, dt);
  const glm::vec4 tint = ShadowTint(shadow, occlusion);
  EXPECT_NEAR(tint.r, 0.1f, 1e-3f);
  EXPECT_NEAR(tint.a, 1.0f, 1e-6f);

  // Paused: holds.
  EXPECT_EQ(StepSunOcclusion(0.3f, 20, 0.0f), 0.3f);
}

TEST(SunOcclusion, ALongFirstFrameCannotBlackenTheCar) {
  // All three steps are longer than the 0.2 s time constant. At 0.5 s the blend factor dt / 0.2
  // would be 2.5, and 20 hits would give an occlusion of 2.5 if it were not held at 1.
  for (float dt : {0.5f, 3.0f, 40.0f}) {
    SCOPED_TRACE(dt);
    for (int hits : {0, 10, 20}) {
      const float o = StepSunOcclusion(0.0f, hits, dt);
      EXPECT_GE(o, 0.0f);
      EXPECT_LE(o, 1.0f);
      // The target is the share of 20 rays that hit, so 10 hits must give 0.5 after a single step.
      EXPECT_NEAR(o, hits / 20.0f, 1e-6f); // the whole step at once, not past it
    }
  }
}

TEST(SunRays, TwentyJitteredDirectionsAroundTheSun) {
  testsupport::LogCapture log;
  BuildSunRays(nullptr);
  EXPECT_TRUE(log.Contains("Sun direction object (_sundir) not found. Sun direction set to top down."));
  EXPECT_EQ(carRendering.sunDirection, glm::vec3(0.0f, 1.0f, 0.0f));
  // The jitter moves a direction at most 0.2 from the sun's; the extra 1e-6 only absorbs float
  // rounding.
  for (const glm::vec3& d : carRendering.sunRayDirections)
    EXPECT_LE(glm::distance(d, carRendering.sunDirection), 0.2f + 1e-6f);

  GameObject sun;
  sun.transform.rotation = glm::quat(glm::vec3(0.0f, 0.0f, 0.5f)); // tilted about Z
  // The scale would give a direction of length 3 if it were taken over from the matrix
  // unnormalised, which the length check below catches.
  sun.transform.scale = glm::vec3(3.0f);
  sun.transform.UpdateMatrix();
  BuildSunRays(&sun);
  EXPECT_NEAR(glm::length(carRendering.sunDirection), 1.0f, 1e-5f);
  // Up, (0, 1, 0), turned by 0.5 rad about Z becomes (-sin 0.5, cos 0.5, 0), about (-0.479, 0.878,
  // 0).
  EXPECT_NEAR(carRendering.sunDirection.x, -std::sin(0.5f), 1e-4f);
  EXPECT_NEAR(carRendering.sunDirection.y, std::cos(0.5f), 1e-4f);
}

TEST(WheelBlur, StepsByThresholdAndClampedStepCounts) {
  const float* t = game.wheelMotionBlurThresholds; // 12, 35, 80, 160, ...
  struct Case {
    int steps;
    float wheelSpeed;
    int step;
    float offset;
  };
  // The step is the number of thresholds reached, by magnitude of the speed: 50 passes 12 and 35
  // but not 80, so step 2 of 4 and offset 2 / 4. A speed of exactly 80 counts as reached. The step
  // stops at one below the step count, and a count of 99 behaves as 8.
  const Case cases[] = {
      {1, 500.0f, 0, 0.0f},  {4, 50.0f, 2, 0.5f},    {4, -50.0f, 2, 0.5f},  {4, 80.0f, 3, 0.75f},
      {4, 1000.0f, 3, 0.75f}, {4, 0.0f, 0, 0.0f},    {0, 50.0f, 0, 0.0f},   {-3, 50.0f, 0, 0.0f},
      {8, 450.0f, 7, 0.875f}, {99, 450.0f, 7, 0.875f}, {99, 1e9f, 7, 0.875f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.steps << " steps at " << c.wheelSpeed);
    const int step = WheelBlurStep(c.steps, t, c.wheelSpeed);
    EXPECT_EQ(step, c.step);
    // The offset gets the raw step count and has to clamp it too: step 7 with 99 steps gives 7 /
    // 8, not 7 / 99, and a count of 0 must not divide by zero.
    EXPECT_FLOAT_EQ(WheelBlurOffset(step, c.steps), c.offset);
  }
}

TEST(BlobParams, ZeroFadeSizeOrHeightGivesNoInfinity) {
  // The two fades are stored as reciprocals, 6 as 1/6 and 0.2 as 5. A fade of 0 is stored as 0,
  // which the reach tests below treat as a blob without an edge.
  EXPECT_EQ(BlobParams(6.0f, 0.2f, 10.0f, -0.89f), glm::vec4(1.0f / 6.0f, 5.0f, 10.0f, -0.89f));
  const glm::vec4 zero = BlobParams(0.0f, 0.0f, 10.0f, -0.89f);
  EXPECT_TRUE(std::isfinite(zero.x) && std::isfinite(zero.y));
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
}

TEST(BaryInterpolate, BlendsAtTheRayHitAndSurvivesAParallelRay) {
  // With a at the origin and b and c one unit along x and z, the hit's x and z are the weights of
  // b and c. The first check is then 0.25 * 0 + 0.25 * 4 + 0.5 * 8 = 5.
  const glm::vec3 a(0, 0, 0), b(1, 0, 0), c(0, 0, 1);
  // Straight down onto (0.25, 0, 0.5): weights 0.25, 0.25, 0.5.
  EXPECT_NEAR(BaryInterpolate(glm::vec3(0.25f, 5, 0.5f), glm::vec3(0, -1, 0), a, b, c, 0.0f, 4.0f, 8.0f), 5.0f,
              1e-5f);
  // This ray runs level above the triangle and never meets its plane, so there are no weights to
  // blend and the first corner's value comes back.
  EXPECT_EQ(BaryInterpolate(glm::vec3(0, 1, 0), glm::vec3(1, 0, 0), a, b, c, 3.0f, 4.0f, 8.0f), 3.0f);
}

TEST(CursorWanted, OutsideTheIntroWithTheGuiOrAPlayingReplay) {
  game.intro = true;
  // The GUI is on during the intro too, so the first check shows that the intro wins over it.
  game.showGUI = true;
  EXPECT_FALSE(IsCursorWanted(game));
  game.intro = false;
  EXPECT_TRUE(IsCursorWanted(game));
  game.showGUI = false;
  EXPECT_FALSE(IsCursorWanted(game));
}

TEST(CursorPolicy, CapturedAfterTheMouseRestsAndReleasedOnMovement) {
  game.intro = false;
  game.showGUI = true;
  game.cursorOverride = false;
  game.cursorLocked = true;
  game.cursorHideDelay = 1.0f;
  // Movement is judged against the position seen at an earlier update, so each later move in this
  // test uses a new position.
  gEngine.input.cursorPosition = glm::vec2(10.0f, 10.0f);
  UpdateCursorPolicy(0.1f); // moved: shown
  EXPECT_FALSE(game.cursorLocked);
  for (int i = 0; i < 9; ++i) UpdateCursorPolicy(0.1f);
  EXPECT_FALSE(game.cursorLocked); // 0.9 s still
  // The rest time is now 1.1 s, clear of the 1.0 s delay, so rounding in the sum of the 0.1 s
  // steps cannot decide the result.
  UpdateCursorPolicy(0.2f);
  EXPECT_TRUE(game.cursorLocked); // past the delay: captured again
  gEngine.input.cursorPosition = glm::vec2(11.0f, 10.0f);
  UpdateCursorPolicy(0.1f);
  EXPECT_FALSE(game.cursorLocked);

  // Driving without the GUI keeps it captured; an override freezes the policy.
  game.showGUI = false;
  gEngine.input.cursorPosition = glm::vec2(30.0f, 10.0f);
  UpdateCursorPolicy(0.1f);
  EXPECT_TRUE(game.cursorLocked);
  game.showGUI = true;
  // The GUI is shown and the mouse moves, which would release the cursor; with the override set,
  // the captured state from the step before has to stay.
  game.cursorOverride = true;
  gEngine.input.cursorPosition = glm::vec2(40.0f, 10.0f);
  UpdateCursorPolicy(0.1f);
  EXPECT_TRUE(game.cursorLocked);
  game.cursorOverride = false;
}

TEST(CarUniforms, LightsShadowTintAndWheelBlurReachTheCar) {
  GameObject body, head, brake, reverse;
  body.transform.position = glm::vec3(1.0f, 2.0f, 3.0f);
  Material wheel("wheel", nullptr), paint("paint", nullptr), glass("glass", nullptr);
  wheel.AddFloat("_UVOffset", 0.0f);
  paint.AddVector("_Shadow", glm::vec4(0.0f));
  // A material without the property is left alone.
  CarRendering& r = carRendering;
  r = CarRendering{};
  r.body = &body;
  r.headlights = &head;
  r.brakelights = &brake;
  r.reverselights = &reverse;
  r.wheelMaterial = &wheel;
  r.carMaterials = {&paint, &glass};
  r.carShadowTint = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
  game.wheelMotionBlurSteps = 4;
  // With four steps this speed lands on step 2, as in the WheelBlur cases, so the wheel material
  // must receive an offset of 0.5.
  game.pcar.wheelAngularVelocity = 50.0f;

  struct Case {
    float brakeInput;
    float overallRatio;
    bool headlightsOn;
    bool brakeShown, reverseShown;
  };
  // The brake lights come on above an input of 0.05, which itself still leaves them dark. The
  // reverse lights follow the sign of the overall ratio, so a ratio of 0 keeps them off.
  const Case cases[] = {
      {0.05f, 5.0f, false, false, false},
      {0.06f, 5.0f, true, true, false},
      {0.0f, -9.5f, false, false, true},
      {0.0f, 0.0f, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.brakeInput << " " << c.overallRatio);
    car.brakeInput = c.brakeInput;
    car.overallRatio = c.overallRatio;
    car.headlightsOn = c.headlightsOn;
    SetCarUniforms();
    EXPECT_EQ(brake.render, c.brakeShown);
    EXPECT_EQ(reverse.render, c.reverseShown);
    EXPECT_EQ(head.render, c.headlightsOn);
  }
  EXPECT_EQ(r.blobPosition, glm::vec4(1.0f, 2.0f, 3.0f, 0.02f));
  // The test sets only the position and never calls UpdateMatrix, so the translation column shows
  // that SetCarUniforms refreshes the body's matrix.
  EXPECT_EQ(body.transform.matrix[3], glm::vec4(1.0f, 2.0f, 3.0f, 1.0f));
  EXPECT_EQ(paint.FindProperty("_Shadow")->value.v, r.carShadowTint);
  EXPECT_EQ(glass.FindProperty("_Shadow"), nullptr);
  EXPECT_EQ(r.wheelBlurStep, 2);
  EXPECT_FLOAT_EQ(wheel.FindProperty("_UVOffset")->value.f, 0.5f);
  // The record holds pointers to objects and materials local to this test, so it has to be emptied
  // before they go out of scope.
  r = CarRendering{};
  game.wheelMotionBlurSteps = 1;
}

} // namespace

namespace {

// The sun rays against the physics world: static shapes with a user index
// below 100 shade the car, checkpoint boxes (100 + n) and open sky do not.
TEST(SunOcclusion, StaticRoofShadesTheCarAndACheckpointDoesNot) {
  testsupport::VehicleWorld world(false);
  RigidBody carBody = gEngine.physics.CreateRigidBodyAt(gEngine.physics.CreateBoxShape(glm::vec3(1.0f)), 1.0f,
                                                        glm::vec3(0.0f, 1.0f, 0.0f), glm::quat(1, 0, 0, 0));
  game.pcar.body = carBody;
  BuildSunRays(nullptr);
  // Starting from 0 each time makes a result independent of the one before. 200 updates of 0.02 s
  // are 4 s, or 20 time constants, enough to settle.
  auto settle = [] {
    carRendering.sunOcclusion = 0.0f;
    for (int i = 0; i < 200; ++i) UpdateSunOcclusion(0.02f);
    return carRendering.carShadowTint;
  };
  EXPECT_EQ(settle(), glm::vec4(1.0f)); // open sky

  // The slab is wide enough for the jittered rays: with at most 0.2 of sideways jitter they drift
  // only a few metres over the climb to it.
  btRigidBody* gate = world.AddStaticBox(glm::vec3(0.0f, 20.0f, 0.0f), glm::vec3(400.0f, 1.0f, 400.0f),
                                         glm::quat(1, 0, 0, 0), nullptr);
  gate->setUserIndex(101);
  EXPECT_EQ(settle(), glm::vec4(1.0f));

  // The same slab at the same place now shades the car, so the user index alone makes the
  // difference.
  gate->setUserIndex(-1); // now a plain roof
  const glm::vec4 tint = settle();
  EXPECT_NEAR(tint.r, game.shadowColor.r, 1e-3f);
  EXPECT_NEAR(tint.a, 1.0f, 1e-6f);
  // The body belongs to this test's world, so the global handle must not keep referring to it
  // afterwards.
  game.pcar.body = RigidBody{};
}

} // namespace

#include "asset_manager.h"
#include "debug_draw.h"
#include "log_capture.h"
#include "scene.h"

namespace {

// The F3 camera ray onto a static track mesh: the hit triangle and its splat
// rays, or the error line for a mesh whose scene index is out of range.
TEST(RaycastDebug, DrawsTheHitTriangleOrLogsABadIndex) {
  testsupport::VehicleWorld world(false);
  const testsupport::GridMesh grid = testsupport::MakeGrid(2, 4.0f);
  AssetManager assets;
  assets.Init();
  Scene scene(&assets, &gEngine.camera, 8);
  world.AddStaticMesh(grid.vertices, grid.indices, nullptr, 0);
  // This is the first object in the scene, so it matches the scene index 0 given to the mesh
  // above.
  GameObject* object = scene.CreateObject("ground", &world.LastMesh(), nullptr);
  object->transform.UpdateMatrix();
  gEngine.scene = &scene;
  gEngine.camera.position = glm::vec3(0.7f, 5.0f, 1.3f);
  gEngine.camera.forward = glm::vec3(0.0f, -1.0f, 0.0f);
  game.debugRaycastF3 = true;

  DebugDraw::Clear();
  DrawRaycastDebug();
  const RaycastDebugInfo& info = carRendering.raycastDebug;
  ASSERT_NE(info.hitObject, nullptr);
  EXPECT_EQ(info.userIndex2, 0);
  EXPECT_GE(info.triangleIndex, 0);
  // Three edges, three normal rays, three splat rays and the interpolated one.
  EXPECT_EQ(DebugDraw::Vertices().size(), 20u);

  // The flag off: nothing, and the record reset.
  game.debugRaycastF3 = false;
  DebugDraw::Clear();
  DrawRaycastDebug();
  EXPECT_EQ(carRendering.raycastDebug.hitObject, nullptr);
  EXPECT_EQ(carRendering.raycastDebug.userIndex, -1);
  EXPECT_TRUE(DebugDraw::Vertices().empty());

  // A mesh that names a scene object past the end.
  game.debugRaycastF3 = true;
  // Raised by 1 m, this mesh lies above the good one, so the ray from the camera meets it first.
  world.AddStaticMesh(grid.vertices, grid.indices, nullptr, 99)->translate(btVector3(0, 1, 0));
  testsupport::LogCapture log;
  DrawRaycastDebug();
  EXPECT_TRUE(log.Contains("Index from mesh is bad, 99"));
  EXPECT_TRUE(DebugDraw::Vertices().empty());
  game.debugRaycastF3 = false;
  // The scene is a local, so the engine's pointer to it has to be cleared before the test ends.
  gEngine.scene = nullptr;
  DebugDraw::Clear();
}

TEST(CarDebug, LinesOnlyWithAFlagAndTheF2FlagReachesTheCar) {
  GameObject body;
  body.transform.UpdateMatrix();
  carRendering = CarRendering{};
  carRendering.body = &body;
  SurfaceInfo gravel;
  gravel.gravelAudioMult = 1.0f;
  game.pcar.wheels[0].hasContact = true;
  game.pcar.wheels[0].hitSurface = &gravel;

  // The lambda returns the vertices by value, so an earlier result survives the Clear in the next
  // call and the two can be compared.
  auto draw = [](bool f1, bool f2) {
    game.debugLinesF1 = f1;
    game.debugLinesF2 = f2;
    DebugDraw::Clear();
    DrawCarDebug();
    return DebugDraw::Vertices();
  };
  EXPECT_TRUE(draw(false, false).empty());
  EXPECT_FALSE(game.pcar.drawDebugTriangles);
  const auto f2 = draw(false, true);
  EXPECT_TRUE(game.pcar.drawDebugTriangles);
  const auto f1 = draw(true, false);
  EXPECT_GT(f1.size(), f2.size());
  // Wheel 0 stands on gravel: its surface ray is light green, the others' red.
  const std::vector<DebugVertex> surfaceRays = draw(false, true);
  bool green = false, red = false;
  for (const DebugVertex& v : surfaceRays) {
    green = green || v.color == glm::vec4(0.5f, 1.0f, 0.5f, 1.0f);
    red = red || v.color == glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);
  }
  EXPECT_TRUE(green);
  EXPECT_TRUE(red);

  game.debugLinesF1 = game.debugLinesF2 = false;
  // Wheel 0 points at the local gravel surface, so its state is reset before that goes away.
  game.pcar.wheels[0] = WheelState{};
  carRendering = CarRendering{};
  DebugDraw::Clear();
}

} // namespace

namespace {

// The world shaders' lamp light at distance d straight ahead of the headlights
// (cone 1) and behind the rear lights, on the brightest texel.
float HeadlightAt(float intensity, float d) { return intensity * 1.4f / (1.0f + d * d / 150.0f); }
// For a full brake light this falls to 1/510 at sqrt(3 * ln(0.8 * 510)), about 4.25 m. The
// headlight formula falls off far more slowly and gets there at about 327 m for intensity 1.
float RearLightAt(float brake, float d) { return std::exp(-d * d / 3.0f) * brake * 0.8f; }

// Same layout as the result of BlobParams: the two reciprocal fades, the scale and the height
// offset.
const glm::vec4 kBlob(1.0f / 6.0f, 1.0f / 0.2f, 10.0f, -0.89f);
const glm::vec3 kFront(0.0f, 0.4f, 1.2f), kRear(0.0f, 0.5f, -1.6f);

} // namespace

// The reach ends where the car can no longer move a pixel by half an 8-bit step.
TEST(CarReach, EndsWhereTheBlobAndTheLampsFallBelowHalfAStep) {
  // The car is both moved and turned, so lamp centres left in car space, or only translated, would
  // fail the distance checks.
  const glm::mat4 car = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(10, 2, 30)), 0.7f, glm::vec3(0, 1, 0));
  const float step = 1.0f / 510.0f;
  struct Case {
    float intensity, brake;
  };
  for (const Case c : {Case{1.0f, 1.0f}, Case{2.5f, 0.3f}, Case{0.4f, 0.06f}}) {
    SCOPED_TRACE(c.intensity);
    const CarReach reach = ComputeCarReach(car, kBlob, glm::vec4(c.intensity, c.brake, 0, 0), kFront, kRear);
    ASSERT_FALSE(reach.everywhere);
    // Blob: zero past its fades, 6 m across and 5 x 0.2 m about the centre height.
    EXPECT_EQ(glm::vec3(reach.spheres[0]), glm::vec3(car[3]));
    // The blob's farthest height from the car's origin is 0.89 + 5 * 0.2 = 1.89 m. With 6 m
    // across, its far edge is about 6.29 m away, and the 6.5 m limit below keeps the sphere tight.
    EXPECT_GE(reach.spheres[0].w, std::sqrt(36.0f + 1.89f * 1.89f));
    EXPECT_LT(reach.spheres[0].w, 6.5f);
    // Lamps: centred on them in the world, light below half a step at the radius, tight.
    EXPECT_NEAR(glm::distance(glm::vec3(reach.spheres[1]), glm::vec3(car * glm::vec4(kFront, 1))), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(glm::vec3(reach.spheres[2]), glm::vec3(car * glm::vec4(kRear, 1))), 0.0f, 1e-4f);
    EXPECT_LT(HeadlightAt(c.intensity, reach.spheres[1].w), step);
    // Just inside the radius the light must still show, so a sphere that is needlessly large fails
    // as well as one that is too small.
    EXPECT_GT(HeadlightAt(c.intensity, reach.spheres[1].w * 0.99f), step);
    EXPECT_LT(RearLightAt(c.brake, reach.spheres[2].w), step);
    EXPECT_GT(RearLightAt(c.brake, reach.spheres[2].w * 0.95f), step);
  }
  // Lamps off, or too dim to show anywhere.
  const CarReach off = ComputeCarReach(car, kBlob, glm::vec4(0.0f), kFront, kRear);
  // A negative radius marks a sphere that is not there.
  EXPECT_LT(off.spheres[1].w, 0.0f);
  EXPECT_LT(off.spheres[2].w, 0.0f);
  // This lamp peaks at 0.0008, below half a step, so the logarithm in the falloff's inverse turns
  // negative. The radius must still be a number of at least 0, and a NaN from the square root
  // would fail here.
  EXPECT_GE(ComputeCarReach(car, kBlob, glm::vec4(0.0f, 0.001f, 0, 0), kFront, kRear).spheres[2].w, 0.0f);
}

TEST(CarReach, NoneBeforeTheCarIsSetAndEverywhereWithoutABound) {
  const glm::mat4 car = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 0));
  const glm::vec4 lights(1.0f, 1.0f, 0.0f, 0.0f);
  struct Case {
    const char* name;
    glm::mat4 matrix;
    glm::vec4 blob;
    glm::vec4 lights;
    bool any;        // some sphere
    bool everywhere;
  };
  const float nan = std::nanf("");
  // Three outcomes are told apart: no reach at all, a reach that cannot be bounded and so covers
  // everything, and proper spheres. In the unbounded cases the blob's sphere stays absent and only
  // the flag speaks.
  const Case cases[] = {
      {"zero matrix: the shaders see no car", glm::mat4(0.0f), kBlob, lights, false, false},
      {"no blob scale: no effect at all", car, glm::vec4(kBlob.x, kBlob.y, 0.0f, kBlob.w), lights, false, false},
      {"zero fade size: the blob has no edge", car, glm::vec4(0.0f, kBlob.y, kBlob.z, kBlob.w), lights, false, true},
      {"zero fade height", car, glm::vec4(kBlob.x, 0.0f, kBlob.z, kBlob.w), lights, false, true},
      {"scaled matrix", glm::scale(car, glm::vec3(2.0f)), kBlob, lights, false, true},
      {"not finite", car, kBlob, glm::vec4(nan, 1, 0, 0), false, true},
      {"rigid", car, kBlob, lights, true, false},
  };
  for (const Case& c : cases) {
    const CarReach r = ComputeCarReach(c.matrix, c.blob, c.lights, kFront, kRear);
    EXPECT_EQ(r.everywhere, c.everywhere) << c.name;
    EXPECT_EQ(r.spheres[0].w >= 0.0f, c.any) << c.name;
    // This far out no sphere in these cases extends, so only the everywhere flag can make the box
    // count as in reach.
    const glm::vec3 far(1000.0f);
    EXPECT_EQ(InCarReach(r, far, far + 1.0f), c.everywhere) << c.name;
  }
}

TEST(CarReach, BoxesMeetingASphereAndTheTwinChosenForTheRest) {
  CarReach reach;
  // Sphere 1 keeps its default, which must meet no box, or the case expected to be out of reach
  // below would fail.
  reach.spheres[0] = glm::vec4(0, 0, 0, 5);
  reach.spheres[2] = glm::vec4(100, 0, 0, 1);
  EXPECT_TRUE(InCarReach(reach, glm::vec3(4, -1, -1), glm::vec3(20, 1, 1)));    // overlaps
  EXPECT_TRUE(InCarReach(reach, glm::vec3(20, 1, 1), glm::vec3(4, -1, -1)));    // corners swapped
  EXPECT_TRUE(InCarReach(reach, glm::vec3(-50), glm::vec3(50)));                // holds the sphere
  // Along each axis the box is within 5 of the centre, but its nearest point (4, 4, 0) is sqrt(32)
  // away, so a plain box-against-box test would give the wrong answer.
  EXPECT_FALSE(InCarReach(reach, glm::vec3(4, 4, -1), glm::vec3(9, 9, 1)));    // corner 5.7 m away
  EXPECT_TRUE(InCarReach(reach, glm::vec3(100.5f, 0, 0), glm::vec3(101, 1, 1))); // the rear sphere
  // An unknown box counts as in reach, so the object keeps its own shader instead of losing the
  // car's light.
  EXPECT_TRUE(InCarReach(reach, glm::vec3(std::nanf("")), glm::vec3(1)));       // never out on NaN

  // The variant: the twin of the object's own world shader, out of reach only.
  CarRendering saved = carRendering;
  Shader standard, splat, standardFar, splatFar, other;
  standardFar.program = splatFar.program = 7;
  carRendering.standardShader = &standard;
  carRendering.splatShader = &splat;
  carRendering.standardFarShader = &standardFar;
  carRendering.splatFarShader = &splatFar;
  carRendering.reach = reach;
  Material m("m", &standard), s("s", &splat), o("o", &other);
  GameObject object;
  object.material = &m;
  // The nearest corner is about 17.3 from the first sphere's centre, well outside its radius of 5.
  object.boundsMin = glm::vec3(10);
  object.boundsMax = glm::vec3(11);
  EXPECT_EQ(CarShaderVariant(object), &standardFar);
  object.material = &s;
  EXPECT_EQ(CarShaderVariant(object), &splatFar);
  object.material = &o;
  EXPECT_EQ(CarShaderVariant(object), nullptr);
  object.material = &m;
  // The box now starts at (1, 1, 1), about 1.7 from the centre, so it meets the first sphere.
  object.boundsMin = glm::vec3(1);
  EXPECT_EQ(CarShaderVariant(object), nullptr) << "in reach";
  // Moved out of reach again, so that the null results below come from the twin and not from the
  // distance.
  object.boundsMin = glm::vec3(10);
  standardFar.usesFallback = true;
  EXPECT_EQ(CarShaderVariant(object), nullptr) << "a twin that failed to build";
  carRendering.standardFarShader = nullptr;
  EXPECT_EQ(CarShaderVariant(object), nullptr) << "resources without the twin";
  carRendering = saved;
}
