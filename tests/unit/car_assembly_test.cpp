/*
 * Checks how a drivable car is built from named scene objects, and how failure is reported.
 * CarScene turns CarPart rows into objects beside a one-object track. Its Assemble sets up the
 * materials first and hands the resulting body material to AssembleCar, which fills state,
 * controller and parts and returns 0, or returns 1 with a reason for the screen. The tests then
 * read those results, the scene's object count and the captured log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "car_assembly.h"
#include "game_state.h"
#include "log_capture.h"
#include "material.h"
#include "track_fixture.h"

using testsupport::LogCapture;
using testsupport::TrackScene;

namespace {

// One object of the model. The ending of the name decides its role, and textured counts just for
// the first row that names a material, since later rows reuse it.
struct CarPart {
  const char* name;
  const char* material;
  bool textured = false;
};

// A car model in a scene that already holds a small track.
struct CarScene {
  std::unique_ptr<TrackScene> world;
  std::unique_ptr<GameState> state = std::make_unique<GameState>();
  CarController controller;
  // Becomes the body object when the model has none. Physics and parts then hold its address, so a
  // CarScene must not be moved after Assemble.
  GameObject placeholder;
  CarParts parts;
  std::vector<GameObject*> carObjects;
  Material* bodyMaterial = nullptr;
  Texture* blob = nullptr;

  explicit CarScene(const std::vector<CarPart>& model, long long capacity = 64)
      : world(std::make_unique<TrackScene>(capacity)) {
    world->Add("road", world->QuadMesh(100), world->MaterialNamed("road"));
    for (const CarPart& part : model) {
      Material* material = world->assets.GetMaterial(part.material);
      // GetMaterial answers an unknown name with the default material. Creating one just then lets
      // rows with the same name share a Material, as five rows of kFullCar do with vesk12_body.
      if (material == world->assets.GetDefaultMaterial()) material = world->MaterialNamed(part.material, part.textured);
      const bool hull = std::string_view(part.name).ends_with("_hull");
      // The prefix is tested first, so empty_hull gets the empty mesh although it also ends on
      // _hull.
      Mesh* mesh = std::string_view(part.name).starts_with("empty") ? world->EmptyMesh()
                                                                    : world->BoxMesh(hull ? glm::vec3(1.8f, 1.2f, 4.0f)
                                                                                          : glm::vec3(1.0f));
      carObjects.push_back(world->Add(part.name, mesh, material));
    }
    state->pcar.mass = 1200.0f;
    state->startPosition = {3, 2, 1};
    state->startRotation = {0, 0.5f, 0};
    controller.collisionFriction = 0.7f;
    blob = world->MaterialNamed("blob_holder", true)->properties[0].value.texture;
  }

  std::string reason; // the text for the player's screen on failure
  int Assemble() {
    bodyMaterial = SetupCarMaterials(world->assets, carObjects, "vesk12", blob);
    return AssembleCar(*world->scene, world->physics, world->assets, carObjects, bodyMaterial, *state, controller,
                       placeholder, parts, &reason);
  }

  // True when physics ties the object to the car's own rigid body; a binding to another body does
  // not count.
  bool Bound(const GameObject* object) const {
    const auto& bodies = world->physics.bodies;
    return std::any_of(bodies.begin(), bodies.end(), [&](const BodyBinding& b) {
      return b.object == object && b.body.body == state->pcar.body.body;
    });
  }
};

const std::vector<CarPart> kFullCar = {
    {"vesk12_body", "vesk12_body", true},
    {"vesk12_body_hull", "collider"},
    {"vesk12_wheel_tarmac", "vesk12_wheel"},
    {"vesk12_windows", "glass"},
    {"vesk12_headlights", "vesk12_body", true},
    {"vesk12_brakelights", "vesk12_body", true},
    {"vesk12_reverselights", "vesk12_body", true},
    {"vesk12_body", "vesk12_body", true}, // a second body: ignored
    {"vesk12_antenna", "vesk12_wheel"},   // no role: ignored
};

// Counts instead of looking up, because a lookup would stop at the first match and hide a property
// added twice.
int CountProperties(const Material& material, std::string_view name) {
  return static_cast<int>(std::count_if(material.properties.begin(), material.properties.end(),
                                        [&](const MaterialProperty& p) { return p.name == name; }));
}

TEST(CarAssembly, EveryPartIsFoundBoundAndLit) {
  CarScene c(kFullCar);
  // Ten here: the road and nine car objects. The three wheel clones make it 13.
  const size_t objectsBefore = c.world->scene->gameObjects.size();
  LogCapture log;
  ASSERT_EQ(c.Assemble(), 0);

  EXPECT_EQ(c.parts.body, c.carObjects[0]);
  EXPECT_EQ(c.parts.hull, c.carObjects[1]);
  EXPECT_EQ(c.parts.wheel, c.carObjects[2]);
  EXPECT_EQ(c.parts.windows, c.carObjects[3]);
  EXPECT_EQ(c.parts.headlights, c.carObjects[4]);
  EXPECT_EQ(c.parts.brakelights, c.carObjects[5]);
  EXPECT_EQ(c.parts.reverselights, c.carObjects[6]);
  EXPECT_FALSE(c.carObjects[1]->render);
  EXPECT_FALSE(c.carObjects[7]->render);
  EXPECT_FALSE(c.carObjects[8]->render);
  EXPECT_TRUE(log.Contains("Useless object `vesk12_antenna` found in car, it will be ignored"));
  for (const std::string& error : log.Messages(spdlog::level::err))
    EXPECT_EQ(error.find("must exist"), std::string::npos) << error;

  // The body: mass, friction, contact callbacks, the car's user index, the start pose.
  btRigidBody* body = c.state->pcar.body.body;
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(1.0f / body->getInvMass(), 1200.0f, 1e-2f);
  EXPECT_FLOAT_EQ(body->getFriction(), 0.7f);
  EXPECT_TRUE(body->getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  EXPECT_EQ(body->getUserIndex(), 9);
  EXPECT_TRUE(log.Contains(fmt::format("Contact stiffness: {} damping {}", body->getContactStiffness(),
                                       body->getContactDamping())));
  EXPECT_EQ(ToGlm(body->getWorldTransform().getOrigin()), glm::vec3(3, 2, 1));
  const glm::quat yaw = ToGlm(body->getWorldTransform().getRotation());
  // q and -q are the same rotation, so the dot product may be 1 or -1; the absolute value accepts
  // both.
  EXPECT_NEAR(std::abs(glm::dot(yaw, glm::angleAxis(0.5f, glm::vec3(0, 1, 0)))), 1.0f, 1e-5f);
  EXPECT_EQ(c.controller.pcar, &c.state->pcar);
  EXPECT_EQ(c.state->pcar.scene, c.world->scene.get());

  // Bound parts follow the body; the wheel, the hull and the ignored do not.
  for (size_t i : {0, 3, 4, 5, 6}) EXPECT_TRUE(c.Bound(c.carObjects[i])) << i;
  for (size_t i : {1, 2, 7, 8}) EXPECT_FALSE(c.Bound(c.carObjects[i])) << i;

  // Four wheels: the wheel object and three clones, placed at their mounts.
  ASSERT_EQ(c.world->scene->gameObjects.size(), objectsBefore + 3);
  PhysicsCar& pcar = c.state->pcar;
  EXPECT_EQ(pcar.wheels[0].object, c.parts.wheel);
  // The wheels are not bound to the body, so this call places them and has to come before their
  // positions are read.
  pcar.UpdateWheelObjects();
  const btTransform pose = body->getWorldTransform();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    GameObject* wheel = pcar.wheels[i].object;
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(c.world->scene->GetObjectName(wheel), "vesk12_wheel_tarmac");
    // The mount is in the car's own space and goes through the body pose into the world. That pose
    // has yaw but no tilt, so the suspension moves a wheel along world y: x and z must match, y
    // may differ by the travel.
    const glm::vec3 mount = ToGlm(pose * ToBt(pcar.wheels[i].mountPosition));
    const glm::vec3 d = wheel->transform.position - mount;
    EXPECT_NEAR(glm::length(glm::vec2(d.x, d.z)), 0.0f, 1e-4f);
    EXPECT_LE(std::abs(d.y), pcar.suspensionTravel);
  }
  EXPECT_NE(pcar.wheels[1].object, pcar.wheels[2].object);

  // Materials: shadow properties once per material; the lights share "carLights".
  Material* lights = c.parts.headlights->material;
  EXPECT_EQ(lights->name, "carLights");
  EXPECT_EQ(c.parts.brakelights->material, lights);
  EXPECT_EQ(c.parts.reverselights->material, lights);
  EXPECT_EQ(FindTextureProperty(*lights), FindTextureProperty(*c.bodyMaterial));
  // Without this, the comparison above would also pass with two null textures.
  EXPECT_NE(FindTextureProperty(*lights), nullptr);
  // Five rows share the body material and two the wheel material, so adding the properties once
  // per object would give counts above 1.
  for (Material* m : {c.bodyMaterial, c.carObjects[2]->material, c.carObjects[3]->material}) {
    SCOPED_TRACE(m->name);
    EXPECT_EQ(CountProperties(*m, "_Shadow"), 1);
    EXPECT_EQ(CountProperties(*m, "_BlobTexture"), 1);
    EXPECT_EQ(CountProperties(*m, "_UVOffset"), 1);
  }
}

// The first model has no hull, the second has one with an empty mesh. Both must fail alike and
// leave no rigid body in the state.
TEST(CarAssembly, WithoutAUsableColliderTheCarIsNotBuilt) {
  const std::vector<std::vector<CarPart>> models = {
      {{"vesk12_body", "vesk12_body"}, {"vesk12_wheel_tarmac", "w"}},
      {{"vesk12_body", "vesk12_body"}, {"empty_hull", "collider"}, {"vesk12_wheel_tarmac", "w"}},
  };
  for (const auto& model : models) {
    SCOPED_TRACE(model.size());
    CarScene c(model);
    LogCapture log;
    EXPECT_EQ(c.Assemble(), 1);
    EXPECT_TRUE(log.Contains("Collider not found, collider must exist"));
    EXPECT_EQ(c.reason, "The car model has no collider");
    EXPECT_EQ(c.state->pcar.body.body, nullptr);
  }
}

// A hull is enough to build the car: the missing body and wheel are logged, yet Assemble returns
// 0.
TEST(CarAssembly, MissingBodyAndWheelLeaveTheCarOnItsHull) {
  CarScene c({{"vesk12_hull", "collider"}, {"vesk12_windows", "glass"}});
  const size_t objectsBefore = c.world->scene->gameObjects.size();
  LogCapture log;
  ASSERT_EQ(c.Assemble(), 0);
  EXPECT_TRUE(log.Contains("Body object ending on '_body' not found, it must exist"));
  EXPECT_TRUE(log.Contains("Wheel object ending on 'wheel_tarmac' not found, it must exist"));
  EXPECT_EQ(c.world->scene->gameObjects.size(), objectsBefore); // no placeholder cloned into the scene
  for (const WheelState& wheel : c.state->pcar.wheels) EXPECT_EQ(wheel.object, nullptr);
  c.state->pcar.UpdateWheelObjects();

  // The placeholder is the body object and follows the hull's body.
  GameObject* body = c.parts.body;
  EXPECT_EQ(body, &c.placeholder);
  // Copies body poses to the bound objects. No simulation step has run, so the placeholder lands
  // exactly on the start position.
  c.world->physics.SyncTransforms();
  EXPECT_EQ(body->transform.position, glm::vec3(3, 2, 1));
  EXPECT_EQ(c.placeholder.material->name, "carLights");
}

// The need is 1 + 2 + 3 = 6. Capacity 5 has room for the three loaded objects but not for the
// clones, capacity 2 not even for those three, and both messages must still name 6.
TEST(CarAssembly, SceneTooSmallForTrackAndCarIsAnError) {
  struct Case {
    long long capacity;
    const char* error;
  };
  // One track object, two car objects, three wheel clones.
  const Case cases[] = {
      {5, "Object capacity 5 is too small for the track and the car, they need 6 objects"},
      {2, "Object capacity 2 is too small for the track and the car, they need 6 objects"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.capacity);
    CarScene c({{"vesk12_hull", "collider"}, {"vesk12_wheel_tarmac", "w"}}, k.capacity);
    LogCapture log;
    EXPECT_EQ(c.Assemble(), 1);
    EXPECT_TRUE(log.Contains(k.error));
    // The screen names the scene, not the car model.
    EXPECT_EQ(c.reason, fmt::format("The scene holds {} objects, the track and the car need 6", k.capacity));
    EXPECT_EQ(c.state->pcar.body.body, nullptr);
  }
}

} // namespace
