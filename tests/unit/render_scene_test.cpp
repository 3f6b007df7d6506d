/*
 * Tests how a scene decides what to draw: frustum and fog culling, opaque and transparent passes,
 * sorting, object capacity, and the transforms and bounds behind them. PrepareFrame comes first,
 * since it copies and sorts the transparent objects; ShouldDraw then updates an object's bounds
 * and judges it. Objects live in an array that never moves, so pointers to them stay good and
 * their addresses identify them. Replaced global allocation operators count allocations, to show
 * that sorting makes none.
 */
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "asset_manager.h"
#include "camera.h"
#include "frustum.h"
#include "log_capture.h"
#include "scene.h"
#include "subprocess.h"

// Allocations are counted while `gCountAllocations` is set (replaces the global
// operator new; a sanitizer's runtime has its own, so not there).
static std::atomic<bool> gCountAllocations{false};
// Atomic because operator new can be entered from any thread, not only the one running the test.
static std::atomic<int> gAllocations{0};
#if !KESTRAVEL_SANITIZED
// GCC sees these operators inlined as new paired with free, which they are by design.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// A size of 0 becomes 1, since malloc(0) may return null and this form has to return a pointer or
// throw. The body must not allocate through new itself, or it would call itself without end.
void* operator new(std::size_t size) {
  if (gCountAllocations) ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Counted as well, because library algorithms may request scratch memory through the non-throwing
// form, and a sort doing so would otherwise go unnoticed.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (gCountAllocations) ++gAllocations;
  return std::malloc(size ? size : 1);
}
// Memory from the operators above comes from malloc, so each form of delete has to give it back
// with free.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
#endif

namespace {

struct BoxCase {
  const char* label;
  glm::vec3 min, max;
  bool visible;
};

// The trace adds the label to a failure, which would otherwise show only two booleans.
void CheckBoxes(const Frustum& f, const std::vector<BoxCase>& cases) {
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(f.IsBoxVisible(c.min, c.max), c.visible);
  }
}

TEST(RenderFrustum, PerspectiveBoxes) {
  // Eye at the origin looking down -Z, 90 degrees, square, near 0.1, far 100:
  // at depth d the frustum spans |x|, |y| <= d.
  const glm::mat4 vp = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f) *
                       glm::lookAt(glm::vec3(0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
  // Both the planes and the eight corners come from this one matrix. The corners catch boxes that
  // no single plane rejects, such as the two far away on one axis.
  Frustum f(vp);
  CheckBoxes(f, {
                    {"inside", {-1, -1, -11}, {1, 1, -9}, true},
                    {"outside left", {-60, -1, -11}, {-50, 1, -9}, false},
                    {"outside right", {50, -1, -11}, {60, 1, -9}, false},
                    {"outside bottom", {-1, -60, -11}, {1, -50, -9}, false},
                    {"outside top", {-1, 50, -11}, {1, 60, -9}, false},
                    {"before the near plane", {-0.01f, -0.01f, -0.05f}, {0.01f, 0.01f, -0.02f}, false},
                    {"past the far plane", {-1, -1, -200}, {1, 1, -150}, false},
                    {"behind the eye", {-1, -1, 5}, {1, 1, 6}, false},
                    {"containing the frustum", {-1000, -1000, -1000}, {1000, 1000, 1000}, true},
                    {"straddling the near plane", {-1, -1, -1}, {1, 1, 1}, true},
                    // Every plane has a corner inside, but the frustum ends at x = 100.
                    {"far away on one axis", {150, -1000, -1000}, {151, 1000, 1000}, false},
                    {"far away below on one axis", {-1000, -1000, -1000}, {1000, -150, 1000}, false},
                });
  // Corners of the far plane at (+-100, +-100, -100).
  float maxX = -1e9f;
  for (const glm::vec3& c : f.corners)
    maxX = std::max(maxX, c.x);
  // At 90 degrees the half width equals the depth, so the far plane at 100 reaches x = 100.
  EXPECT_NEAR(maxX, 100.0f, 1e-2f);
}

TEST(RenderFrustum, TouchingPlanesIsKept) {
  // An orthographic unit cube gives exact planes x, y, z = +-1.
  Frustum f(glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f));
  // A box whose face lies on a plane counts as visible: max x = -1 passes, while -1.001 is culled.
  // With this projection the far plane is at z = -1.
  CheckBoxes(f, {
                    {"touching left", {-2, -0.5f, -0.5f}, {-1, 0.5f, 0.5f}, true},
                    {"touching top", {-0.5f, 1, -0.5f}, {0.5f, 2, 0.5f}, true},
                    {"just off left", {-2, -0.5f, -0.5f}, {-1.001f, 0.5f, 0.5f}, false},
                    {"touching far", {-0.5f, -0.5f, -3}, {0.5f, 0.5f, -1}, true},
                });
}

class RenderSceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Init has to come first, since adding assets to a store that is not initialised gives null.
    assets.Init();
    shader = assets.AddShader(CreateFallbackShader(), "/res/test.glsl");
    // Every vertex is 1 from the origin, so the bounds are a cube from -1 to +1. The expected
    // boxes below are that cube moved to the object's position.
    mesh = assets.AddMesh({Vertex{{1, 0, 0}}, Vertex{{0, 1, 0}}, Vertex{{0, 0, 1}}}, {0, 1, 2}, "tri", 0);
    opaque = assets.CreateMaterial("opaque", shader);
    alpha = assets.CreateMaterial("alpha", shader);
    alpha->blendMode = BLEND_ALPHA;
    camera.position = {0, 0, 0};
    camera.aspect = 1.0f;
    // The aspect ratio takes effect through the projection, so it is rebuilt after the change.
    camera.UpdateProjection();
  }
  // The returned pointer stays good while further objects are added, since the scene does not
  // reallocate.
  GameObject* Add(const char* name, Material* m, glm::vec3 pos) {
    GameObject* o = scene.CreateObject(name, mesh, m);
    o->transform.position = pos;
    return o;
  }
  // The scene keeps pointers to the store and the camera, so they are declared before it: members
  // are built in this order and destroyed in reverse.
  AssetManager assets;
  Camera camera;
  Scene scene{&assets, &camera, 16};
  Shader* shader = nullptr;
  Mesh* mesh = nullptr;
  Material* opaque = nullptr;
  Material* alpha = nullptr;
};

TEST_F(RenderSceneTest, TransparentCopiesBackToFrontStable) {
  // Distances are 5 for "near", sqrt(9 + 81) = 9.49 for both ties, 10 for "far" and 20 for
  // "behind". The opaque "solid" must not be copied at all.
  Add("near", alpha, {0, 0, -5});
  Add("solid", opaque, {0, 0, -50});
  Add("tieA", alpha, {3, 0, -9});
  Add("far", alpha, {0, 0, -10});
  Add("tieB", alpha, {0, -3, -9}); // same distance as tieA, later in the scene
  Add("behind", alpha, {0, 0, 20});
  // Copies are made without culling, which is why "behind" is in the list although the camera
  // looks the other way.
  scene.PrepareFrame();
  std::vector<std::string> order;
  for (const GameObject& o : scene.transparentObjects) {
    // The copies have no names of their own, so each is matched to its original by position. That
    // works because all positions here differ.
    for (const GameObject& s : scene.gameObjects)
      if (s.transform.position == o.transform.position) order.emplace_back(scene.GetObjectName(&s));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"behind", "far", "tieA", "tieB", "near"}));
  // Copies are not scene objects.
  EXPECT_EQ(scene.GetObjectName(&scene.transparentObjects[0]), "_NOT_IN_SCENE_");
}

TEST(RenderSceneSort, BackToFrontInPlaceKeepsTheStableOrder) {
  // Many ties: distances from a few rings; scale.x tags the scene order.
  std::vector<GameObject> objects(200);
  // The x positions cycle through 0, 2, 4, 1, 3, so 200 objects share five places and ties are
  // plentiful.
  for (size_t i = 0; i < objects.size(); ++i) {
    objects[i].transform.position = glm::vec3(float((i * 7) % 5), 0, 0);
    objects[i].transform.scale.x = float(i);
  }
  const glm::vec3 camera(0.5f, 0, 0); // -1.5 and 2.5 are not the same distance, 0 and 1 are
  // The standard stable sort on a separate copy supplies the expected order. It may allocate, so
  // it runs before counting starts.
  std::vector<GameObject> expected = objects;
  std::stable_sort(expected.begin(), expected.end(), [&](const GameObject& a, const GameObject& b) {
    return glm::distance(a.transform.position, camera) > glm::distance(b.transform.position, camera);
  });
  // Counting is switched on around the sort alone, which keeps the copies and the reference sort
  // out of the total.
  gAllocations = 0;
  gCountAllocations = true;
  SortBackToFront(objects, camera);
  gCountAllocations = false;
  // Sanitized builds do not have the counting operators, so a zero there would prove nothing.
  if (!testsupport::kSanitized) {
    EXPECT_EQ(gAllocations, 0) << "sorting allocated";
  }
  // Comparing tags instead of distances reveals objects at equal distance that changed places.
  for (size_t i = 0; i < objects.size(); ++i)
    ASSERT_EQ(objects[i].transform.scale.x, expected[i].transform.scale.x) << i;
}

TEST_F(RenderSceneTest, DrawFilterRenderFlagCullingAndPasses) {
  GameObject* hidden = Add("hidden", opaque, {0, 0, -10});
  // An object with rendering off is rejected before its bounds are computed, so they stay at zero
  // below.
  hidden->render = false;
  GameObject* seen = Add("seen", opaque, {0, 0, -10});
  GameObject* outside = Add("outside", opaque, {0, 0, 50});
  GameObject* glass = Add("glass", alpha, {0, 0, 30}); // behind the camera
  GameObject* empty = scene.CreateEmptyObject("marker");
  scene.PrepareFrame();

  EXPECT_FALSE(scene.ShouldDraw(*hidden, true));
  EXPECT_EQ(hidden->boundsMax, glm::vec3(0)); // not updated
  EXPECT_TRUE(scene.ShouldDraw(*seen, true));
  // The unit cube moved to z = -10 ends at z = -9.
  EXPECT_EQ(seen->boundsMax, glm::vec3(1, 1, -9));
  EXPECT_FALSE(scene.ShouldDraw(*outside, true));
  // The opaque pass skips transparent objects but still updates their bounds.
  EXPECT_FALSE(scene.ShouldDraw(*glass, true));
  // The bounds start at 30 - 1 = 29, so they were updated even though this pass rejects the
  // object.
  EXPECT_EQ(glass->boundsMin, glm::vec3(-1, -1, 29));
  ASSERT_EQ(scene.transparentObjects.size(), 1u);
  // The flag selects the pass: true for opaque objects, false for the transparent copies. This
  // copy belongs to the pass but lies behind the camera, so the frustum rejects it.
  EXPECT_FALSE(scene.ShouldDraw(scene.transparentObjects[0], false)); // copied, sorted, culled
  EXPECT_FALSE(scene.ShouldDraw(*empty, true));                       // mesh 0 is never valid
  EXPECT_EQ(empty->mesh, assets.GetDefaultMesh());
  EXPECT_EQ(empty->material, assets.GetDefaultMaterial());
}

// Fog full at 100 m: what lies wholly past it is left out, for the shaders
// listed as fogging fully, with the distance fog on.
TEST_F(RenderSceneTest, ObjectsWhollyPastTheFullFogAreNotDrawn) {
  ASSERT_FALSE(shader->usesFallback);
  Shader other;
  Material* unlisted = assets.CreateMaterial("unlisted", &other);
  const glm::quat turned = glm::angleAxis(0.5f, glm::normalize(glm::vec3(1, 1, 0)));
  struct Case {
    const char* name;
    glm::vec3 position;
    bool rotated;
    bool listed;
    glm::vec4 fog;
    bool drawn;
  };
  // The cases change the first two values: the distance of full fog, where 0 means no range, and
  // the second, where 0 turns the distance fog off.
  const glm::vec4 fog(100.0f, 1.4f, -20.0f, 0.0f);
  // Bounds reach 1 from the centre, so z = -102 comes no nearer than 101, while -100.5 comes to
  // 99.5. The object at (60, 0, -90) has its nearest corner at (59, 0, -89) in x and z, about 107
  // away, though each coordinate alone is under 100. For the rotated ones, 102 - 3 = 99 is inside
  // and 104 - 3 = 101 is past.
  const Case cases[] = {
      {"inside the fog", {0, 0, -50}, false, true, fog, true},
      {"bounds reach inside", {0, 0, -100.5f}, false, true, fog, true},
      {"wholly past", {0, 0, -102}, false, true, fog, false},
      {"past, to the side", {60, 0, -90}, false, true, fog, false},
      {"shader not listed", {0, 0, -102}, false, false, fog, true},
      {"distance fog off", {0, 0, -102}, false, true, {100, 0, -20, 0}, true},
      {"no fog range", {0, 0, -102}, false, true, {0, 1.4f, -20, 0}, true},
      // Rotated: a sphere of radius 3 (the cube's corner, under the matrix's stretch).
      {"rotated, sphere reaches inside", {0, 0, -102}, true, true, fog, true},
      {"rotated, wholly past", {0, 0, -104}, true, true, fog, false},
  };
  // Only materials using a listed shader may be left out because of fog; with others an object
  // past the full fog is still drawn.
  scene.fullFogShaders = {shader};
  for (const Case& c : cases) {
    GameObject* o = Add(c.name, c.listed ? opaque : unlisted, c.position);
    if (c.rotated) o->transform.rotation = turned;
    scene.sceneUniforms.fogParams = c.fog;
    scene.PrepareFrame();
    EXPECT_EQ(scene.ShouldDraw(*o, true), c.drawn) << c.name;
    // Shows that the frustum would keep the object, so a refusal above can only come from the fog.
    EXPECT_TRUE(scene.frustum.IsBoxVisible(o->boundsMin, o->boundsMax)) << c.name << ": in view";
    // Objects cannot be drawn after this but keep their slots: nine cases and the prop below use
    // 10 of the scene's 16.
    o->render = false;
  }
  // A body the physics moves is judged where its matrix puts it.
  GameObject* prop = Add("prop", opaque, {0, 0, -50});
  prop->transform.physicsDriven = true;
  // The position still says z = -50, inside the fog, while the matrix says -150. A refusal proves
  // the matrix is what counts.
  prop->transform.matrix = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -150));
  scene.sceneUniforms.fogParams = fog;
  EXPECT_FALSE(scene.ShouldDraw(*prop, true));
  prop->transform.matrix = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -50));
  EXPECT_TRUE(scene.ShouldDraw(*prop, true));
}

TEST_F(RenderSceneTest, CapacityDummyAndNames) {
  // Room for two objects, which `a` and its clone fill.
  Scene small(&assets, &camera, 2);
  GameObject* a = small.CreateObject("a", mesh, opaque);
  a->transform.position = {1, 2, 3};
  a->render = false;
  // A clone takes over the name, the transform and the render flag, even when that flag is off.
  GameObject* b = small.CloneObject(a);
  EXPECT_EQ(small.GetObjectName(b), "a");
  EXPECT_EQ(b->transform.position, glm::vec3(1, 2, 3));
  EXPECT_FALSE(b->render);
  testsupport::LogCapture log;
  GameObject* c = small.CreateObject("c", mesh, opaque);
  // A full scene returns its own dummy object instead of null, so the caller still has something
  // to write to. It has no entry in the object or name lists.
  EXPECT_EQ(c, &small.dummy);
  EXPECT_EQ(small.GetObjectName(c), "_DUMMY_");
  EXPECT_TRUE(log.Contains("Cannot create more objects. Increase gameObjects capacity. Returning dummy."));
  EXPECT_EQ(small.gameObjects.size(), 2u);
  EXPECT_EQ(small.objectNames.size(), 2u);
  EXPECT_EQ(small.gameObjects.data(), a); // never reallocated

  // Cloning something that is not in the scene gives the dummy with an error.
  log.Clear();
  GameObject stranger;
  EXPECT_EQ(scene.CloneObject(&stranger), &scene.dummy);
  // Membership goes by address in the scene's own array, so an object of another scene is as
  // foreign as a local one.
  EXPECT_EQ(scene.CloneObject(a), &scene.dummy); // another scene's object
  EXPECT_EQ(log.Messages(spdlog::level::err).size(), 2u);
  EXPECT_EQ(scene.GetObjectName(&stranger), "_NOT_IN_SCENE_");
}

TEST_F(RenderSceneTest, CapacityIsClamped) {
  struct Case {
    // Wide and signed, so that -1 and 1 << 40 arrive as they are instead of wrapping to some other
    // number.
    long long asked;
    size_t got;
    bool logged;
  } cases[] = {
      {0, 0, false}, {-1, 0, true}, {1LL << 40, size_t(Scene::kMaxObjectCapacity), true}, {5, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    testsupport::LogCapture log;
    Scene s(&assets, &camera, c.asked);
    // Negative requests become 0 and huge ones the maximum, each with one error. A request for 0
    // is legitimate and stays silent.
    EXPECT_EQ(s.Capacity(), c.got);
    EXPECT_EQ(log.Messages(spdlog::level::err).size(), c.logged ? 1u : 0u);
    if (c.got == 0) {
      // With no capacity the very first object is already the dummy.
      EXPECT_EQ(s.CreateEmptyObject("x"), &s.dummy);
    }
  }
  // An unsigned -1 from a caller is huge, not negative.
  Scene s(&assets, &camera, static_cast<unsigned>(-1));
  // The unsigned value converts to a large positive number, so it is limited to the maximum and
  // not to 0.
  EXPECT_EQ(s.Capacity(), size_t(Scene::kMaxObjectCapacity));
}

TEST(RenderTransform, MatrixFromZeroQuaternionAndEuler) {
  Transform t;
  t.position = {1, 2, 3};
  t.scale = {2, 3, 4};
  t.UpdateMatrix();
  // The untouched default rotation must turn nothing, so the result is translation times scale.
  EXPECT_EQ(t.matrix, glm::translate(glm::mat4(1), {1, 2, 3}) * glm::scale(glm::mat4(1), {2, 3, 4}));

  t.SetEulerAngles(0.3f, -1.1f, 0.7f);
  t.UpdateMatrix();
  // Read from right to left, a point is scaled, then rotated, then moved. Another order would let
  // the rotation skew the scale or swing the position.
  const glm::mat4 expected = glm::translate(glm::mat4(1), {1, 2, 3}) *
                             glm::mat4_cast(glm::quat(glm::vec3(0.3f, -1.1f, 0.7f))) *
                             glm::scale(glm::mat4(1), {2, 3, 4});
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(t.matrix[c][r], expected[c][r], 1e-5f);
  const glm::vec3 e = t.GetEulerAngles();
  // The angles come back unchanged because the middle one, -1.1, is within a quarter turn (about
  // 1.57). Beyond that, the same rotation could be reported as a different set of angles.
  EXPECT_NEAR(e.x, 0.3f, 1e-4f);
  EXPECT_NEAR(e.y, -1.1f, 1e-4f);
  EXPECT_NEAR(e.z, 0.7f, 1e-4f);

  // Physics-driven matrices are left alone; SetFromMatrix reads them back.
  t.physicsDriven = true;
  t.matrix =
      glm::translate(glm::mat4(1), {5, 6, 7}) * glm::mat4_cast(glm::angleAxis(0.5f, glm::vec3(0, 1, 0)));
  const glm::mat4 fromPhysics = t.matrix;
  t.UpdateMatrix();
  // Position and scale still hold the old values here, so rebuilding the matrix would overwrite
  // what physics had put there.
  EXPECT_EQ(t.matrix, fromPhysics);
  t.SetFromMatrix();
  EXPECT_EQ(t.position, glm::vec3(5, 6, 7));
  // The earlier scale of (2, 3, 4) is replaced, as this matrix carries none.
  EXPECT_EQ(t.scale, glm::vec3(1));
  EXPECT_NEAR(glm::angle(t.rotation), 0.5f, 1e-5f);
}

TEST(RenderTransform, NegativeScaleGivesInsideOutBounds) {
  Mesh mesh({Vertex{{1, 0, 0}}}, {}, 0);
  GameObject o;
  o.mesh = &mesh;
  o.transform.position = {10, 0, 0};
  o.transform.scale = {-2, 1, 1};
  o.UpdateBounds();
  // Each corner is scaled and moved on its own and the two are not reordered: min x is 10 + (-1 *
  // -2) = 12 and max x is 10 + (1 * -2) = 8. Code reading bounds must not assume min is below max
  // when a scale is negative.
  EXPECT_EQ(o.boundsMin, glm::vec3(12, -1, -1));
  EXPECT_EQ(o.boundsMax, glm::vec3(8, 1, 1));
}

TEST(RenderSceneUniforms, LayoutIsFixed) {
  // Three vec4 take 48 bytes and two matrices 128, which puts the camera position at 176. Its 12
  // bytes are followed directly by the time at 188, filling the last group of 16.
  EXPECT_EQ(sizeof(SceneUniforms), 192u);
  EXPECT_EQ(offsetof(SceneUniforms, inputColor2), 16u);
  EXPECT_EQ(offsetof(SceneUniforms, fogParams), 32u);
  EXPECT_EQ(offsetof(SceneUniforms, view), 48u);
  EXPECT_EQ(offsetof(SceneUniforms, projection), 112u);
  EXPECT_EQ(offsetof(SceneUniforms, cameraPosition), 176u);
  EXPECT_EQ(offsetof(SceneUniforms, time), 188u);
  SceneUniforms u;
  EXPECT_EQ(u.fogParams, glm::vec4(100000, 0, -100000, 0));
  EXPECT_EQ(u.inputColor1, glm::vec4(1));
}

} // namespace
