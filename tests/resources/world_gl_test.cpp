// The generated default stage and car through the game's track parsing and car
// assembly: the stage's roles, and the car standing assembled at the start.

#include <GL/glew.h>
#include <default_car.h>
#include <filesystem>
#include <map>
#include <set>
#include <gtest/gtest.h>

#include "asset_manager.h"
#include "car_assembly.h"
#include "car_frame_step.h"
#include "engine.h"
#include "game_state.h"
#include "gl_window.h"
#include "gltf_reader.h"
#include "log_capture.h"
#include "material.h"
#include "resource_model.h"
#include "scene.h"
#include "startup.h"
#include "track.h"

namespace fs = std::filesystem;
using namespace resourcetest;

namespace {

const fs::path kRes = KESTRAVEL_RES_DIR;
// Seconds per physics step, 400 steps a second.
constexpr float kDt = 0.0025f;

// Bullet hands back only the world, so the controller travels as its user info. The cast holds
// only if a CarController was registered with SetTickCallback, as the settling test does.
void TickCallback(btDynamicsWorld* world, btScalar timeStep) {
  static_cast<CarController*>(world->getWorldUserInfo())->Update(timeStep);
}

// Exact match, first one wins, null when there is none. The pointer leads into model.nodes, so it
// is valid only as long as the model.
const Node* FindNode(const Model& model, const std::string& name) {
  for (const Node& n : model.nodes)
    if (n.name == name) return &n;
  return nullptr;
}

// The engine, the default stage parsed into its roles, and the default car's model loaded.
class DefaultWorld : public ::testing::Test {
protected:
  // Assets and physics are references to the engine's globals, so what a test changes in them is
  // not undone by destroying the fixture.
  AssetManager& assets = gEngine.assetManager;
  Physics& physics = gEngine.physics;
  std::unique_ptr<Scene> scene;
  GLTFReader reader;
  // The game's start-up reads the surfaces and splats, and points the car's
  // splat channels at them, into its session.
  GameSession session;
  // Both references alias members of session. Members are initialised in declaration order, so
  // session has to stay declared above them.
  std::map<std::string, SurfaceInfo>& surfaces = session.configSurfaces;
  std::vector<SplatDefinition>& definitions = session.splatDefinitions;
  SplatList splats;
  TrackResult track;
  testsupport::LogCapture log;

  void SetUp() override {
    ASSERT_TRUE(testsupport::OpenEngineWindow());
    // Capacities are set before Init, here and for physics below.
    assets.meshCapacity = 1024;
    assets.textureCapacity = 256;
    assets.shaderCapacity = 16;
    assets.materialCapacity = 256;
    assets.Init();
    ASSERT_EQ(assets.LoadAll(kRes.string()), 0);
    physics.bodyCapacity = 1024;
    physics.fixedTimeStep = kDt;
    physics.Init();
    // Gravity can only be set once Init has run, since it goes through dynamicsWorld.
    physics.dynamicsWorld->setGravity(ToBt(game.gravity));
    scene = std::make_unique<Scene>(&assets, &gEngine.camera, game.objectCapacity);

    session.mapSetPath = kRes / "config.ini";
    // Fills the surfaces and splat definitions that ParseTrack is given below, so it must come
    // first.
    ReadSurfacesAndSplats(session);

    std::pair<Shader*, Shader*> shaders{assets.GetShader("standard"), assets.GetShader("standard_blend")};
    ASSERT_EQ(reader.Load((kRes / "maps/dorrow/dorrow.glb").string(), &assets, scene.get(), &shaders), 0);
    // Cleared here so that the log afterwards holds only what the track parsing reports.
    log.Clear();
    track = ParseTrack(*scene, physics, assets, game, game.pcar, {&definitions, &surfaces, &splats});
  }

  // The default car's model loaded and assembled at the start, as the game does it.
  void AssembleDefaultCar(Material*& bodyMaterial, CarParts& parts) {
    ApplyDefaultCar(game.pcar, car);
    std::pair<Shader*, Shader*> shaders{assets.GetShader("car"), assets.GetShader("standard_blend")};
    // Drops the stage's objects from the reader, so that the list copied below holds only car
    // parts.
    reader.ClearResults();
    ASSERT_EQ(reader.Load((kRes / "cars/vesk12/vesk12.glb").string(), &assets, scene.get(), &shaders), 0);
    // A copy of the pointers, because Release empties the reader's own list.
    const std::vector<GameObject*> carObjects = reader.objects;
    bodyMaterial = SetupCarMaterials(assets, carObjects, "vesk12", assets.GetTexture("vesk_12_shadow_blob"));
    // From here the log covers the assembly alone, which the callers search for errors and for the
    // contact stiffness message.
    log.Clear();
    ASSERT_EQ(AssembleCar(*scene, physics, assets, carObjects, bodyMaterial, game, car, placeholder, parts), 0);
    reader.Release();
  }
  GameObject placeholder;

  void TearDown() override {
    // The stage test assembles no car, hence the check for a body. The action is removed while the
    // physics world still exists, before Shutdown.
    if (game.pcar.body.body) physics.RemoveAction(&game.pcar);
    physics.Shutdown();
    scene.reset();
  }
};

TEST_F(DefaultWorld, StageHasItsCheckpointsStartSunSplatAndColliders) {
  // A second, independent reading of the same file, so that the parsed track is compared with the
  // model and not with the engine's own reader.
  const Model model = LoadModel((kRes / "maps/dorrow/dorrow.glb").string());
  ASSERT_TRUE(model.loaded);
  for (const std::string& e : log.Messages(spdlog::level::err)) ADD_FAILURE() << e;

  EXPECT_EQ(game.checkpointCount, 10);
  EXPECT_EQ(track.checkpointCount, 10);

  const Node* start = FindNode(model, "car_strt");
  ASSERT_NE(start, nullptr);
  EXPECT_LT(glm::distance(game.startPosition, start->translation), 1e-4f);
  // A quaternion and its negative are the same rotation, so the absolute dot product is compared.
  // The margin of 1e-5 allows about half a degree.
  EXPECT_GT(std::abs(glm::dot(glm::quat(game.startRotation), glm::normalize(start->rotation))), 1.0f - 1e-5f);

  const Node* sun = FindNode(model, "dorrow_sundir");
  ASSERT_NE(sun, nullptr);
  ASSERT_NE(track.sunObject, nullptr);
  EXPECT_EQ(scene->GetObjectName(track.sunObject), "dorrow_sundir");
  EXPECT_FALSE(track.sunObject->render);
  // Column 1 of the matrix is the object's Y axis in the world. Normalising takes out any scale.
  const glm::vec3 up = glm::normalize(glm::vec3(track.sunObject->transform.matrix[1]));
  EXPECT_LT(glm::distance(up, glm::normalize(sun->rotation * glm::vec3(0, 1, 0))), 1e-4f);
  EXPECT_GT(up.y, 0.0f);

  // One splat with four channels, each with its configured surface.
  ASSERT_EQ(splats.count, 1);
  const Splat& splat = splats.splats[0];
  EXPECT_EQ(splat.name, "dorrow");
  // In channel order: the base, then R, G and B, matching the texture properties checked below.
  const char* channelSurfaces[4] = {"tarmac", "gravel", "snow", "verge"};
  for (size_t c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_NE(splat.channelTexture[c], nullptr);
    ASSERT_TRUE(surfaces.count(channelSurfaces[c]));
    // Compares addresses: the splat must point at the session's own entries, not at copies. The
    // count check just before keeps operator[] from inserting an empty surface.
    EXPECT_EQ(splat.channelSurface[c], &surfaces[channelSurfaces[c]]);
  }
  ASSERT_NE(splat.material, nullptr);
  for (const char* p : {"_Texture", "_TextureR", "_TextureG", "_TextureB"}) EXPECT_NE(splat.material->FindProperty(p), nullptr) << p;

  // Every plain mesh of the stage has its collider, found by its object index.
  std::set<int> collided;
  btDiscreteDynamicsWorld* world = physics.dynamicsWorld;
  for (int k = 0; k < world->getNumCollisionObjects(); ++k) {
    // User index 2 carries the object's position in scene->gameObjects. Collision objects without
    // a user pointer are passed over.
    const btCollisionObject* o = world->getCollisionObjectArray()[k];
    if (o->getUserPointer()) collided.insert(o->getUserIndex2());
  }
  int plain = 0;
  for (size_t i = 0; i < scene->gameObjects.size(); ++i) {
    const std::string& name = scene->objectNames[i];
    const GameObject& o = scene->gameObjects[i];
    const std::string& material = o.material->name;
    // Leaves out objects that have a role of their own or opt out by name or material, and meshes
    // with fewer than three indices, which hold no triangle. A new naming role in the track
    // parsing has to be added here too, or its objects count as plain.
    if (!o.mesh || !o.mesh->valid || o.mesh->indices.size() < 3 || EndsWith(name, "sundir") ||
        Contains(name, "mvbl") || StartsWith(name, "stage_sign") || StartsWith(name, "splatsrc:") ||
        StartsWith(name, "chk_") || Contains(name, "colbox") || Contains(name, "strt") || Contains(name, "tree") ||
        Contains(material, "tree") || Contains(name, "nocol") || Contains(material, "nocol"))
      continue;
    ++plain;
    EXPECT_TRUE(collided.count(static_cast<int>(i))) << name;
    if (StartsWith(name, "road_")) {
      EXPECT_EQ(o.material, splat.material) << name;
    }
  }
  // Without this the loop could pass by finding nothing to check.
  EXPECT_GT(plain, 0);
  // The loop only notices a missing collider. Equal counts also catch an object that was counted
  // as a static mesh although the filter leaves it out.
  EXPECT_EQ(track.staticMeshes, plain);
  EXPECT_FALSE(game.movingObjects.empty());
}

TEST_F(DefaultWorld, DefaultCarAssemblesAtTheStartAndSettlesOnTheRoad) {
  Material* bodyMaterial = nullptr;
  CarParts parts;
  AssembleDefaultCar(bodyMaterial, parts);
  // An ASSERT inside the helper only leaves the helper, so the test has to stop itself before
  // using half-filled parts.
  if (HasFatalFailure()) return;
  EXPECT_TRUE(reader.objects.empty());
  // Zero capacity shows that Release gave the memory back, where a plain clear would keep it.
  EXPECT_EQ(reader.objects.capacity(), 0u);
  for (const std::string& e : log.Messages(spdlog::level::err)) ADD_FAILURE() << e;

  for (GameObject* part : {parts.body, parts.windows, parts.hull, parts.wheel, parts.headlights, parts.brakelights,
                           parts.reverselights})
    EXPECT_NE(part, nullptr);
  EXPECT_EQ(bodyMaterial->name, "vesk12_body");
  btRigidBody* body = game.pcar.body.body;
  ASSERT_NE(body, nullptr);
  // Bullet stores the inverse mass, so it is turned back before comparing.
  EXPECT_NEAR(1.0f / body->getInvMass(), defaultcar::mass, 1e-2f);
  EXPECT_FLOAT_EQ(body->getFriction(), defaultcar::collisionFriction);
  // The expected text is built from the body's values, so the message must report what was really
  // set.
  EXPECT_TRUE(log.Contains(
      fmt::format("Contact stiffness: {} damping {}", body->getContactStiffness(), body->getContactDamping())));
  EXPECT_LT(glm::distance(ToGlm(body->getWorldTransform().getOrigin()), game.startPosition), 1e-5f);

  // Places the wheel objects from the car's state, which the loop below compares with the mounts.
  game.pcar.UpdateWheelObjects();
  const btTransform pose = body->getWorldTransform();
  for (const WheelState& wheel : game.pcar.wheels) {
    ASSERT_NE(wheel.object, nullptr);
    // The inverse body rotation brings the offset into the car's own axes. There a wheel may
    // differ from its mount only along Y, by no more than the suspension travel.
    const glm::vec3 d = glm::inverse(ToGlm(pose.getRotation())) *
                        (wheel.object->transform.position - ToGlm(pose * ToBt(wheel.mountPosition)));
    EXPECT_LT(glm::length(glm::vec2(d.x, d.z)), 1e-3f);
    EXPECT_LE(std::abs(d.y), game.pcar.suspensionTravel);
  }

  // Dropped at the start with the brake held, it comes to rest on four wheels on the road.
  physics.SetTickCallback(TickCallback, &car);
  car.gear = CarController::kNeutral;
  car.brakeInput = 1.0f;
  // 2 s at 0.0025 s makes 800 steps.
  for (int i = 0; i < static_cast<int>(2.0f / kDt); ++i) {
    StepCarFrame(game.pcar, car, kDt);
    // With zero substeps Bullet takes one step of exactly kDt, without accumulating or
    // interpolating time, so each car frame pairs with one physics step.
    physics.dynamicsWorld->stepSimulation(kDt, 0, kDt);
  }
  EXPECT_LT(glm::length(game.pcar.body.GetLinearVelocity()), 0.05f);
  const glm::vec3 up = ToGlm(body->getWorldTransform().getBasis().getColumn(1));
  // 0.95 allows a tilt of about 18 degrees.
  EXPECT_GT(up.y, 0.95f);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const WheelState& wheel = game.pcar.wheels[i];
    EXPECT_TRUE(wheel.hasContact);
    // The wheel's ray is cast again from its mount along the car's down axis, to learn which
    // object lies under it.
    const glm::vec3 from = ToGlm(body->getWorldTransform() * ToBt(wheel.mountPosition));
    const RaycastHit hit = WheelRaycast(physics.dynamicsWorld, from, -up, game.pcar.suspensionTravel);
    ASSERT_TRUE(hit.HasHit());
    const int index = hit.collisionObject->getUserIndex2();
    // Bullet's default for this index is -1, so the check rejects a body without a scene object
    // before the name lookup.
    ASSERT_GE(index, 0);
    EXPECT_TRUE(StartsWith(scene->objectNames[static_cast<size_t>(index)], "road_"))
        << scene->objectNames[static_cast<size_t>(index)];
  }
}

// Across the carriageway the wheels read the bare tarmac surface (no verge drag,
// no dust); from the carriageway's edge out the verge blends in. One wheel is
// put at each lateral offset on the straight at the start, the car sunk so its
// rays reach the sunken verge too, and one car sub-step casts the rays.
TEST_F(DefaultWorld, WheelsReadBareTarmacAcrossTheCarriagewayAndVergeFromItsEdge) {
  Material* bodyMaterial = nullptr;
  CarParts parts;
  AssembleDefaultCar(bodyMaterial, parts);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(surfaces.count("tarmac") && surfaces.count("verge"));
  const SurfaceInfo& tarmac = surfaces["tarmac"];
  const float vergeEmit = surfaces["verge"].emitParticles;
  // With a verge that emits nothing, the blending checks below could not tell it from tarmac.
  ASSERT_GT(vergeEmit, 0.0f);
  EXPECT_EQ(tarmac.emitParticles, 0.0f);
  EXPECT_EQ(tarmac.friction, 0.0f);

  const glm::quat rot = glm::quat(game.startRotation);
  const glm::vec3 left = rot * glm::vec3(1, 0, 0); // across the road, level on the straight
  const glm::vec3 up = rot * glm::vec3(0, 1, 0);
  // The verge is 5.6 - 3.5 = 2.1 m wide, the divisor in the weights below.
  constexpr float kRoadHalf = 3.5f, kVergeOuter = 5.6f; // the generated cross-section
  struct Row {
    int wheel;
    float lateral;     // from the centre line, m, left positive
    float vergeWeight; // expected splat channel B at the wheel's hit
  };
  // Past the edge the weight rises linearly: at 4.2 m it is (4.2 - 3.5) / 2.1, a third. The rows
  // at 3.45 and 3.6 m bracket the edge on both sides, and each of the four wheels is used.
  const Row rows[] = {
      {PhysicsCar::FrontLeft, 0.0f, 0.0f},      {PhysicsCar::FrontRight, 0.8f, 0.0f},
      {PhysicsCar::RearLeft, -0.8f, 0.0f},      {PhysicsCar::RearRight, 1.9f, 0.0f},
      {PhysicsCar::FrontLeft, -2.7f, 0.0f},     {PhysicsCar::FrontRight, 3.3f, 0.0f},
      {PhysicsCar::FrontLeft, -3.45f, 0.0f},    {PhysicsCar::RearRight, 3.45f, 0.0f},
      {PhysicsCar::FrontRight, 3.6f, 0.1f / 2.1f}, {PhysicsCar::RearLeft, -3.6f, 0.1f / 2.1f},
      {PhysicsCar::FrontLeft, 4.2f, 0.7f / 2.1f}, {PhysicsCar::RearRight, -4.9f, 1.4f / 2.1f},
  };
  btDiscreteDynamicsWorld* world = physics.dynamicsWorld;
  btRigidBody* body = game.pcar.body.body;
  ASSERT_NE(body, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "wheel " << row.wheel << " at " << row.lateral << " m");
    const WheelState& wheel = game.pcar.wheels[row.wheel];
    // How far the wheel sits from the car's middle. Taking it off below puts the wheel, not the
    // car, at the row's offset: a mount 0.8 m left with a row at 1.9 m moves the car 1.1 m.
    const float mountLateral = glm::dot(rot * wheel.mountPosition, left);
    const glm::vec3 position = game.startPosition + left * (row.lateral - mountLateral) - up * 0.35f;
    body->setWorldTransform(btTransform(ToBt(rot), ToBt(position)));
    // Clears the motion so that no row depends on the one before.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    // Called directly, without stepping the world, so the body stays at the pose just set while
    // the wheels cast their rays.
    game.pcar.updateAction(world, kDt);

    ASSERT_TRUE(wheel.hasContact);
    // Confirms that the ray landed at the intended offset before its surface is judged.
    EXPECT_NEAR(glm::dot(wheel.contactPoint - game.startPosition, left), row.lateral, 1e-3f);
    ASSERT_NE(wheel.hitSurface, nullptr);
    const SurfaceInfo& read = *wheel.hitSurface;
    if (std::abs(row.lateral) < kRoadHalf) {
      // Exactly the tarmac: weights of zero blend to the base channel alone.
      EXPECT_EQ(wheel.splatWeights, glm::vec4(0, 0, 0, 1));
      EXPECT_EQ(read.emitParticles, 0.0f);
      EXPECT_EQ(read.friction, 0.0f);
      EXPECT_EQ(read.gravelAudioMult, 0.0f);
      EXPECT_NEAR(read.gripMult, tarmac.gripMult, 1e-6f);
      EXPECT_NEAR(read.steerMult, tarmac.steerMult, 1e-6f);
      EXPECT_NEAR(read.tarmacAudioMult, tarmac.tarmacAudioMult, 1e-6f);
      EXPECT_NEAR(read.tireCMult, tarmac.tireCMult, 1e-6f);
    } else {
      // The linear weight holds only within the verge, so a row added beyond its outer edge stops
      // here.
      ASSERT_LT(std::abs(row.lateral), kVergeOuter);
      // z is channel B, the verge. The base channel's share is in w, as the tarmac case above
      // shows.
      EXPECT_NEAR(wheel.splatWeights.z, row.vergeWeight, 0.01f);
      // Tarmac emits nothing, so the blend is the verge's value times its weight, a third of it at
      // 4.2 m.
      EXPECT_NEAR(read.emitParticles, row.vergeWeight * vergeEmit, 0.01f);
      EXPECT_GT(read.emitParticles, 0.01f); // past the particles' emit threshold
      EXPECT_GT(read.friction, 0.0f);
      EXPECT_LT(read.gripMult, tarmac.gripMult);
    }
  }
}

} // namespace
