/*
 * Builds small scenes in memory, runs ParseTrack over them and checks what comes out in the Bullet
 * world, the GameState, the TrackResult and the log. A test fills a ParsedTrack with objects, sets
 * any definitions or state the parse has to read, opens a LogCapture if it checks messages, and
 * only then calls Parse. The large table kObjects drives the first two tests: row i becomes scene
 * object i at x = i * kSpacing, and that position is how a body is traced back to its row. Later
 * tests go on to use the parsed world, resetting moved props, casting wheel rays and stepping a
 * car that stands on a prop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "default_car.h"
#include "game_state.h"
#include "log_capture.h"
#include "material.h"
#include "resets.h"
#include "track.h"
#include "track_fixture.h"

using testsupport::LogCapture;
using testsupport::TrackScene;

namespace {

constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
// The XOR clears the static bit from the all-ones filter, so static bodies are never paired with
// each other.
constexpr int kStaticMask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
constexpr float kSpacing = 50.0f; // object i stands at x = i * kSpacing

// Empty and None are different cases: Empty is a mesh without vertices, None is the default mesh
// that the asset store hands out.
enum class MeshKind { Quad, Box, OffCentreBox, Empty, None };
// Unscoped on purpose of use: the values convert straight to the int in ObjectCase. NoSurface is
// negative so that a test for >= 0 separates rows with a surface from rows without one.
enum Surface { NoSurface = -1, Tarmac = SurfaceTable::Tarmac, Grass = SurfaceTable::Grass, Gravel = SurfaceTable::Gravel };

// One input object and the outcome expected for it. The rows are filled by position, so a field
// added or moved here must be added or moved in each row of kObjects too.
struct ObjectCase {
  const char* name;
  const char* material;
  MeshKind mesh;
  glm::vec3 scale;
  // What the parse makes of it.
  bool body;
  // In the rows below, 10 goes with movable props, 100 + n with checkpoint n (chk_b.002 gives 102)
  // and -1 with other bodies. Rows without a body hold 0, which is not compared.
  int userIndex;
  int group;
  // Written as signed numbers: -33 is every bit except 0x20, so props ignore the checkpoint group.
  // -67 is every bit except 0x40 and 0x02, so checkpoints ignore both props and static bodies.
  int mask;
  bool visible;
  int surface;
  // Zero stands for an immovable body, which Bullet reports as an inverse mass of 0.
  float mass;
  bool ghost; // no contact response
};

// Row order matters, since the index gives both the position and the scene slot. Several rows set
// name against material: treeline and fence_nocol have a road material and still get no body.
// Others pair a good object with an unusable twin, such as crate_mvbl_m=25.5 with mass 25.5 and
// crate_mvbl_m=x, which falls back to 10.
const ObjectCase kObjects[] = {
    // name, material, mesh, scale, body, user index, group, mask, visible, surface, mass, ghost
    {"road_main", "road_asphalt", MeshKind::Quad, {1, 1, 1}, true, -1, kStaticGroup, kStaticMask, true, Tarmac, 0, false},
    {"pit_lane", "tarmac_dark", MeshKind::Quad, {1, 1, 1}, true, -1, kStaticGroup, kStaticMask, true, Tarmac, 0, false},
    {"verge", "gravel_mix", MeshKind::Quad, {1, 1, 1}, true, -1, kStaticGroup, kStaticMask, true, Gravel, 0, false},
    {"field", "meadow", MeshKind::Quad, {1, 1, 1}, true, -1, kStaticGroup, kStaticMask, true, Grass, 0, false},
    {"wall", "colproxy", MeshKind::Quad, {1, 1, 1}, true, -1, kStaticGroup, kStaticMask, false, Grass, 0, false},
    {"wall_b", "colproxy_road", MeshKind::Quad, {1, 1, 1}, true, -1, kStaticGroup, kStaticMask, true, Tarmac, 0, false},
    {"barrier", "sft_concrete", MeshKind::Quad, {1, 1, 1}, true, -1, kStaticGroup, kStaticMask, true, Grass, 0, false},
    {"big_field", "meadow", MeshKind::Quad, {2, 1, 2}, true, -1, kStaticGroup, kStaticMask, true, Grass, 0, false},
    {"treeline", "road", MeshKind::Quad, {1, 1, 1}, false, 0, 0, 0, true, NoSurface, 0, false},
    {"bush", "tree_leaves", MeshKind::Quad, {1, 1, 1}, false, 0, 0, 0, true, NoSurface, 0, false},
    {"fence_nocol", "road", MeshKind::Quad, {1, 1, 1}, false, 0, 0, 0, true, NoSurface, 0, false},
    {"ground_hole", "road", MeshKind::Empty, {1, 1, 1}, false, 0, 0, 0, true, NoSurface, 0, false},
    {"marker", "road", MeshKind::None, {1, 1, 1}, false, 0, 0, 0, true, NoSurface, 0, false},
    {"crate_mvbl", "wood", MeshKind::OffCentreBox, {1, 1, 1}, true, 10, 0x40, -33, true, NoSurface, 10, true},
    {"crate_mvbl_m=25.5", "wood", MeshKind::OffCentreBox, {1, 1, 1}, true, 10, 0x40, -33, true, NoSurface, 25.5f, true},
    {"crate_mvbl_m=x", "wood", MeshKind::OffCentreBox, {1, 1, 1}, true, 10, 0x40, -33, true, NoSurface, 10, true},
    {"stage_sign_left", "sign", MeshKind::Box, {1, 1, 1}, true, 10, 0x40, -33, true, NoSurface, 10, true},
    {"empty_mvbl", "wood", MeshKind::Empty, {1, 1, 1}, false, 0, 0, 0, true, NoSurface, 0, false},
    {"chk_a.001", "trigger", MeshKind::Box, {1, 1, 1}, true, 101, 0x20, -67, false, NoSurface, 0, true},
    {"chk_b.002", "trigger", MeshKind::Box, {2, 1, 1}, true, 102, 0x20, -67, false, NoSurface, 0, true},
    {"chk_c.x01", "trigger", MeshKind::Box, {1, 1, 1}, true, -1, 0x20, -67, true, NoSurface, 0, false},
    {"chk_d.000", "trigger", MeshKind::Box, {1, 1, 1}, true, -1, 0x20, -67, true, NoSurface, 0, false},
    {"chk_e.003", "trigger", MeshKind::Empty, {1, 1, 1}, false, 0, 0, 0, true, NoSurface, 0, false},
    {"colbox_rock", "rock", MeshKind::OffCentreBox, {1, 1, 1}, true, -1, kStaticGroup, kStaticMask, true, NoSurface, 0, false},
    {"colbox_air", "rock", MeshKind::Empty, {1, 1, 1}, false, 0, 0, 0, true, NoSurface, 0, false},
    {"car_strt", "road", MeshKind::None, {1, 1, 1}, false, 0, 0, 0, false, NoSurface, 0, false},
    {"suncube", "sun", MeshKind::Box, {1, 1, 1}, false, 0, 0, 0, false, NoSurface, 0, false},
    {"splat_ground", "splat:dirt", MeshKind::Quad, {1, 1, 1}, true, -1, kStaticGroup, kStaticMask, true, Grass, 0, false},
    {"splatsrc:dirt", "dirt_ch:r", MeshKind::Quad, {1, 1, 1}, false, 0, 0, 0, false, NoSurface, 0, false},
};

// The shift is along y only, so the yaw given to the objects leaves it unchanged and expected
// centres are simply position + kOffCentre.
const glm::vec3 kOffCentre{0.0f, 0.5f, 0.0f};
const glm::vec3 kBoxSize{2.0f, 1.0f, 4.0f};

// Owns all that a parse reads and writes. Members are destroyed in reverse order, so state goes
// before world; whatever the physics world still points to inside state has to be taken out first,
// as the car test does with removeAction.
struct ParsedTrack {
  std::unique_ptr<TrackScene> world = std::make_unique<TrackScene>();
  std::unique_ptr<GameState> state = std::make_unique<GameState>();
  std::vector<SplatDefinition> definitions;
  std::map<std::string, SurfaceInfo> surfaces;
  SplatList splats;
  TrackResult result;

  // The inputs are passed as pointers to the members, so definitions must be filled before the
  // call, and splats and surfaces can be inspected after it. The result is kept in the struct as
  // well as returned.
  TrackResult Parse() {
    TrackInputs inputs{&definitions, &surfaces, &splats};
    result = ParseTrack(*world->scene, world->physics, world->assets, *state, state->pcar, inputs);
    return result;
  }
};

// Must be called for i = 0, 1, 2 and so on in a fresh scene, because the tests look up
// gameObjects[i] with the same index.
void AddObject(TrackScene& world, const ObjectCase& c, size_t i) {
  Mesh* mesh = nullptr;
  switch (c.mesh) {
  case MeshKind::Quad: mesh = world.QuadMesh(10.0f); break;
  case MeshKind::Box: mesh = world.BoxMesh(kBoxSize); break;
  case MeshKind::OffCentreBox: mesh = world.BoxMesh(kBoxSize, kOffCentre); break;
  case MeshKind::Empty: mesh = world.EmptyMesh(); break;
  case MeshKind::None: mesh = world.assets.GetDefaultMesh(); break;
  }
  const std::string_view material = c.material;
  // Only materials with a channel tag, such as dirt_ch:r, ask for a texture.
  const bool textured = material.find("ch:") != std::string_view::npos;
  // A rotation that is not the identity lets the pose checks notice a lost or distorted
  // orientation; the start marker's 0.3 is checked later on.
  const glm::quat yaw = glm::angleAxis(0.3f, glm::vec3(0, 1, 0));
  world.Add(c.name, mesh, world.MaterialNamed(c.material, textured),
            glm::vec3(static_cast<float>(i) * kSpacing, 1.0f, 2.0f), c.scale, yaw);
}

// The one body built for the object at slot i (bodies sit near their object).
btRigidBody* BodyNear(btDiscreteDynamicsWorld* world, size_t i) {
  btRigidBody* found = nullptr;
  for (int k = 0; k < world->getNumCollisionObjects(); ++k) {
    btRigidBody* body = btRigidBody::upcast(world->getCollisionObjectArray()[k]);
    if (body && std::abs(body->getWorldTransform().getOrigin().x() - static_cast<float>(i) * kSpacing) < 10.0f) {
      // A second match is recorded as a failure but the loop goes on, so the last match is the one
      // returned.
      EXPECT_EQ(found, nullptr) << "two bodies at one object";
      found = body;
    }
  }
  return found;
}

// Multiplies the matrix by its transpose and compares with the identity. Scale left in a body's
// basis shows up here: a factor of 2 on one axis gives 4 on the diagonal. A pure mirror would
// pass.
bool Orthonormal(const btMatrix3x3& m) {
  const btMatrix3x3 p = m * m.transpose();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (std::abs(p[r][c] - (r == c ? 1.0f : 0.0f)) > 1e-5f) return false;
  return true;
}

TEST(TrackParse, EveryObjectGetsTheRoleOfItsNameAndMaterial) {
  ParsedTrack t;
  for (size_t i = 0; i < std::size(kObjects); ++i)
    AddObject(*t.world, kObjects[i], i);
  // The definition has to be in place before Parse; its four names belong to channels 0, r, g and
  // b in that order.
  t.definitions.push_back({"dirt", {"grass", "gravel", "", ""}});
  // An unusual value, so that the barrier's contact stiffness can be seen to come from the state
  // and not from a default.
  t.state->softCollisionStiffness = 1234.0f;
  LogCapture log;
  t.Parse();

  Scene& scene = *t.world->scene;
  btDiscreteDynamicsWorld* world = t.world->physics.dynamicsWorld;
  for (size_t i = 0; i < std::size(kObjects); ++i) {
    const ObjectCase& c = kObjects[i];
    SCOPED_TRACE(c.name);
    GameObject& object = scene.gameObjects[i];
    EXPECT_EQ(object.render, c.visible);
    btRigidBody* body = BodyNear(world, i);
    // Fatal on a mismatch, so after the next line body is known to be non-null; rows that expect
    // no body end there.
    ASSERT_EQ(body != nullptr, c.body);
    if (!body) continue;
    EXPECT_TRUE(Orthonormal(body->getWorldTransform().getBasis()));
    EXPECT_EQ(body->getUserIndex(), c.userIndex);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterGroup, c.group);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterMask, c.mask);
    EXPECT_EQ(!body->hasContactResponse(), c.ghost);
    if (c.mass > 0) {
      EXPECT_NEAR(1.0f / body->getInvMass(), c.mass, 1e-3f);
    } else {
      EXPECT_EQ(body->getInvMass(), 0.0f);
    }
    // The body carries the address of an entry in this car's own surface table, so the comparison
    // is by identity and not by content.
    const void* expected = c.surface >= 0 ? &t.state->pcar.surfaceTable[c.surface] : nullptr;
    EXPECT_EQ(body->getUserPointer(), expected);
    if (c.surface >= 0) {
      // Bodies with a surface also carry their scene index, which leads from a hit body back to
      // its object.
      EXPECT_EQ(body->getUserIndex2(), static_cast<int>(i));
    }
  }
  // Rows 0 to 7 make eight, including big_field, which is only complained about for its scale, and
  // splat_ground is the ninth. colbox_rock is static too but has a box shape and is not counted.
  EXPECT_EQ(t.result.staticMeshes, 9);
  // One internal-edge map per mesh collider, owned by the world the shapes are in.
  EXPECT_EQ(t.world->physics.TriangleInfoMapCount(), 9);
  for (size_t i = 0; i < std::size(kObjects); ++i) {
    if (std::string_view(kObjects[i].name) != "barrier") continue;
    EXPECT_EQ(BodyNear(world, i)->getContactStiffness(), 1234.0f);
    EXPECT_EQ(BodyNear(world, i)->getContactDamping(), t.state->softCollisionDamping);
  }

  // Errors of the unusable objects.
  EXPECT_TRUE(log.Contains("Found m=, but was unable to parse `` as number"));
  EXPECT_TRUE(log.Contains("Unable to parse checkpoint number"));
  EXPECT_TRUE(log.Contains("Invalid chk number. Got '0' but must be higher than 0"));
  EXPECT_TRUE(log.Contains("Checkpoint 2 is not 1, 1, 1 scaled"));
  EXPECT_TRUE(log.Contains("Trying to create a box collider from a mesh with no vertices"));
  EXPECT_TRUE(log.Contains("Attempting to create a mesh collider for big_field which is not unit scaled."));
  // Only chk_a.001 and chk_b.002 count. The bad suffix, the number 0 and the mesh without vertices
  // are left out, while the scaled chk_b.002 is logged and still counted.
  EXPECT_EQ(t.result.checkpointCount, 2);
  EXPECT_EQ(t.state->checkpointCount, 2);
  // Capacity and not size is checked: room for one split per checkpoint is set aside, while no
  // split has been driven yet.
  EXPECT_GE(t.state->splits.capacity(), 2u);
  EXPECT_GE(t.state->bestSplits.capacity(), 2u);
}

TEST(TrackParse, ShapesPosesAndPropsMatchTheMeshes) {
  ParsedTrack t;
  for (size_t i = 0; i < std::size(kObjects); ++i)
    AddObject(*t.world, kObjects[i], i);
  t.Parse();
  btDiscreteDynamicsWorld* world = t.world->physics.dynamicsWorld;
  Scene& scene = *t.world->scene;
  // Turns a row name into its index. An unknown name fails the test but returns 0, so the checks
  // after it would then look at road_main.
  auto slot = [&](std::string_view name) {
    for (size_t i = 0; i < std::size(kObjects); ++i)
      if (kObjects[i].name == name) return i;
    ADD_FAILURE() << name;
    return size_t(0);
  };
  // The cast is unchecked, so it may only be used for rows whose body has a box shape.
  auto halfExtents = [&](std::string_view name) {
    auto* box = static_cast<btBoxShape*>(BodyNear(world, slot(name))->getCollisionShape());
    return ToGlm(box->getHalfExtentsWithMargin());
  };

  // Equal boxes share one shape; the scaled checkpoint's box has the drawn size.
  btCollisionShape* crate = BodyNear(world, slot("crate_mvbl"))->getCollisionShape();
  EXPECT_EQ(BodyNear(world, slot("crate_mvbl_m=25.5"))->getCollisionShape(), crate);
  EXPECT_EQ(BodyNear(world, slot("chk_a.001"))->getCollisionShape(), crate);
  const glm::vec3 half = halfExtents("crate_mvbl");
  EXPECT_NEAR(half.x, 1.0f, 1e-6f);
  EXPECT_NEAR(half.y, 0.5f, 1e-6f);
  EXPECT_NEAR(half.z, 2.0f, 1e-6f);
  // The mesh is 2 wide and the object is scaled by 2 in x, so the full width is 4 and the half
  // extent 2.
  EXPECT_NEAR(halfExtents("chk_b.002").x, 2.0f, 1e-6f);
  // One entry for the 2 x 1 x 4 box that props, checkpoints and colbox_rock share, and one for the
  // widened chk_b.002. Mass plays no part in the sharing, as the crate of 25.5 showed.
  EXPECT_EQ(boxShapeCache.size(), 2u);

  // A prop's box sits on the mesh's centre; the drawn object keeps its place.
  const size_t prop = slot("crate_mvbl");
  GameObject& crateObject = scene.gameObjects[prop];
  const glm::vec3 placed(static_cast<float>(prop) * kSpacing, 1.0f, 2.0f);
  EXPECT_NEAR(glm::distance(ToGlm(BodyNear(world, prop)->getWorldTransform().getOrigin()), placed + kOffCentre),
              0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(crateObject.transform.position, placed), 0.0f, 1e-5f);
  // Three crates and stage_sign_left; empty_mvbl has no vertices and adds nothing. The first entry
  // is crate_mvbl, whose origin is the box centre: 1 + 0.5 = 1.5.
  ASSERT_EQ(t.state->movingObjects.size(), 4u);
  EXPECT_NEAR(t.state->movingObjects[0].origin.y, 1.5f, 1e-5f);

  // The static box sits on the mesh centre in world space.
  const size_t rock = slot("colbox_rock");
  EXPECT_NEAR(BodyNear(world, rock)->getWorldTransform().getOrigin().y(), 1.5f, 1e-5f);

  // The start pose and the sun.
  const size_t start = slot("car_strt");
  EXPECT_NEAR(glm::distance(t.state->startPosition, glm::vec3(static_cast<float>(start) * kSpacing, 1, 2)), 0.0f,
              1e-5f);
  EXPECT_NEAR(t.state->startRotation.y, 0.3f, 1e-5f);
  EXPECT_EQ(t.state->trackStartPosition, t.state->startPosition);
  EXPECT_EQ(t.state->trackStartRotation, t.state->startRotation);
  EXPECT_EQ(t.result.sunObject, &scene.gameObjects[slot("suncube")]);
  // The lowest ground: the underside of the solid 1 m boxes around y = 1 (the
  // broken checkpoints keep their contact response); no prop, no trigger.
  EXPECT_EQ(t.state->stageFloor, LowestStaticGround(*world));
  EXPECT_NEAR(t.state->stageFloor, 0.5f, 0.05f);
}

// The first suncube becomes the sun and a later sundir object replaces it, while a second suncube
// is treated like any other mesh and accounts for the single static collider. With the override
// set, startPosition stays as given and only trackStartPosition takes the marker's place.
TEST(TrackParse, OverriddenStartAndLaterSunMarkers) {
  ParsedTrack t;
  TrackScene& w = *t.world;
  Material* m = w.MaterialNamed("x");
  w.Add("suncube", w.BoxMesh(glm::vec3(1)), m, {0, 0, 0});
  GameObject* second = w.Add("suncube", w.QuadMesh(2), m, {1000, 0, 0});
  GameObject* marker = w.Add("east_sundir", w.assets.GetDefaultMesh(), m, {2000, 0, 0});
  w.Add("grid_strt", w.assets.GetDefaultMesh(), m, {5, 6, 7});
  t.state->overrideStartPosition = true;
  t.state->startPosition = {1, 2, 3};
  t.Parse();
  EXPECT_EQ(t.result.sunObject, marker);
  EXPECT_TRUE(second->render); // the second suncube is an ordinary mesh
  EXPECT_EQ(t.result.staticMeshes, 1);
  EXPECT_EQ(t.state->startPosition, glm::vec3(1, 2, 3));
  EXPECT_EQ(t.state->trackStartPosition, glm::vec3(5, 6, 7)) << "the track's own start, for a start off the stage";
  EXPECT_EQ(t.state->checkpointCount, 0);
}

// Checkpoint sets that could never finish are named in the log.
TEST(TrackParse, CheckpointNumbersThatRepeatOrLeaveAGapAreReported) {
  struct Case {
    const char* label;
    std::vector<std::string> names;
    // Counts distinct numbers, neither objects nor the highest number: 1, 2, 2 gives 2, and 1, 3
    // also gives 2.
    int count;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"in order", {"chk_a.001", "chk_b.002", "chk_c.003"}, 3, {}},
      {"any object order", {"chk_c.003", "chk_a.001", "chk_b.002"}, 3, {}},
      {"repeat", {"chk_a.001", "chk_b.002", "chk_again.002"}, 2,
       {"Checkpoint 2 is used twice: 'chk_b.002' and 'chk_again.002'"}},
      {"several primitives", {"chk_a.001", "chk_b.002", "chk_b.002"}, 2,
       {"Checkpoint 'chk_b.002' has several primitives"}},
      {"gap", {"chk_a.001", "chk_c.003"}, 2, {"Checkpoints are in wrong order", "Checkpoint 2 is missing"}},
      {"none", {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ParsedTrack t;
    for (size_t i = 0; i < c.names.size(); ++i)
      t.world->Add(c.names[i], t.world->BoxMesh(glm::vec3(4)), t.world->MaterialNamed("trigger"),
                   {static_cast<float>(i) * 10.0f, 0, 0});
    LogCapture log;
    t.Parse();
    EXPECT_EQ(t.state->checkpointCount, c.count);
    for (const std::string& e : c.errors)
      EXPECT_TRUE(log.Contains(e)) << e;
    if (c.errors.empty()) {
      // The cases without expected errors must log nothing at error level, so the free roam
      // message for an empty set has to be of another level.
      EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
    }
    if (c.count == 0) {
      EXPECT_TRUE(log.Contains("No checkpoints found. This is a free roam scene."));
    }
  }
}

// Sources with the same name after the colon are merged into one splat, so four objects give two.
// The tag picks the slot: ch:0 is 0, r is 1, g is 2 and b is 3.
TEST(TrackParse, SplatSourcesFillTheirChannelsAndTheFirstSplatIsApplied) {
  ParsedTrack t;
  TrackScene& w = *t.world;
  w.Add("splatsrc:dirt", w.QuadMesh(1), w.MaterialNamed("dirt_ch:0", true), {0, 0, 0});
  w.Add("splatsrc:dirt", w.QuadMesh(1), w.MaterialNamed("rock_ch:g", true), {0, 0, 0});
  w.Add("splatsrc:snow", w.QuadMesh(1), w.MaterialNamed("snow_ch:b", true), {0, 0, 0});
  w.Add("splatsrc:snow", w.QuadMesh(1), w.MaterialNamed("snow_plain", true), {0, 0, 0});
  GameObject* ground = w.Add("valley", w.QuadMesh(20), w.MaterialNamed("splat:dirt"), {0, 0, 0});
  t.definitions.push_back({"dirt", {"soil", "", "stones", ""}});
  LogCapture log;
  t.Parse();

  ASSERT_EQ(t.splats.count, 2);
  const Splat& dirt = t.splats.splats[0];
  EXPECT_EQ(dirt.name, "dirt");
  EXPECT_NE(dirt.channelTexture[0], nullptr);
  EXPECT_EQ(dirt.channelTexture[1], nullptr);
  EXPECT_NE(dirt.channelTexture[2], nullptr);
  // operator[] would insert a missing key at a new address, so equality proves that the parse
  // stored a pointer to the map's own entry. Entries of a std::map do not move when others are
  // added.
  EXPECT_EQ(dirt.channelSurface[0], &t.surfaces["soil"]);
  EXPECT_EQ(dirt.channelSurface[2], &t.surfaces["stones"]);
  EXPECT_EQ(t.splats.splats[1].channelSurface[3], nullptr); // no definition for "snow"
  EXPECT_TRUE(log.Contains("Invalid material name on splatsrc object. Should have ch:0, r, g, or b in the name, "
                           "but is instead snow_plain"));

  ASSERT_NE(dirt.material, nullptr);
  EXPECT_EQ(dirt.material->name, "splat:dirt_actual");
  EXPECT_NE(dirt.material->FindProperty("_Texture"), nullptr);
  // No source filled the r channel, so the built material has no property for it, not even an
  // empty one.
  EXPECT_EQ(dirt.material->FindProperty("_TextureR"), nullptr);
  EXPECT_NE(dirt.material->FindProperty("_TextureG"), nullptr);
  // The ground drops the material it was created with and takes the one built for the splat; its
  // scene index is also entered in the car's splatObjects.
  EXPECT_EQ(ground->material, dirt.material);
  const int index = w.IndexOf(ground);
  ASSERT_EQ(t.state->pcar.splatObjects.count(index), 1u);
}

TEST(TrackParse, SplatMaterialWithoutSourceKeepsItsMaterial) {
  ParsedTrack t;
  Material* own = t.world->MaterialNamed("splat:lost");
  GameObject* ground = t.world->Add("valley", t.world->QuadMesh(20), own);
  LogCapture log;
  t.Parse();
  EXPECT_EQ(ground->material, own);
  EXPECT_TRUE(log.Contains("Found splat material 'splat:lost', but didn't find a corresponding splatsrc"));
}

// The number starts right after the first key and ends at the first character that cannot belong
// to it, so crate_m=25.5_mvbl gives 25.5 and m=3_m=4 gives 3. A minus sign or a second decimal
// point makes the whole parse fail.
TEST(TrackParse, ParseNumberAfterKey) {
  struct Case {
    const char* name;
    bool found;
    float value;
  };
  const Case cases[] = {
      {"crate_mvbl", false, -1},   {"crate_m=25.5_mvbl", true, 25.5f}, {"m=7", true, 7},
      {"crate_m=x", false, -1},    {"crate_m=1.2.3", false, -1},      {"m=3_m=4", true, 3},
      {"crate_m=-2", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same -1 is the expected value of each failing case, which proves that out is left
    // untouched when nothing is parsed.
    float out = -1;
    EXPECT_EQ(ParseNumberAfterKey(c.name, "m=", out), c.found);
    EXPECT_EQ(out, c.value);
  }
}

TEST(TrackReset, MovingObjectsGoBackAtRestAndAsGhosts) {
  ParsedTrack t;
  t.world->Add("barrel_mvbl", t.world->BoxMesh(glm::vec3(1)), t.world->MaterialNamed("wood"), {3, 4, 5});
  t.Parse();
  ASSERT_EQ(t.state->movingObjects.size(), 1u);
  // A copy of the handle that still refers to the same Bullet body, so the effect of the reset on
  // the list is visible through it.
  RigidBody body = t.state->movingObjects[0].body;
  const btTransform saved = body.GetTransform();
  // Puts the prop in the state of one that was hit: solid, moved, turned and in motion. The reset
  // has to undo all four.
  body.SetNoContactResponse(false);
  body.SetTransform({9, 9, 9}, glm::angleAxis(1.0f, glm::vec3(1, 0, 0)));
  body.SetLinearVelocity({1, 2, 3});
  ResetMovingObjects(t.state->movingObjects);
  EXPECT_EQ(body.GetTransform().getOrigin(), saved.getOrigin());
  EXPECT_TRUE(body.GetTransform().getBasis() == saved.getBasis());
  EXPECT_EQ(body.GetLinearVelocity(), glm::vec3(0));
  EXPECT_FALSE(body.body->hasContactResponse());
  btTransform drawn;
  // The motion state is an object separate from the body and gives the pose used for drawing, so
  // it is checked apart from the body's own transform.
  body.body->getMotionState()->getWorldTransform(drawn);
  EXPECT_EQ(drawn.getOrigin(), saved.getOrigin());
}

} // namespace

namespace {

// The wheels stand on movable props (ghosts until touched) and wake the one
// they stand on; checkpoint triggers stay invisible to them.
TEST(TrackProps, WheelsStandOnGhostPropsAndWakeThem) {
  ParsedTrack t;
  TrackScene& w = *t.world;
  w.Add("pallet_mvbl", w.BoxMesh({6, 0.4f, 8}), w.MaterialNamed("wood"), {0, 0.2f, 0});
  w.Add("chk_gate.001", w.BoxMesh({20, 20, 20}), w.MaterialNamed("trigger"), {30, 0, 0});
  w.Add("chk_gate.002", w.BoxMesh({20, 20, 20}), w.MaterialNamed("trigger"), {60, 0, 0});
  t.Parse();
  ASSERT_EQ(t.state->movingObjects.size(), 1u);
  btRigidBody* prop = t.state->movingObjects[0].body.body;
  ASSERT_FALSE(prop->hasContactResponse());
  btDiscreteDynamicsWorld* world = t.world->physics.dynamicsWorld;

  // The pallet is 0.4 high and centred at 0.2, so its top is at 0.4 and well within reach of a ray
  // that goes 5 down from 2.
  const RaycastHit onProp = WheelRaycast(world, {0, 2, 0}, {0, -1, 0}, 5);
  ASSERT_TRUE(onProp.HasHit());
  EXPECT_EQ(onProp.collisionObject, prop);
  EXPECT_FALSE(WheelRaycast(world, {30, 5, 0}, {0, -1, 0}, 5).HasHit());

  // The car over the prop: its wheel rays reach it within one step.
  PhysicsCar& pcar = t.state->pcar;
  CarController controller;
  ApplyDefaultCar(pcar, controller);
  CreateCarBody(t.world->physics, CreateDefaultHullShape(t.world->physics), pcar, controller, {0, 1.2f, 0},
                glm::quat(1, 0, 0, 0));
  // The prop is put to sleep by force just before the step, so that being active afterwards can
  // only be the work of that step.
  prop->forceActivationState(ISLAND_SLEEPING);
  // With zero as the maximum of substeps Bullet advances exactly once by the given time instead of
  // collecting it into fixed steps.
  world->stepSimulation(0.0025f, 0, 0.0025f);
  int onIt = 0;
  for (const WheelState& wheel : pcar.wheels) onIt += wheel.hasContact;
  EXPECT_EQ(onIt, 4);
  EXPECT_TRUE(prop->hasContactResponse());
  EXPECT_TRUE(prop->isActive());
  // The world keeps a raw pointer to the car as an action, and the car lives in state, which is
  // destroyed before the world.
  world->removeAction(&pcar);
}

} // namespace

namespace {

// A scaled mesh collider keeps the drawn size and any mirror in its shape.
TEST(TrackParse, ScaledMeshCollidersMatchTheDrawnMesh) {
  struct Case {
    glm::vec3 scale;
    float top;   // world height of the top face under the object's origin
    float reach; // how far out along x the face still is
  };
  // The mesh spans 0 to 1 in y and -1 to 1 in x, and the object stands at y = 5. Scale 2 in y puts
  // the top at 5 + 2 = 7; scale -1 turns the box downwards to span 4 to 5, so its top is at 5.
  // Scale 3 in x moves the edge to 3, hence a hit at 2.9 and a miss at 3.1.
  const Case cases[] = {{{1, 1, 1}, 6.0f, 0.9f}, {{3, 2, 1}, 7.0f, 2.9f}, {{3, -1, 1}, 5.0f, 2.9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale.x * 10 + c.scale.y);
    ParsedTrack t;
    t.world->Add("rock", t.world->BoxMesh({2, 1, 2}, {0, 0.5f, 0}), t.world->MaterialNamed("stone"), {0, 5, 0},
                 c.scale);
    t.Parse();
    ASSERT_EQ(t.result.staticMeshes, 1);
    btDiscreteDynamicsWorld* world = t.world->physics.dynamicsWorld;
    const RaycastHit centre = WheelRaycast(world, {0, 20, 0}, {0, -1, 0}, 30);
    ASSERT_TRUE(centre.HasHit());
    EXPECT_NEAR(centre.hitPointWorld.y, c.top, 1e-4f);
    EXPECT_TRUE(WheelRaycast(world, {c.reach, 20, 0}, {0, -1, 0}, 30).HasHit());
    EXPECT_FALSE(WheelRaycast(world, {c.reach + 0.2f, 20, 0}, {0, -1, 0}, 30).HasHit());
  }
}

} // namespace
