/*
 * Checks the camera's matrices, rotation and basis vectors against values worked out by hand and
 * against GLM. The camera holds derived state that is refreshed in steps: a rotation change
 * reaches the view through UpdateView, and the basis is then read back through UpdateVectors.
 * Several tests stop between these steps to fix what is still old at that point. The remaining
 * ones feed in directions without a usable length or up vector and require finite results.
 */
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "camera.h"

namespace {

constexpr float kPi = 3.14159265f;

// GLM matrices are indexed by column first, then row.
bool AllFinite(const glm::mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

void ExpectVecNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// World direction -> camera space.
glm::vec3 ToCamera(const Camera& cam, const glm::vec3& dir) {
  // A w of 0 leaves out the translation, so only the camera's rotation acts on the direction.
  return glm::vec3(cam.view * glm::vec4(dir, 0.0f));
}

TEST(Camera, ConstructorDefaults) {
  Camera cam;
  EXPECT_EQ(cam.position, glm::vec3(0.0f, 1.0f, 10.0f));
  // The quaternion constructor takes w first, so this is the identity rotation.
  EXPECT_EQ(cam.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(cam.projection, glm::mat4(0.0f));
  EXPECT_EQ(cam.view, glm::mat4(0.0f));
  EXPECT_EQ(cam.viewProjection, glm::mat4(0.0f));
  EXPECT_EQ(cam.right, glm::vec3(1.0f, 0.0f, 0.0f));
  // Up stays zero until UpdateVectors has run, unlike right and forward, which start with usable
  // values.
  EXPECT_EQ(cam.up, glm::vec3(0.0f));
  EXPECT_EQ(cam.forward, glm::vec3(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(cam.fov, 90.0f);
  EXPECT_EQ(cam.aspect, 1.0f);
}

TEST(Camera, DefaultViewLooksDownMinusZ) {
  Camera cam;
  // The projection is refreshed first because viewProjection, checked below, is the product of
  // projection and view.
  cam.UpdateProjection();
  cam.UpdateView();
  // The view is the inverse of the camera's placement: position (0, 1, 10) becomes a translation
  // by (0, -1, -10), which puts the world origin in front at negative z.
  EXPECT_EQ(cam.view, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -1.0f, -10.0f)));
  glm::vec4 origin = cam.view * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_LT(origin.z, 0.0f);
  EXPECT_EQ(cam.viewProjection, cam.projection * cam.view);

  cam.UpdateVectors();
  ExpectVecNear(cam.right, {1, 0, 0});
  ExpectVecNear(cam.up, {0, 1, 0});
  ExpectVecNear(cam.forward, {0, 0, -1});
}

TEST(Camera, ProjectionEntries) {
  struct Case {
    float fov, aspect, m00, m11;
  } cases[] = {{90.0f, 1.0f, 1.0f, 1.0f}, {90.0f, 2.0f, 0.5f, 1.0f}, {60.0f, 1.0f, 1.7320508f, 1.7320508f}};
  for (const Case& c : cases) {
    Camera cam;
    cam.SetPerspective(c.fov, c.aspect);
    EXPECT_EQ(cam.fov, c.fov);
    EXPECT_EQ(cam.aspect, c.aspect);
    const glm::mat4& p = cam.projection;
    EXPECT_NEAR(p[0][0], c.m00, 1e-5f) << c.fov << " " << c.aspect;
    EXPECT_NEAR(p[1][1], c.m11, 1e-5f);
    // These depth entries follow from a near plane of 0.1 and a far plane of 10000: -(10000.1 /
    // 9999.9) here, and -(2 * 10000 * 0.1 / 9999.9) for p[3][2].
    EXPECT_NEAR(p[2][2], -1.0000200f, 1e-6f);
    EXPECT_EQ(p[2][3], -1.0f);
    EXPECT_NEAR(p[3][2], -0.20000198f, 1e-7f);
    EXPECT_EQ(p[3][3], 0.0f);
    EXPECT_EQ(p[0][1], 0.0f);
    glm::mat4 ref = glm::perspective(glm::radians(c.fov), c.aspect, 0.1f, 10000.0f);
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row)
        EXPECT_NEAR(p[col][row], ref[col][row], 1e-5f);
    // The projection alone never touches viewProjection.
    EXPECT_EQ(cam.viewProjection, glm::mat4(0.0f));
  }
}

TEST(Camera, SetYawPitch) {
  Camera cam;
  cam.SetYawPitch({0.0f, 0.0f});
  EXPECT_EQ(cam.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

  cam.SetYawPitch({kPi / 2.0f, 0.0f});
  cam.UpdateView();
  ExpectVecNear(ToCamera(cam, {1, 0, 0}), {0, 0, -1}); // world +X straight ahead

  // Pitch after yaw: yaw a quarter turn, then pitch up; +X stays ahead in the horizontal.
  cam.SetYawPitch({kPi / 2.0f, 0.3f});
  cam.UpdateView();
  glm::vec3 c = ToCamera(cam, {1, 0, 0});
  EXPECT_NEAR(c.x, 0.0f, 1e-5f);
  EXPECT_NEAR(c.z, -std::cos(0.3f), 1e-5f);
  // This check tells the order of the two turns. With pitch applied first, +X would lie on the
  // pitch axis and stay unchanged, and y would come out as 0 instead of sin(0.3) = 0.296.
  EXPECT_NEAR(c.y, std::sin(0.3f), 1e-5f);
  EXPECT_EQ(cam.right, glm::vec3(1.0f, 0.0f, 0.0f)); // basis not updated
}

TEST(Camera, LookAtGivesBackTheDirection) {
  const glm::vec3 targets[] = {{0, 0, 0}, {5, 1, 10}, {3, 4, -2}, {-7, -3, 20}};
  for (const glm::vec3& target : targets) {
    Camera cam;
    cam.LookAt(target, {0, 1, 0});
    glm::vec3 expected = glm::normalize(target - cam.position);
    // LookAt sets forward at once. The same check after UpdateView and UpdateVectors shows that
    // the stored rotation leads to the same direction.
    ExpectVecNear(cam.forward, expected);
    cam.UpdateView();
    cam.UpdateVectors();
    ExpectVecNear(cam.forward, expected);
    EXPECT_NEAR(glm::dot(cam.right, cam.forward), 0.0f, 1e-5f);
    EXPECT_GE(cam.up.y, 0.0f); // no roll: up stays on the world-up side
  }
}

TEST(Camera, SetDirectionKeepsLengthButNotRotation) {
  Camera a, b;
  a.SetDirection({0, 0, 2}, {0, 1, 0});
  b.SetDirection({0, 0, 1}, {0, 1, 0});
  EXPECT_NEAR(glm::length(a.forward), 2.0f, 1e-6f);
  // The absolute value is needed because a quaternion and its negative describe the same rotation.
  EXPECT_NEAR(std::fabs(glm::dot(a.rotation, b.rotation)), 1.0f, 1e-6f);
  EXPECT_NEAR(glm::length(a.rotation), 1.0f, 1e-6f);
}

TEST(Camera, MoveLocalUsesTheCameraFrame) {
  Camera cam;
  cam.SetYawPitch({kPi / 2.0f, 0.0f}); // looking along +X, right is +Z
  cam.UpdateView();
  // One unit to the right adds 1 to z and two units forward add 2 to x, which takes (0, 1, 10) to
  // (2, 1, 11).
  cam.MoveLocal({1.0f, 2.0f});
  ExpectVecNear(cam.position, {2.0f, 1.0f, 11.0f});
}

TEST(Camera, DegenerateInputsNeverGiveNaN) {
  Camera cam;
  // Starts from a rotation other than the default, so a reset to identity would not pass as
  // unchanged.
  cam.SetYawPitch({0.4f, -0.2f});
  const glm::quat before = cam.rotation;
  const glm::vec3 forwardBefore = cam.forward;

  cam.LookAt(cam.position, {0, 1, 0}); // target at the eye: nothing changes
  EXPECT_EQ(cam.rotation, before);
  EXPECT_EQ(cam.forward, forwardBefore);
  cam.SetDirection({0, 0, 0}, {0, 1, 0});
  EXPECT_EQ(cam.rotation, before);
  cam.SetDirection({NAN, 0, 1}, {0, 1, 0});
  EXPECT_EQ(cam.rotation, before);

  struct Case {
    glm::vec3 target, up;
  } cases[] = {
      {{0, 50, 10}, {0, 1, 0}},  // straight up
      {{0, -50, 10}, {0, 1, 0}}, // straight down
      {{3, 1, 10}, {2, 0, 0}},   // along a scaled up
      {{0, 1, 0}, {0, 0, 0}},    // zero up
      {{0, 1, 0}, {NAN, 1, 0}},  // broken up
  };
  for (const Case& c : cases) {
    Camera cam2;
    cam2.LookAt(c.target, c.up);
    cam2.UpdateProjection();
    cam2.UpdateView();
    cam2.UpdateVectors();
    EXPECT_TRUE(AllFinite(cam2.view)) << c.target.x << "," << c.target.y << "," << c.target.z;
    EXPECT_TRUE(AllFinite(cam2.viewProjection));
    ExpectVecNear(cam2.forward, glm::normalize(c.target - cam2.position));
    EXPECT_NEAR(glm::length(cam2.rotation), 1.0f, 1e-5f);
  }
}

TEST(Camera, UpdateVectorsBeforeAnyViewKeepsTheBasis) {
  Camera cam; // view is all zero until UpdateView
  cam.UpdateVectors();
  EXPECT_EQ(cam.right, glm::vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(cam.forward, glm::vec3(0.0f, 0.0f, -1.0f));
  // With the default basis kept, one unit forward goes along -Z, from z = 10 to 9.
  cam.MoveLocal({0.0f, 1.0f});
  ExpectVecNear(cam.position, {0.0f, 1.0f, 9.0f});
}

} // namespace
