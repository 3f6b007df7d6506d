/*
 * Reads back the line list that debug drawing collects, two vertices per line, and checks shapes,
 * colours and order without a graphics context. The list is shared static state, so each test
 * clears it before drawing and leaves it empty at the end. The Bullet drawer is tested through the
 * same list, since it forwards its lines there.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "bullet_debug_drawer.h"
#include "debug_draw.h"
#include "log_capture.h"

namespace {

const glm::vec4 kRed(1, 0, 0, 1);

TEST(RenderDebugDraw, BoxHasTwelveEdgesInOrder) {
  DebugDraw::Clear();
  // The second argument is the full size, so a size of 2 puts the corners at -1 and +1.
  DebugDraw::Box(glm::vec3(0), glm::vec3(2), kRed);
  const auto& v = DebugDraw::Vertices();
  ASSERT_EQ(v.size(), 24u);
  for (const DebugVertex& d : v) {
    for (int a = 0; a < 3; ++a)
      EXPECT_EQ(std::abs(d.position[a]), 1.0f);
    EXPECT_EQ(d.color, kRed);
  }
  // First four edges run along Z, then X, then Y.
  for (int e = 0; e < 12; ++e) {
    const glm::vec3 d = v[2 * e + 1].position - v[2 * e].position;
    // Edge 5, for example, is in the second group and runs along X. The difference must be +2, so
    // the direction of each line is fixed too.
    const int axis = e < 4 ? 2 : e < 8 ? 0 : 1;
    EXPECT_EQ(d[axis], 2.0f) << "edge " << e;
  }
  EXPECT_EQ(v[0].position, glm::vec3(-1, -1, -1));
  EXPECT_EQ(v[7].position, glm::vec3(1, 1, 1));
  DebugDraw::Clear();
  EXPECT_TRUE(DebugDraw::Vertices().empty());
}

// Squaring 1e-30 gives 1e-60, which a float rounds to zero, yet such a normal still has a
// direction and must give a full circle. Only a zero or NaN normal, or zero segments, draws
// nothing.
TEST(RenderDebugDraw, CirclePlaneAndZeroNormal) {
  struct Case {
    const char* label;
    glm::vec3 normal;
    unsigned segments;
    size_t vertices;
  } cases[] = {
      {"normal +Y scaled", {0, 5, 0}, 8, 16},
      {"normal -Y", {0, -1, 0}, 4, 8},
      {"tilted normal", {1, 1, 0}, 6, 12},
      {"tiny normal", {0, 1e-20f, 0}, 8, 16},
      {"tinier than a float's square", {0, 0, 1e-30f}, 8, 16},
      {"nearly +Y", {1e-5f, 1, 0}, 8, 16},
      {"zero normal draws nothing", {0, 0, 0}, 8, 0},
      {"NaN normal draws nothing", {NAN, 0, 0}, 8, 0},
      {"no segments", {0, 1, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DebugDraw::Clear();
    const glm::vec3 center(1, 2, 3);
    DebugDraw::Circle(center, 2.0f, c.normal, kRed, c.segments);
    const auto& v = DebugDraw::Vertices();
    ASSERT_EQ(v.size(), c.vertices);
    // In double: a tiny normal's squared length fits there.
    const glm::vec3 n = c.vertices ? glm::vec3(glm::normalize(glm::dvec3(c.normal))) : glm::vec3(0);
    for (size_t i = 0; i < v.size(); ++i) {
      const glm::vec3 r = v[i].position - center;
      EXPECT_NEAR(glm::length(r), 2.0f, 1e-5f);
      EXPECT_NEAR(glm::dot(r, n), 0.0f, 1e-5f); // in the plane of the normal
    }
    // A closed polygon: each line starts where the previous ended, the last ends at the first.
    for (size_t i = 2; i < v.size(); i += 2)
      EXPECT_EQ(v[i].position, v[i - 1].position);
    // The closing point is compared with a tolerance, unlike the shared points above, which must
    // match exactly.
    if (!v.empty()) {
      EXPECT_NEAR(glm::distance(v.back().position, v.front().position), 0.0f, 1e-5f);
    }
  }
  DebugDraw::Clear();
}

TEST(RenderDebugDraw, CrossRayAndRenderBeforeInit) {
  DebugDraw::Clear();
  DebugDraw::Cross(glm::vec3(0), 1.0f, kRed);
  // The second vector is an offset from the origin of the ray, not its end: (1, 0, 0) + (0, 2, 0)
  // ends at (1, 2, 0).
  DebugDraw::Ray(glm::vec3(1, 0, 0), glm::vec3(0, 2, 0), kRed);
  const auto& v = DebugDraw::Vertices();
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[0].position, glm::vec3(0, 0, 1));
  EXPECT_EQ(v[1].position, glm::vec3(0, 0, -1));
  EXPECT_EQ(v[2].position, glm::vec3(0, 1, 0));
  EXPECT_EQ(v[4].position, glm::vec3(1, 0, 0));
  EXPECT_EQ(v[7].position, glm::vec3(1, 2, 0));

  testsupport::LogCapture log;
  // Must hold before Render is called, since this test has no GL context to draw with.
  ASSERT_FALSE(DebugDraw::IsInited());
  DebugDraw::Render(glm::mat4(1)); // no GL call, lines discarded
  EXPECT_TRUE(log.Contains("Attempting to render DebugDraw, but it has not been inited"));
  EXPECT_TRUE(DebugDraw::Vertices().empty());
}

TEST(RenderDebugDraw, BulletDrawerForwards) {
  DebugDraw::Clear();
  BulletDebugDrawer drawer;
  drawer.setDebugMode(0x8001);
  EXPECT_EQ(drawer.getDebugMode(), 0x8001);
  drawer.drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 1, 0));
  // The contact is drawn one unit along its normal, from (1, 1, 1) to (1, 2, 1); the distance of
  // 0.5 does not shorten it.
  drawer.drawContactPoint(btVector3(1, 1, 1), btVector3(0, 1, 0), 0.5f, 3, btVector3(0, 0, 1));
  const auto& v = DebugDraw::Vertices();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[1].position, glm::vec3(1, 0, 0));
  // Bullet colours have three components, and the drawer adds an alpha of 1.
  EXPECT_EQ(v[1].color, glm::vec4(0, 1, 0, 1));
  EXPECT_EQ(v[3].position, glm::vec3(1, 2, 1));
  testsupport::LogCapture log;
  // Braces in Bullet's text must come through unchanged and not be treated as format fields.
  drawer.reportErrorWarning("bad {} thing");
  EXPECT_TRUE(log.Contains("Bullet: bad {} thing"));
  DebugDraw::Clear();
}

} // namespace
