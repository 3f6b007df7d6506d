/*
 * Wraps a Bullet dynamics world: it builds the world, creates bodies and shapes, steps the
 * simulation and copies the resulting poses to scene objects. Init must come before anything that
 * adds bodies or actions. In a frame, Step advances the bodies and fills their motion states, and
 * SyncTransforms then carries those poses through the bindings to the objects. Shutdown frees the
 * world with its bodies and recorded shapes, after which handles, bindings and shape pointers from
 * that world must not be used.
 */
#include "physics.h"

#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <algorithm>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <spdlog/spdlog.h>

#include "game_object.h"
#include "mesh.h"

namespace {

// The world whose step clock ForgetHistory can set back.
class EngineWorld : public btDiscreteDynamicsWorld {
public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  // Bullet keeps the time not yet covered by a whole fixed step in this protected member, hence
  // the subclass.
  void ForgetLeftOverTime() { m_localTime = 0.0f; }
};

btTransform TransformFromOpenGLMatrix(const float matrix[16]) {
  btTransform t;
  t.setFromOpenGLMatrix(matrix);
  return t;
}

// Zero mass makes a static body in Bullet, which needs no inertia. The body only points to its
// shape and motion state: the shape must outlive it, and the motion state is deleted separately in
// Shutdown.
btRigidBody* MakeBody(btCollisionShape* shape, float mass, const btTransform& start) {
  btVector3 inertia(0, 0, 0);
  if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
  auto* motionState = new btDefaultMotionState(start);
  btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, shape, inertia);
  return new btRigidBody(info);
}

} // namespace

// ---- RigidBody handle ----

void RigidBody::Activate() {
  // Without the force flag, static and kinematic bodies are left as they are.
  body->activate(false);
}

// Bullet does not wake a sleeping body for an impulse, so call Activate as well when the body may
// be asleep.
void RigidBody::ApplyCentralImpulse(const glm::vec3& impulse) {
  body->applyCentralImpulse(ToBt(impulse));
}

void RigidBody::ApplyImpulseAtPoint(const glm::vec3& impulse, const glm::vec3& worldPoint) {
  // Bullet expects the point relative to the centre of mass, in world axes. For a body at (0, 2,
  // 0) and a point at (1, 2, 0) the offset is (1, 0, 0).
  body->applyImpulse(ToBt(impulse), ToBt(worldPoint) - body->getWorldTransform().getOrigin());
}

void RigidBody::ApplyTorqueImpulse(const glm::vec3& torque) {
  body->applyTorqueImpulse(ToBt(torque));
}

glm::vec3 RigidBody::GetAngularVelocity() const {
  return ToGlm(body->getAngularVelocity());
}

// Reads the motion state, which Bullet fills with a pose interpolated for the left-over time;
// GetPosition gives the pose of the simulation itself. The body must have a motion state.
glm::vec3 RigidBody::GetInterpolatedPosition() const {
  btTransform t;
  body->getMotionState()->getWorldTransform(t);
  return ToGlm(t.getOrigin());
}

glm::vec3 RigidBody::GetPosition() const {
  return ToGlm(body->getWorldTransform().getOrigin());
}

btTransform RigidBody::GetTransform() const {
  return body->getWorldTransform();
}

glm::vec3 RigidBody::GetLinearVelocity() const {
  return ToGlm(body->getLinearVelocity());
}

glm::vec3 RigidBody::GetVelocityAtPoint(const glm::vec3& worldPoint) const {
  // Linear velocity plus angular velocity crossed with the offset: a spin of (0, 1, 0) adds (0, 0,
  // -1) at offset (1, 0, 0).
  return ToGlm(body->getVelocityInLocalPoint(ToBt(worldPoint) - body->getWorldTransform().getOrigin()));
}

void RigidBody::ClearVelocities() {
  body->setAngularVelocity(btVector3(0, 0, 0));
  body->setLinearVelocity(btVector3(0, 0, 0));
}

// Changes only the simulated pose. The interpolation pose and motion state stay behind until
// SyncMotionState or ResumeSimulation brings them along.
void RigidBody::SetTransform(const glm::vec3& position, const glm::quat& rotation) {
  body->setWorldTransform(btTransform(ToBt(rotation), ToBt(position)));
}

void RigidBody::SetRotation(const glm::quat& rotation) {
  btTransform t = body->getWorldTransform();
  t.setRotation(ToBt(rotation));
  body->setWorldTransform(t);
}

void RigidBody::SetContactStiffnessAndDamping(float stiffness, float damping) {
  body->setContactStiffnessAndDamping(stiffness, damping);
}

// Contacts are still detected with the flag on, but they no longer push the body. The other
// collision flags are preserved.
void RigidBody::SetNoContactResponse(bool on) {
  int flags = body->getCollisionFlags();
  if (on)
    flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  else
    flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body->setCollisionFlags(flags);
}

void RigidBody::SetLinearVelocity(const glm::vec3& v) {
  body->setLinearVelocity(ToBt(v));
}

void RigidBody::SyncMotionState() {
  // The forced call also overrides DISABLE_DEACTIVATION, which a plain setActivationState would
  // respect.
  body->forceActivationState(WANTS_DEACTIVATION);
  if (body->getMotionState()) body->getMotionState()->setWorldTransform(body->getWorldTransform());
  body->setInterpolationWorldTransform(body->getWorldTransform());
}

void RigidBody::ResumeSimulation(btCollisionWorld* world) {
  // This has to come before activate, which cannot leave DISABLE_SIMULATION by itself.
  if (body->getActivationState() == DISABLE_SIMULATION) body->forceActivationState(ACTIVE_TAG);
  body->activate(true);
  // The last step's swept pose and velocities would otherwise be interpolated
  // and swept into the bounds again.
  body->setInterpolationWorldTransform(body->getWorldTransform());
  body->setInterpolationLinearVelocity(body->getLinearVelocity());
  body->setInterpolationAngularVelocity(body->getAngularVelocity());
  if (body->getMotionState()) body->getMotionState()->setWorldTransform(body->getWorldTransform());
  // Goes last because the bounds may take in the interpolation pose set above. A body outside any
  // world has no broadphase handle and so no bounds to update.
  if (world && body->getBroadphaseHandle()) world->updateSingleAabb(body);
}

// ---- Body binding ----

void BodyBinding::SyncTransform() {
  if (!object || !body.body || !body.body->getMotionState()) return;
  btTransform t;
  body.body->getMotionState()->getWorldTransform(t);
  glm::mat4 m;
  t.getOpenGLMatrix(glm::value_ptr(m));
  // Translating on the right applies the offset in the body's own axes. A body at (5, 0, 0) turned
  // 90 degrees about Y with offset (0, 0, 1) puts the object at (6, 0, 0).
  object->transform.matrix = glm::translate(m, offset);
  object->transform.SetFromMatrix();
}

// ---- Physics world ----

Physics::Physics() {
  debugDrawer.setDebugMode(btIDebugDraw::DBG_DrawWireframe | btIDebugDraw::DBG_DrawFrames);
}

Physics::~Physics() {
  Shutdown();
}

void Physics::Init() {
  if (initialized) {
    spdlog::warn("Physics already initialized, rebuilding the world");
    Shutdown();
  }
  // AddBody enforces this limit, so the vector never grows past its reservation there and the
  // binding pointers it returns stay valid. A negative capacity counts as 0.
  reservedBodies = static_cast<size_t>(std::max(bodyCapacity, 0));
  bodies.reserve(reservedBodies);

  btDefaultCollisionConstructionInfo info;
  info.m_persistentManifoldPool = nullptr;
  info.m_collisionAlgorithmPool = nullptr;
  info.m_defaultMaxPersistentManifoldPoolSize = 4096;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
  info.m_customCollisionAlgorithmMaxElementSize = 0;
  info.m_useEpaPenetrationAlgorithm = 1;
  collisionConfiguration = new btDefaultCollisionConfiguration(info);
  dispatcher = new btCollisionDispatcher(collisionConfiguration);
  broadphase = new btDbvtBroadphase();
  solver = new btSequentialImpulseConstraintSolver();
  // ForgetHistory casts the world back to EngineWorld, so it must be created as that type.
  dynamicsWorld = new EngineWorld(dispatcher, broadphase, solver, collisionConfiguration);
  dynamicsWorld->setGravity(btVector3(0.0f, -9.81f, 0.0f));
  dynamicsWorld->setDebugDrawer(&debugDrawer);
  initialized = true;
}

// Works after a partial or missing Init too, since deleting null does nothing and the loops are
// skipped. Users go before what they use: bodies before shapes, shapes before their triangle
// arrays.
void Physics::Shutdown() {
  if (dynamicsWorld) {
    // Removal moves the last object into the freed slot, so walking backwards visits each object
    // once.
    for (int i = dynamicsWorld->getNumCollisionObjects() - 1; i >= 0; --i) {
      btCollisionObject* obj = dynamicsWorld->getCollisionObjectArray()[i];
      btRigidBody* rb = btRigidBody::upcast(obj);
      if (rb && rb->getMotionState()) delete rb->getMotionState();
      dynamicsWorld->removeCollisionObject(obj);
      delete obj;
    }
  }
  for (int i = 0; i < collisionShapes.size(); ++i)
    delete collisionShapes[i];
  collisionShapes.clear();
  for (int i = 0; i < meshShapes.size(); ++i)
    delete meshShapes[i];
  meshShapes.clear();
  for (int i = 0; i < meshArrays.size(); ++i)
    delete meshArrays[i];
  meshArrays.clear();
  for (int i = 0; i < triangleInfoMaps.size(); ++i)
    delete triangleInfoMaps[i];
  triangleInfoMaps.clear();

  // The world still refers to the solver, broadphase and dispatcher, so it is deleted before them.
  delete dynamicsWorld;
  delete solver;
  delete broadphase;
  delete dispatcher;
  delete collisionConfiguration;
  dynamicsWorld = nullptr;
  solver = nullptr;
  broadphase = nullptr;
  dispatcher = nullptr;
  collisionConfiguration = nullptr;

  bodies.clear();
  spareBinding = BodyBinding{};
  initialized = false;
}

RigidBody Physics::CreateRigidBody(btCollisionShape* shape, float mass, const btTransform& start) {
  btRigidBody* body = MakeBody(shape, mass, start);
  // Without explicit filters Bullet picks them by body kind, so that static bodies are not paired
  // with each other.
  dynamicsWorld->addRigidBody(body);
  return RigidBody{body};
}

RigidBody Physics::CreateRigidBodyFiltered(btCollisionShape* shape, float mass, const btTransform& start,
                                           int group, int mask) {
  btRigidBody* body = MakeBody(shape, mass, start);
  // Two objects are paired only when the group of each is in the mask of the other.
  dynamicsWorld->addRigidBody(body, group, mask);
  return RigidBody{body};
}

RigidBody Physics::CreateRigidBodyAt(btCollisionShape* shape, float mass, const glm::vec3& position,
                                     const glm::quat& rotation) {
  return CreateRigidBody(shape, mass, btTransform(ToBt(rotation), ToBt(position)));
}

RigidBody Physics::CreateRigidBodyFromMatrix(btCollisionShape* shape, float mass, const float matrix[16]) {
  return CreateRigidBody(shape, mass, TransformFromOpenGLMatrix(matrix));
}

RigidBody Physics::CreateRigidBodyForObject(btCollisionShape* shape, float mass, GameObject* object) {
  // A matrix that was never computed is all zeros: no usable basis.
  if (object->transform.matrix == glm::mat4(0.0f)) object->transform.UpdateMatrix();
  return CreateRigidBodyFromMatrix(shape, mass, glm::value_ptr(object->transform.matrix));
}

// Bullet takes half extents: a size of (2, 4, 6) becomes (1, 2, 3). Only a size that is zero on
// all axes is logged, and the shape is created even then. Shutdown deletes it, so the caller must
// not.
btBoxShape* Physics::CreateBoxShape(const glm::vec3& size) {
  if (size == glm::vec3(0.0f)) spdlog::error("Trying to make zero sized box collider");
  auto* shape = new btBoxShape(ToBt(size * 0.5f));
  collisionShapes.push_back(shape);
  return shape;
}

btConvexHullShape* Physics::CreateConvexHullShape(const Mesh& mesh) {
  // Steps through whole vertices, reading the position at the start of each; an empty mesh passes
  // null with a count of 0.
  return CreateConvexHullShape(mesh.vertices.empty() ? nullptr : &mesh.vertices[0].position.x,
                               static_cast<int>(mesh.vertices.size()), sizeof(Vertex));
}

btConvexHullShape* Physics::CreateConvexHullShape(const float* positions, int vertexCount, int stride) {
  // Bullet copies the points, so the source may be freed afterwards.
  return new btConvexHullShape(positions, std::max(vertexCount, 0), stride);
}

btBvhTriangleMeshShape* Physics::CreateMeshShape(const Mesh& mesh) {
  return AdoptMeshShape(BuildMeshShape(mesh));
}

btBvhTriangleMeshShape* Physics::CreateMeshShape(const float* positions, int vertexCount, int stride,
                                                 const uint32_t* indices, int indexCount) {
  return AdoptMeshShape(BuildMeshShape(positions, vertexCount, stride, indices, indexCount));
}

Physics::MeshShapeParts Physics::BuildMeshShape(const Mesh& mesh) {
  // Checked here because taking the address of the first vertex needs one to exist.
  if (mesh.vertices.empty() || mesh.indices.size() < 3) return {};
  return BuildMeshShape(&mesh.vertices[0].position.x, static_cast<int>(mesh.vertices.size()), sizeof(Vertex),
                        mesh.indices.data(), static_cast<int>(mesh.indices.size()));
}

Physics::MeshShapeParts Physics::BuildMeshShape(const float* positions, int vertexCount, int stride,
                                                const uint32_t* indices, int indexCount) {
  // Incomplete trailing triples are ignored: 8 indices give 2 triangles.
  const int triangles = indexCount / 3;
  if (triangles <= 0 || vertexCount <= 0 || !positions || !indices) return {};
  btIndexedMesh part;
  part.m_numTriangles = triangles;
  // Bullet keeps these pointers instead of copying the data. The index and vertex buffers must
  // stay in place and unchanged in size for as long as the shape lives.
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices);
  part.m_triangleIndexStride = 3 * sizeof(uint32_t);
  part.m_numVertices = vertexCount;
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(positions);
  part.m_vertexStride = stride;
  part.m_indexType = PHY_INTEGER;
  part.m_vertexType = PHY_FLOAT;
  MeshShapeParts parts;
  parts.array = new btTriangleIndexVertexArray();
  parts.array->addIndexedMesh(part, PHY_INTEGER);
  // The flags ask for quantized bounds and for the tree to be built at once, so the costly work
  // happens in this call.
  parts.shape = new btBvhTriangleMeshShape(parts.array, true, true);
  return parts;
}

// For parts that were never adopted; adopted ones are deleted by Shutdown. Clearing the struct
// makes a second call harmless.
void Physics::DeleteMeshShape(MeshShapeParts& parts) {
  delete parts.shape;
  delete parts.array;
  parts = {};
}

btBvhTriangleMeshShape* Physics::AdoptMeshShape(MeshShapeParts parts) {
  // An empty build result passes through as null and records nothing.
  if (!parts.shape) return nullptr;
  meshArrays.push_back(parts.array);
  meshShapes.push_back(parts.shape);
  return parts.shape;
}

btTriangleInfoMap* Physics::AdoptTriangleInfoMap(std::unique_ptr<btTriangleInfoMap> map) {
  if (!map) return nullptr;
  triangleInfoMaps.push_back(map.get());
  return map.release();
}

BodyBinding* Physics::AddBody(const RigidBody& body, GameObject* object, const glm::vec3& offset) {
  if (bodies.size() >= reservedBodies) {
    spdlog::error(
        "Attempting to allocate more bodies than is possible, increase the physics init body capacity");
    // Past capacity the caller gets a spare record, so writes to it touch no real binding.
    spareBinding = BodyBinding{};
    return &spareBinding;
  }
  if (object) object->transform.physicsDriven = true;
  bodies.push_back(BodyBinding{object, body, offset});
  // Gives the object the body's pose right away instead of after the first step.
  bodies.back().SyncTransform();
  return &bodies.back();
}

void Physics::AddAction(btActionInterface* action) {
  dynamicsWorld->addAction(action);
}

void Physics::RemoveAction(btActionInterface* action) {
  dynamicsWorld->removeAction(action);
}

void Physics::SetTickCallback(btInternalTickCallback callback, void* userInfo) {
  // The last argument selects the call after a sub-step rather than before it. Bullet holds one
  // such callback, so a new one replaces the old.
  dynamicsWorld->setInternalTickCallback(callback, userInfo, false);
}

void Physics::ForgetHistory() {
  if (!dynamicsWorld) return;
  struct Entry {
    btCollisionObject* object;
    int group, mask;
  };
  btCollisionObjectArray& objects = dynamicsWorld->getCollisionObjectArray();
  // Filters live in the broadphase proxy, which removal destroys, so they are saved before
  // anything is taken out.
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(objects.size()));
  for (int i = 0; i < objects.size(); ++i) {
    const btBroadphaseProxy* proxy = objects[i]->getBroadphaseHandle();
    entries.push_back({objects[i], proxy ? proxy->m_collisionFilterGroup : int(btBroadphaseProxy::DefaultFilter),
                       proxy ? proxy->m_collisionFilterMask : int(btBroadphaseProxy::AllFilter)});
  }
  // The last first, so that no object is swapped into an earlier slot.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (btRigidBody* body = btRigidBody::upcast(it->object))
      dynamicsWorld->removeRigidBody(body);
    else
      dynamicsWorld->removeCollisionObject(it->object);
  }
  // Empty now: the tree, its optimisation state and the proxy ids start again.
  broadphase->resetPool(dispatcher);
  // Added front to back, this restores the original object order that the results depend on.
  for (const Entry& e : entries) {
    if (btRigidBody* body = btRigidBody::upcast(e.object))
      dynamicsWorld->addRigidBody(body, e.group, e.mask);
    else
      dynamicsWorld->addCollisionObject(e.object, e.group, e.mask);
  }
  // Puts the solver's random seed back to its starting value.
  solver->reset();
  static_cast<EngineWorld*>(dynamicsWorld)->ForgetLeftOverTime();
}

int Physics::Step(float dt) {
  if (!dynamicsWorld) return 0;
  // With the default settings a dt of 0.04 runs 2 sub-steps and carries over about 0.0067 s. A dt
  // of 0.51 needs 30, but only 10 run and the time of the others is dropped; Bullet still returns
  // 30.
  return dynamicsWorld->stepSimulation(dt, maxSubSteps, fixedTimeStep);
}

// Call after Step, which refreshes the motion states read here.
void Physics::SyncTransforms() {
  for (BodyBinding& binding : bodies)
    binding.SyncTransform();
}

void Physics::DebugDrawWorld() {
  if (dynamicsWorld) dynamicsWorld->debugDrawWorld();
}
