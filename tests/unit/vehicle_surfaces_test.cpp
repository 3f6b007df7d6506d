// Ground surfaces under the car: the built-in table, named surfaces and splat
// blending, checked through what the car reads and emits in a Bullet world.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "default_car.h"
#include "engine.h"
#include "game_object.h"
#include "log_capture.h"
#include "material.h"
#include "scene.h"
#include "surfaces.h"
#include "texture.h"
#include "vehicle_fixture.h"

using testsupport::VehicleWorld;

namespace {

using Values = std::array<float, SurfaceInfo::kValueCount>;

// Computes the expected blend separately from the code under test: t = 0 gives a, t = 1 gives b,
// and t = 0.25 takes three quarters of a and one of b.
Values Lerp(const Values& a, const Values& b, float t) {
  Values out{};
  for (int i = 0; i < SurfaceInfo::kValueCount; ++i)
    out[i] = (1.0f - t) * a[i] + t * b[i];
  return out;
}

// Compares by position, so both arrays must follow the value order of kSurfaceValueKeys, which
// also names the failing key in the message. The tolerance is absolute, not scaled to the value.
void ExpectValues(const Values& actual, const Values& expected, const std::string& what) {
  for (int i = 0; i < SurfaceInfo::kValueCount; ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << ": " << kSurfaceValueKeys[i];
}

// v[0] is the base and the three weights belong to v[1], v[2] and v[3]. With {1, 1, 0} the answer
// is 30 and not a sum: the full second weight covers what the first one laid down.
TEST(SurfacesTest, BlendSplatValuesChannelOrder) {
  const float v[4] = {10.0f, 20.0f, 30.0f, 40.0f};
  EXPECT_EQ(BlendSplatValues(v, {0, 0, 0}), 10.0f);
  EXPECT_EQ(BlendSplatValues(v, {1, 0, 0}), 20.0f);
  EXPECT_EQ(BlendSplatValues(v, {1, 1, 0}), 30.0f);
  EXPECT_EQ(BlendSplatValues(v, {0, 0, 1}), 40.0f);
  // Nested lerps: R over the base, then G, then B.
  EXPECT_FLOAT_EQ(BlendSplatValues(v, {0.5f, 0.5f, 0}), 0.5f * (0.5f * 10 + 0.5f * 20) + 0.5f * 30);

  // Surfaces blend value by value; a null channel is the default surface.
  SurfaceTable table;
  // The null sits in the slot of the second weight, so it comes into play in the {0, 1, 0} check,
  // where it must act as a default SurfaceInfo and not be dereferenced.
  const SurfaceInfo* channels[4] = {&table[SurfaceTable::Tarmac], &table[SurfaceTable::Grass], nullptr,
                                    &table[SurfaceTable::Ice]};
  ExpectValues(BlendSplatSurfaces(channels, {0, 0, 0}), table[SurfaceTable::Tarmac].Values(), "base");
  ExpectValues(BlendSplatSurfaces(channels, {0.25f, 0, 0}),
               Lerp(table[SurfaceTable::Tarmac].Values(), table[SurfaceTable::Grass].Values(), 0.25f), "r");
  ExpectValues(BlendSplatSurfaces(channels, {0, 1, 0}), SurfaceInfo().Values(), "null channel");
}

// For the vertical ray at x = 0.5, z = 1 the weights are z / 2 = 0.5 for the third corner, x / 2 =
// 0.25 for the second and the remaining 0.25 for the first. The start height of 3 plays no part.
TEST(SurfacesTest, BarycentricWeightsAndDegenerateTriangles) {
  const glm::vec3 tri[3] = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}};
  const glm::vec3 down(0, -1, 0);
  const glm::vec3 w = RayTriangleBarycentric(tri, {0.5f, 3, 1.0f}, down);
  EXPECT_NEAR(w[0], 0.25f, 1e-6f);
  EXPECT_NEAR(w[1], 0.25f, 1e-6f);
  EXPECT_NEAR(w[2], 0.5f, 1e-6f);

  // None of the three triangles has an area as seen along the ray, so the usual division would be
  // by zero. Equal thirds are expected instead, which still sum to 1 and keep NaN out of a later
  // blend.
  const glm::vec3 flat[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};  // no area
  const glm::vec3 wall[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};  // parallel to the ray
  const glm::vec3 point[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}; // a single point
  for (const glm::vec3* t : {flat, wall, point}) {
    const glm::vec3 c = RayTriangleBarycentric(t, {0.5f, 3, 0}, down);
    for (int k = 0; k < 3; ++k)
      EXPECT_FLOAT_EQ(c[k], 1.0f / 3.0f);
  }
}

TEST(SurfacesTest, NamedSurfaceAndSplatSections) {
  ConfigData data;
  // The ice section leaves out most keys and gives friction as nan, so one read covers a taken
  // value, a refused one and missing ones.
  ParseConfigLines(SplitConfigLines("[surface:ice]\ngripMult = 0.2\nfriction = nan\ntireCMult = 0.5\n"
                                    "[splat:road]\n0 = tarmac\nR = grass\nG = ice\n"),
                   data, nullptr);
  // The capture is in place before the read, because the warnings that ReadSurfaceSection logs are
  // checked further down.
  testsupport::LogCapture log;
  const SurfaceInfo ice = ReadSurfaceSection(data, "surface:ice", "ice");
  EXPECT_EQ(ice.name, "ice");
  Values expected = SurfaceInfo().Values();
  expected[0] = 0.2f; // gripMult
  expected[7] = 0.5f; // tireCMult; the NaN friction keeps its default
  ExpectValues(ice.Values(), expected, "ice");
  EXPECT_TRUE(log.Contains("surface:ice:friction"));
  EXPECT_TRUE(log.Contains("earlyTractionMult")); // missing keys warn as every read does
  // The built-in table keeps its own ice.
  EXPECT_FLOAT_EQ(SurfaceTable()[SurfaceTable::Ice].gripMult, 0.01f);

  const SplatDefinition road = ReadSplatSection(data, "splat:road", "road");
  EXPECT_EQ(road.id, "road");
  // Slots 0 to 3 hold the keys 0, R, G and B in that order. The section has no B line, so the last
  // name stays empty.
  EXPECT_EQ(road.channelSurfaceNames, (std::array<std::string, 4>{"tarmac", "grass", "ice", ""}));
}

TEST(SurfacesTest, ValuesThatCannotGiveADrivableSurfaceAreRefusedByKey) {
  // A marker and not a reading: no row may use it as its taken value. The exact comparisons
  // further down work because the rows copy this same constant.
  constexpr float kRefused = -12345.0f; // the row's value is refused
  const struct {
    const char* line;
    int index; // value order
    float taken;
  } cases[] = {
      {"friction = -50", 3, kRefused},  {"friction = 1e9", 3, kRefused}, {"friction = 10000", 3, 10000.0f},
      {"friction = 500", 3, 500.0f},    {"gripMult = -1", 0, kRefused},  {"gripMult = 1e6", 0, kRefused},
      {"gripMult = 0", 0, 0.0f},        {"gripMult = 1.4", 0, 1.4f},     {"tireCMult = 0", 7, kRefused},
      {"tireCMult = -0.7", 7, kRefused}, {"tireCMult = 500", 7, kRefused}, {"tireCMult = 1.2", 7, 1.2f},
      {"steerMult = -1", 2, kRefused},  {"steerMult = inf", 2, kRefused}, {"gravelAudioMult = nan", 5, kRefused},
      {"gravelAudioMult = 3", 5, 3.0f}, {"emitParticles = 2.5", 6, 2.5f},
  };
  // Held by value, since the temporary SurfaceTable it is taken from is gone at the end of this
  // statement.
  const SurfaceInfo gravel = SurfaceTable()[SurfaceTable::Gravel];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ConfigData data;
    ParseConfigLines(SplitConfigLines(std::string("[surface:mud]\n") + c.line + "\n"), data, nullptr);
    // Kept: the default record's value, or that of the record read before.
    for (const SurfaceInfo& previous : {SurfaceInfo(), gravel}) {
      // A new capture for each read, so a refusal logged in an earlier pass cannot satisfy the
      // check of this one.
      testsupport::LogCapture log;
      const SurfaceInfo read = ReadSurfaceSection(data, "surface:mud", "mud", previous);
      Values expected = previous.Values();
      // One value at most differs from the previous record. For "friction = 500" after gravel the
      // result is gravel's values with index 3 set to 500; for "friction = -50" it is gravel
      // unchanged.
      if (c.taken != kRefused) expected[static_cast<size_t>(c.index)] = c.taken;
      ExpectValues(read.Values(), expected, previous.name);
      // The name comes from the argument and is not carried over from the previous record, even
      // when that was gravel.
      EXPECT_EQ(read.name, "mud");
      const std::string refusal = std::string("Refused surface:mud:") + kSurfaceValueKeys[static_cast<size_t>(c.index)];
      // Checks both directions: a refused row must log its key, and an accepted row must not log a
      // refusal for it.
      EXPECT_EQ(log.Contains(refusal), c.taken == kRefused);
    }
  }
  // Without a record before it, a section starts from the default one.
  ConfigData data;
  ParseConfigLines(SplitConfigLines("[surface:mud]\nfriction = -1\n"), data, nullptr);
  EXPECT_EQ(ReadSurfaceSection(data, "surface:mud", "mud").friction, SurfaceInfo().friction);
}

TEST(SurfacesTest, SplatListNeverGrowsPastItsCapacity) {
  SplatList list;
  for (int i = 0; i < SplatList::kCapacity; ++i)
    ASSERT_NE(list.Append(std::to_string(i)), nullptr);
  // A full list answers with null and leaves count alone, so callers have to test the returned
  // pointer. The lookups after this need a capacity of at least 4, or "3" would never have been
  // added.
  EXPECT_EQ(list.Append("one too many"), nullptr);
  EXPECT_EQ(list.count, SplatList::kCapacity);
  ASSERT_NE(list.Find("3"), nullptr);
  EXPECT_EQ(list.Find("3")->name, "3");
  EXPECT_EQ(list.Find("one too many"), nullptr);
}

TEST(SurfacesTest, SplatMaterialAndTextureProperty) {
  Mesh mesh;
  std::vector<Vertex> v(3);
  v[1].position = {1, 0, 0};
  v[2].position = {0, 0, 1};
  mesh.SetData(v, {0, 1, 2});
  // The two materials are built alike except for the name, so the different answers of
  // HasSplatMaterial come from the "splat:" prefix.
  Material splat("splat:road_actual", nullptr);
  Material plain("road", nullptr);
  GameObject object;
  object.mesh = &mesh;
  object.material = &splat;
  // The flag is switched by hand so that validity is the one difference between this check and the
  // next.
  mesh.valid = false;
  EXPECT_FALSE(HasSplatMaterial(object)); // an invalid mesh is not a splat object
  mesh.valid = true;
  EXPECT_TRUE(HasSplatMaterial(object));
  object.material = &plain;
  EXPECT_FALSE(HasSplatMaterial(object));
  object.material = nullptr;
  EXPECT_FALSE(HasSplatMaterial(object));

  Texture texture;
  EXPECT_EQ(FindTextureProperty(plain), nullptr);
  plain.AddFloat("_Texture", 1.0f); // the right name, the wrong type
  plain.AddTexture("_Texture", &texture);
  // Null is expected although a texture was added under the same name: the float that was there
  // first decides the result.
  EXPECT_EQ(FindTextureProperty(plain), nullptr);
  // A null texture under another name goes in first, so a lookup that took the first texture
  // property instead of matching the name would fail here.
  splat.AddTexture("_Other", nullptr);
  splat.AddTexture("_Texture", &texture);
  EXPECT_EQ(FindTextureProperty(splat), &texture);
}

TEST(SurfacesTest, DrawDebugNamesABlendedSurface) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(800, 600);
  io.DeltaTime = 1.0f / 60.0f;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // Asking for the pixels builds the font atlas, which has to exist before NewFrame when no
  // renderer backend has prepared it. The pixels themselves are not used.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  ImGui::NewFrame();
  ImGui::Begin("surface");
  // From here on ImGui writes the text of the widgets to a buffer, so the debug panel can be
  // checked without drawing it.
  ImGui::LogToBuffer();
  SurfaceInfo blended;
  blended.DrawDebug();
  SurfaceTable table;
  table[SurfaceTable::Gravel].DrawDebug();
  // Copied into a string before LogFinish, which clears the buffer, and before the context that
  // owns it is destroyed.
  const std::string text = GImGui->LogBuffer.c_str();
  ImGui::LogFinish();
  ImGui::End();
  ImGui::EndFrame();
  ImGui::DestroyContext();
  EXPECT_NE(text.find("Surface: BLENDED"), std::string::npos) << text;
  EXPECT_NE(text.find("Surface: gravel"), std::string::npos) << text;
  EXPECT_NE(text.find("weights.tireCMult 0.700000"), std::string::npos) << text;
  EXPECT_NE(text.find("Audio params"), std::string::npos) << text;
}

// One row of the ground table: what the car blends, and the drag it feels.
struct GroundCase {
  // Also becomes the suffix of the test's name, after the generator has replaced its spaces.
  const char* name;
  int tableIndex; // -1: a collider without a surface
};

// Carries the parameter and no state. The plain TEST cases that share this name further down do
// not derive from it.
class SurfaceGroundTest : public ::testing::TestWithParam<GroundCase> {};

TEST_P(SurfaceGroundTest, GripDragAndEmittedValues) {
  const GroundCase& c = GetParam();
  VehicleWorld w(false);
  // Points into the car's own table, so the wheels' hitSurface can be compared by address and not
  // just by value.
  SurfaceInfo* ground = c.tableIndex >= 0 ? &w.car.surfaceTable[c.tableIndex] : nullptr;
  w.AddGroundPlane(0.0f, ground);
  w.BuildCar({0, 0.6f, 0});
  w.controller.ShiftToGear(CarController::kNeutral);
  // The car starts above the plane and gets a second of simulated time to settle; the comparisons
  // below need all four wheels down.
  w.StepSeconds(1.0f);
  ASSERT_EQ(w.car.contactCount, 4);

  // Four wheels on one surface: its values, tireCMult as the mean.
  const Values expected = ground ? ground->Values() : Values{};
  ExpectValues(w.car.surface.Values(), expected, c.name);
  for (const WheelState& wheel : w.car.wheels)
    EXPECT_EQ(wheel.hitSurface, ground) << c.name;

  // Ground drag: one sub-step at 10 m/s loses air drag plus friction x v x dt.
  w.car.accelMult = 0.0f; // no drive, so only the drags act along the road
  w.car.body.SetLinearVelocity({0, 0, 10});
  w.Step();
  // Read after a first step, so that the difference measured below spans the one step that
  // follows.
  const glm::vec3 v0 = w.Velocity();
  w.Step();
  // The expected drag uses the speed with that step's gravity already added, so its length is
  // slightly more than v0's.
  const glm::vec3 vAtAction = v0 + glm::vec3(0, -9.81f * VehicleWorld::kDt, 0);
  // The air term grows with the square of the speed, the friction term in proportion to it. In the
  // row without a surface friction is 0 and the air term is left alone.
  const float drag = (defaultcar::airDragMult * glm::length(vAtAction) + w.car.surface.friction) * v0.z *
                     VehicleWorld::kDt / defaultcar::mass;
  EXPECT_NEAR(w.Velocity().z - v0.z, -drag, 2e-5f) << c.name;
  EXPECT_EQ(w.car.surface.friction, ground ? ground->friction : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, SurfaceGroundTest,
                         ::testing::Values(GroundCase{"tarmac", SurfaceTable::Tarmac},
                                           GroundCase{"gravel", SurfaceTable::Gravel},
                                           GroundCase{"grass", SurfaceTable::Grass},
                                           GroundCase{"no surface", -1}),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores in parameter
                           // names, so "no surface" has to become "no_surface".
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

TEST(SurfaceGroundTest, SplatBlendAtEachWheelsHitPoint) {
  VehicleWorld w(false);
  SurfaceTable& table = w.car.surfaceTable;
  // Channel 0 tarmac, R grass; G and B unused (weights 0).
  w.car.channelSurfaces[0] = &table[SurfaceTable::Tarmac];
  w.car.channelSurfaces[1] = &table[SurfaceTable::Grass];

  // A 1 m grid whose red weight rises linearly from x = -2 to x = 2.
  const testsupport::GridMesh grid = testsupport::MakeGrid(20, 1.0f, [](Vertex& v) {
    // Red is 0.25 at x = -1, 0.5 at x = 0 and 0.75 at x = 1. Because the ramp is linear,
    // interpolating between grid corners gives the same value as the formula at any point on it.
    v.splat = {std::clamp((v.position.x + 2.0f) / 4.0f, 0.0f, 1.0f), 0.0f, 0.0f};
  });
  Scene scene(nullptr, nullptr, 4);
  w.car.scene = &scene;
  // The collider itself is given gravel, yet the wheels must report the tarmac and grass blend,
  // which shows that the splat weights take the place of the collider's own surface.
  w.AddStaticMesh(grid.vertices, grid.indices, &table[SurfaceTable::Gravel], 0);
  GameObject* road = scene.CreateObject("road", &w.LastMesh(), nullptr);
  road->transform.UpdateMatrix();
  w.car.splatObjects[0] = nullptr;

  w.BuildCar({0.1f, 0.6f, 0.3f});
  w.controller.ShiftToGear(CarController::kNeutral);
  w.StepSeconds(1.0f);
  ASSERT_EQ(w.car.contactCount, 4);

  float meanRed = 0.0f;
  Values sum{};
  for (const WheelState& wheel : w.car.wheels) {
    // The same ramp without the clamp, which holds as long as the wheels touch down between x = -2
    // and x = 2.
    const float red = (wheel.contactPoint.x + 2.0f) / 4.0f;
    meanRed += red * 0.25f;
    EXPECT_NEAR(wheel.splatWeights.r, red, 1e-4f);
    EXPECT_EQ(wheel.splatWeights.g, 0.0f);
    EXPECT_EQ(wheel.splatWeights.a, 1.0f);
    // For a blend the pointer leads to the wheel's own record and not to a table entry; the empty
    // name tells the two apart.
    EXPECT_EQ(wheel.hitSurface, &wheel.surface);
    EXPECT_TRUE(wheel.surface.name.empty());
    const Values expected =
        Lerp(table[SurfaceTable::Tarmac].Values(), table[SurfaceTable::Grass].Values(), red);
    ExpectValues(wheel.surface.Values(), expected, "wheel");
    for (int i = 0; i < SurfaceInfo::kValueCount; ++i)
      sum[i] += expected[i];
  }
  // The car's surface: a quarter of each wheel's first seven values, tireCMult the mean.
  Values blended{};
  for (int i = 0; i < 7; ++i)
    blended[i] = sum[i] * 0.25f;
  // With four contacts a quarter of the sum and the mean are the same number. They part when fewer
  // wheels touch, as the next test shows.
  blended[7] = sum[7] / 4.0f;
  ExpectValues(w.car.surface.Values(), blended, "car");
  // Grip runs from 1 on tarmac to 0.5 on grass. With the car near x = 0.1 the mean red is about
  // 0.525, which gives about 0.7375.
  EXPECT_NEAR(w.car.surface.gripMult, 1.0f - 0.5f * meanRed, 1e-4f);
}

TEST(SurfaceGroundTest, TwoWheelsOnTarmacAndTwoInTheAir) {
  VehicleWorld w(false);
  // A tarmac strip under wheels 1 and 3 only (their mounts are at x = +track / 2).
  std::vector<Vertex> v(4);
  // The strip's inner edge at x = 0.3 lies between the two wheel tracks, so the left wheels find
  // nothing below them.
  v[0].position = {0.3f, 0, -20};
  v[1].position = {20, 0, -20};
  v[2].position = {20, 0, 20};
  v[3].position = {0.3f, 0, 20};
  // The corner order makes both triangles face up.
  w.AddStaticMesh(v, {0, 2, 1, 0, 3, 2}, &w.car.surfaceTable[SurfaceTable::Tarmac]);
  w.BuildCar({0, defaultcar::restSuspensionLength, 0});
  // A single step, so the contacts are read before the car can tip over its unsupported side.
  w.Step();
  EXPECT_EQ(w.car.contactCount, 2);
  EXPECT_FALSE(w.car.wheels[PhysicsCar::FrontLeft].hasContact);
  EXPECT_TRUE(w.car.wheels[PhysicsCar::FrontRight].hasContact);
  // Two wheels add a quarter each, 0.25 + 0.25 = 0.5, while tireCMult is averaged over the wheels
  // that touch and stays at 1.
  EXPECT_FLOAT_EQ(w.car.surface.gripMult, 0.5f);
  EXPECT_FLOAT_EQ(w.car.surface.tireCMult, 1.0f);
}

TEST(SurfaceGroundTest, OnlyTheRearRightWheelOnTheGroundSkipsTheYawControl) {
  VehicleWorld w(false);
  // A small pad under wheel 3's mount only.
  const auto& m = defaultcar::wheelMounts[PhysicsCar::RearRight];
  std::vector<Vertex> v(4);
  // The pad is 0.4 on a side and centred on the mount, small enough to miss the other three
  // wheels.
  v[0].position = {m[0] - 0.2f, 0, m[2] - 0.2f};
  v[1].position = {m[0] + 0.2f, 0, m[2] - 0.2f};
  v[2].position = {m[0] + 0.2f, 0, m[2] + 0.2f};
  v[3].position = {m[0] - 0.2f, 0, m[2] + 0.2f};
  w.AddStaticMesh(v, {0, 2, 1, 0, 3, 2}, &w.car.surfaceTable[SurfaceTable::Tarmac]);
  w.BuildCar({0, defaultcar::restSuspensionLength, 0});
  // Arbitrary non-zero values that a run of the yaw controller would overwrite, with full steer to
  // give it something to do. Finding them exactly unchanged after the step shows that it was
  // skipped.
  w.car.turnRate = 5.0f;
  w.car.turnRateError = 7.0f;
  w.car.steerInput = 1.0f;
  w.Step();
  EXPECT_EQ(w.car.contactCount, 1);
  EXPECT_TRUE(w.car.wheels[PhysicsCar::RearRight].hasContact);
  // The tire impulse ran (a quarter of the grip), the yaw controller did not.
  EXPECT_FLOAT_EQ(w.car.surface.gripMult, 0.25f);
  EXPECT_EQ(w.car.turnRate, 5.0f);
  EXPECT_EQ(w.car.turnRateError, 7.0f);
}

} // namespace
