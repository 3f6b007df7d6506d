#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "bullet_debug_drawer.h"
#include "raycast.h"

// In-place triangle meshes and hull points read our float vertex positions.
static_assert(sizeof(btScalar) == 4, "the engine needs single-precision Bullet");

class GameObject;
class Mesh;
struct btTriangleInfoMap;

inline btVector3 ToBt(const glm::vec3& v) {
  return btVector3(v.x, v.y, v.z);
}
inline glm::vec3 ToGlm(const btVector3& v) {
  return glm::vec3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(const glm::quat& q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
inline glm::quat ToGlm(const btQuaternion& q) {
  return glm::quat(q.w(), q.x(), q.y(), q.z());
}

// Copyable handle to one rigid body; the body belongs to the dynamics world.
struct RigidBody {
  btRigidBody* body = nullptr;

  void Activate();
  void ApplyCentralImpulse(const glm::vec3& impulse);
  void ApplyImpulseAtPoint(const glm::vec3& impulse, const glm::vec3& worldPoint);
  void ApplyTorqueImpulse(const glm::vec3& torque);
  glm::vec3 GetAngularVelocity() const;
  glm::vec3 GetInterpolatedPosition() const;
  glm::vec3 GetPosition() const;
  btTransform GetTransform() const;
  glm::vec3 GetLinearVelocity() const;
  glm::vec3 GetVelocityAtPoint(const glm::vec3& worldPoint) const;
  void ClearVelocities();
  void SetTransform(const glm::vec3& position, const glm::quat& rotation);
  void SetRotation(const glm::quat& rotation);
  void SetContactStiffnessAndDamping(float stiffness, float damping);
  void SetNoContactResponse(bool on);
  void SetLinearVelocity(const glm::vec3& v);
  void SyncMotionState();
  // After a teleport: awake and simulated again, also when Bullet disabled
  // the body for good (an overflowing AABB sets DISABLE_SIMULATION, which
  // nothing else clears); the interpolation state and the motion state at the
  // current pose and velocities, and the bounds in `world` (when given)
  // updated. A body that never sleeps keeps its state.
  void ResumeSimulation(btCollisionWorld* world);
};

// Ties a scene object to a body: after each step the body's pose, moved by
// `offset` in the body's frame, is written to the object.
struct BodyBinding {
  GameObject* object = nullptr;
  RigidBody body;
  glm::vec3 offset{0.0f};

  void SyncTransform();
};

// The engine's wrapper around one Bullet discrete dynamics world.
class Physics {
public:
  bool initialized = false;
  int bodyCapacity = 128; // change before Init only
  std::vector<BodyBinding> bodies;
  btDefaultCollisionConfiguration* collisionConfiguration = nullptr;
  btCollisionDispatcher* dispatcher = nullptr;
  btBroadphaseInterface* broadphase = nullptr;
  btSequentialImpulseConstraintSolver* solver = nullptr;
  btDiscreteDynamicsWorld* dynamicsWorld = nullptr;
  btAlignedObjectArray<btCollisionShape*> collisionShapes;
  BulletDebugDrawer debugDrawer;
  int maxSubSteps = 10;
  float fixedTimeStep = 1.0f / 60.0f;
  // Handed out past capacity so that a caller writing to it touches no real body.
  BodyBinding spareBinding;

  Physics();
  ~Physics();
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  void Init();
  // Deletes the world with every body and owned shape; Init may be called again.
  void Shutdown();
  void Reset() {
    Shutdown();
    Init();
  }

  RigidBody CreateRigidBody(btCollisionShape* shape, float mass, const btTransform& start);
  RigidBody CreateRigidBodyFiltered(btCollisionShape* shape, float mass, const btTransform& start, int group,
                                    int mask);
  RigidBody CreateRigidBodyForObject(btCollisionShape* shape, float mass, GameObject* object);
  RigidBody CreateRigidBodyAt(btCollisionShape* shape, float mass, const glm::vec3& position,
                              const glm::quat& rotation);
  RigidBody CreateRigidBodyFromMatrix(btCollisionShape* shape, float mass, const float matrix[16]);

  btBoxShape* CreateBoxShape(const glm::vec3& size);
  btConvexHullShape* CreateConvexHullShape(const Mesh& mesh);
  // Positions are the first three floats of each `stride`-byte vertex.
  btConvexHullShape* CreateConvexHullShape(const float* positions, int vertexCount, int stride);
  // Null for a mesh without triangles (Bullet cannot build an empty tree).
  btBvhTriangleMeshShape* CreateMeshShape(const Mesh& mesh);
  btBvhTriangleMeshShape* CreateMeshShape(const float* positions, int vertexCount, int stride,
                                          const uint32_t* indices, int indexCount);
  // The same shape, built without touching the world (safe on a loader thread);
  // the caller owns both until AdoptMeshShape hands them to the world.
  struct MeshShapeParts {
    btTriangleIndexVertexArray* array = nullptr;
    btBvhTriangleMeshShape* shape = nullptr;
  };
  static MeshShapeParts BuildMeshShape(const Mesh& mesh);
  static MeshShapeParts BuildMeshShape(const float* positions, int vertexCount, int stride,
                                       const uint32_t* indices, int indexCount);
  static void DeleteMeshShape(MeshShapeParts& parts);
  btBvhTriangleMeshShape* AdoptMeshShape(MeshShapeParts parts);
  // A mesh shape's internal-edge map: the shape keeps a bare pointer to it, so
  // it lives, like the shape, until Shutdown.
  btTriangleInfoMap* AdoptTriangleInfoMap(std::unique_ptr<btTriangleInfoMap> map);
  int TriangleInfoMapCount() const { return triangleInfoMaps.size(); }

  BodyBinding* AddBody(const RigidBody& body, GameObject* object, const glm::vec3& offset);
  void AddAction(btActionInterface* action);
  void RemoveAction(btActionInterface* action);
  // Runs once per fixed sub-step, after the actions.
  void SetTickCallback(btInternalTickCallback callback, void* userInfo);

  // The world forgets what earlier steps left behind: every collision object
  // leaves it and comes back in the same order (new broadphase entries from an
  // empty tree, no pairs or contact points), and the step clock drops its
  // left-over time. The same steps from the same poses then give the same
  // results bit for bit, whatever the world went through before.
  void ForgetHistory();

  int Step(float dt);
  void SyncTransforms();
  void DebugDrawWorld();

  RaycastHit Raycast(const glm::vec3& origin, const glm::vec3& direction, const float& distance, int mask);

private:
  size_t reservedBodies = 0;
  // Triangle arrays behind the mesh shapes, freed with the world.
  btAlignedObjectArray<btTriangleIndexVertexArray*> meshArrays;
  btAlignedObjectArray<btCollisionShape*> meshShapes;
  btAlignedObjectArray<btTriangleInfoMap*> triangleInfoMaps;
};
