/*
 * Fires rays into a small physics world and compares the hit record with answers worked out by
 * hand: nearest object, fraction, point, normal, filter mask and triangle index. The fixture sets
 * up a new world for each test, and the bodies are boxes or a mesh grid stood on its side. The
 * last test uses no world and hands ready-made results to the callback, because there the order of
 * the reports is what matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics.h"

namespace {

class RaycastWorld : public ::testing::Test {
protected:
  Physics physics;
  void SetUp() override { physics.Init(); }
  // The shape size is the full edge length, so faces lie 0.5 from `at`: a box at x = 5 is first
  // met at x = 4.5. The default mass of 0 makes the body static, which the mask test relies on.
  RigidBody Box(glm::vec3 at, float mass = 0.0f) {
    return physics.CreateRigidBodyAt(physics.CreateBoxShape({1, 1, 1}), mass, at, glm::quat(1, 0, 0, 0));
  }
};

// An n x n grid of quads in the XZ plane (two triangles each), facing +Y.
struct Grid {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  explicit Grid(int n) {
    for (int z = 0; z <= n; ++z)
      for (int x = 0; x <= n; ++x)
        positions.insert(positions.end(), {float(x), 0.0f, float(z)});
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        // Rows hold n + 1 vertices, so the next row starts n + 1 further on. For n = 4, quad (x=2,
        // z=1) has a = 7, b = 8, c = 12, d = 13.
        const uint32_t a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
        // The order a, c, b turns from +Z to +X, which makes the face normal +Y. Quad (x, z) owns
        // triangles 2 * (z * n + x) and the one after it.
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
  }
};

} // namespace

TEST_F(RaycastWorld, ReportsTheNearestOfTwoObjects) {
  // Created far first, then near, so visiting order cannot decide.
  RigidBody far = Box({10, 0, 0});
  RigidBody nearer = Box({5, 0, 0});
  RaycastHit hit = physics.Raycast({0, 0, 0}, {1, 0, 0}, 20.0f, -1);
  ASSERT_TRUE(hit.HasHit());
  EXPECT_EQ(hit.collisionObject, nearer.body);
  EXPECT_NEAR(hit.hitFraction, 4.5f / 20.0f, 1e-4f);
  EXPECT_NEAR(hit.hitPointWorld.x, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.hitNormalWorld.x, -1.0f, 1e-4f);
  EXPECT_EQ(hit.triangleIndex, 0) << "boxes carry no triangle index";

  // From the other side the box at x = 10 is met first, so the answer follows the ray and not the
  // order of creation.
  RaycastHit back = physics.Raycast({20, 0, 0}, {-1, 0, 0}, 20.0f, -1);
  EXPECT_EQ(back.collisionObject, far.body);
}

TEST_F(RaycastWorld, DirectionLengthScalesTheRay) {
  Box({5, 0, 0});
  // The direction is not normalised: 2 * 3 gives a ray 6 long, which reaches the face at 4.5. A
  // normalised ray would stop at x = 3 and miss.
  RaycastHit hit = physics.Raycast({0, 0, 0}, {2, 0, 0}, 3.0f, -1);
  ASSERT_TRUE(hit.HasHit());
  EXPECT_EQ(hit.rayToWorld, glm::vec3(6, 0, 0));
  EXPECT_NEAR(hit.hitFraction, 4.5f / 6.0f, 1e-4f);
}

TEST_F(RaycastWorld, MissLeavesTheEmptyRecord) {
  Box({5, 0, 0});
  RaycastHit hit = physics.Raycast({0, 3, 0}, {1, 0, 0}, 20.0f, -1);
  EXPECT_FALSE(hit.HasHit());
  EXPECT_EQ(hit.hitFraction, 1.0f);
  EXPECT_EQ(hit.hitNormalWorld, glm::vec3(0.0f));
  // On a miss the hit point is the end of the ray, here x = 0 + 20.
  EXPECT_EQ(hit.hitPointWorld, glm::vec3(20, 3, 0));
  EXPECT_EQ(hit.triangleIndex, 0);
}

TEST_F(RaycastWorld, ZeroLengthRayHitsNothing) {
  // The box encloses the start point, so only the missing length can explain the absence of a hit.
  Box({0, 0, 0});
  const struct {
    glm::vec3 direction;
    float distance;
  } cases[] = {{{1, 0, 0}, 0.0f}, {{0, 0, 0}, 5.0f}};
  for (const auto& c : cases) {
    RaycastHit hit = physics.Raycast({0.2f, 0.1f, 0}, c.direction, c.distance, -1);
    EXPECT_FALSE(hit.HasHit());
    EXPECT_EQ(hit.hitPointWorld, glm::vec3(0.2f, 0.1f, 0));
    EXPECT_EQ(hit.rayToWorld, hit.rayFromWorld);
  }
}

TEST_F(RaycastWorld, MaskSelectsStaticBodies) {
  RigidBody dynamic = Box({5, 0, 0}, 1.0f);
  RigidBody wall = Box({10, 0, 0});
  EXPECT_EQ(physics.Raycast({0, 0, 0}, {1, 0, 0}, 20.0f, -1).collisionObject, dynamic.body);
  // The dynamic box stands in front of the wall, but its filter group is not in this mask, so the
  // ray goes through it.
  RaycastHit staticOnly = physics.Raycast({0, 0, 0}, {1, 0, 0}, 20.0f, btBroadphaseProxy::StaticFilter);
  EXPECT_EQ(staticOnly.collisionObject, wall.body);
  EXPECT_EQ(staticOnly.collisionFilterMask, btBroadphaseProxy::StaticFilter);
}

TEST_F(RaycastWorld, MeshHitGivesTriangleIndexAndWorldNormal) {
  Grid grid(4);
  btBvhTriangleMeshShape* shape =
      physics.CreateMeshShape(grid.positions.data(), int(grid.positions.size() / 3), 12, grid.indices.data(),
                              int(grid.indices.size()));
  ASSERT_NE(shape, nullptr);
  // Stand the grid up: +Y of the mesh becomes +Z of the world... turned 90 degrees about X.
  const glm::quat standUp = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));
  RigidBody body = physics.CreateRigidBodyAt(shape, 0.0f, {0, 0, 0}, standUp);

  // Quad (x=2, z=1) of the mesh; its second triangle is the one nearer (x+1, z+1).
  const glm::vec3 local(2.75f, 0.0f, 1.75f);
  // Within its quad the point is at (0.75, 0.75). The sum 1.5 is over 1, which puts it beyond the
  // b-c diagonal and in the second triangle.
  const glm::vec3 world = standUp * local;
  const glm::vec3 normal = standUp * glm::vec3(0, 1, 0);
  // Starting 2 above the surface with a length of 4 puts the hit at fraction 0.5.
  RaycastHit hit = physics.Raycast(world + normal * 2.0f, -normal, 4.0f, -1);
  ASSERT_TRUE(hit.HasHit());
  EXPECT_EQ(hit.collisionObject, body.body);
  EXPECT_EQ(hit.triangleIndex, (1 * 4 + 2) * 2 + 1);
  EXPECT_NEAR(std::abs(hit.hitNormalWorld.z), 1.0f, 1e-4f) << "normal turned into world space";
  EXPECT_NEAR(hit.hitPointWorld.x, world.x, 1e-3f);
  EXPECT_NEAR(hit.hitPointWorld.y, world.y, 1e-3f);
  EXPECT_NEAR(hit.hitFraction, 0.5f, 1e-4f);

  // At (0.25, 0.25) the sum is under 1, so this is the first triangle of quad 0.
  const glm::vec3 firstTri = standUp * glm::vec3(0.25f, 0.0f, 0.25f);
  EXPECT_EQ(physics.Raycast(firstTri + normal, -normal, 2.0f, -1).triangleIndex, 0);
}

TEST(RaycastCallbackResult, CloserHitWithoutTrianglesResetsTheIndex) {
  // Bullet visits objects in broadphase order, so a far mesh can report before a near box.
  btBoxShape shape(btVector3(1, 1, 1));
  btCollisionObject mesh, box;
  mesh.setCollisionShape(&shape);
  box.setCollisionShape(&shape);
  RaycastCallback callback(-1);

  btCollisionWorld::LocalShapeInfo part{};
  part.m_triangleIndex = 7;
  btCollisionWorld::LocalRayResult farMesh(&mesh, &part, btVector3(0, 1, 0), 0.8f);
  callback.addSingleResult(farMesh, true);
  EXPECT_EQ(callback.triangleIndex, 7);

  // A null shape info means no triangle. The index has to go back to 0, or the box would be
  // reported with the 7 left by the mesh.
  btCollisionWorld::LocalRayResult nearBox(&box, nullptr, btVector3(-1, 0, 0), 0.3f);
  callback.addSingleResult(nearBox, true);
  EXPECT_EQ(callback.m_collisionObject, &box);
  EXPECT_EQ(callback.triangleIndex, 0);
  EXPECT_EQ(callback.hitNormalWorld, glm::vec3(-1, 0, 0));
}
