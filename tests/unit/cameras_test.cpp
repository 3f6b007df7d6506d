/*
 * Drives the game's cameras frame by frame with a fixed step and checks where they settle, where
 * their limits lie and how they react to input. The first tests call the smoothing, chase, orbit,
 * free and noise code directly with their own objects. The CameraModes tests go through the
 * per-frame dispatch instead, which works on the globals game, gEngine, cameraRig and freelookCam,
 * so their fixture sets these up before each test. The last test steps through the modes with the
 * camera key.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "camera.h"
#include "cameras.h"
#include "car_rendering.h"
#include "engine.h"
#include "game_object.h"
#include "game_state.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

bool Finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

glm::mat4 CarAt(const glm::vec3& position, float yawRadians) {
  // The rotation is applied first and the translation second, so the car turns about its own
  // origin and not about the world's.
  return glm::rotate(glm::translate(glm::mat4(1.0f), position), yawRadians, glm::vec3(0, 1, 0));
}

Camera MakeCamera(const glm::vec3& position) {
  Camera c;
  c.position = position;
  c.aspect = 1.5f;
  c.fov = 56.0f;
  // The projection is built from fov and aspect before UpdateView, which combines it with the
  // view.
  c.UpdateProjection();
  c.UpdateView();
  return c;
}

TEST(DampedApproach, ConvergesWithoutOvershootAndHoldsAtZeroDt) {
  float v = 0.0f;
  float x = 10.0f;
  // A step of zero time has to return the value exactly and leave the velocity v alone, so a
  // stopped frame does not disturb the motion.
  EXPECT_EQ(DampedApproach(x, 0.0f, v, 0.1f, 0.0f, INFINITY), x);
  EXPECT_EQ(v, 0.0f);
  for (int i = 0; i < 120; ++i) {
    // v carries the velocity from one call to the next. The two checks below demand a steady
    // approach: never back up, never past the target 0. The 120 frames are 2 s, twenty times the
    // smoothing time of 0.1.
    const float next = DampedApproach(x, 0.0f, v, 0.1f, kFrame, INFINITY);
    ASSERT_LE(next, x);
    ASSERT_GE(next, 0.0f);
    x = next;
  }
  EXPECT_NEAR(x, 0.0f, 1e-3f);
  // A zero smoothing time is taken as a tiny one, not a division by zero.
  v = 0.0f;
  EXPECT_TRUE(std::isfinite(DampedApproach(1.0f, 2.0f, v, 0.0f, kFrame, INFINITY)));
}

TEST(ChaseCamera, ConvergesBehindTheCarFromAnySide) {
  for (float yaw : {0.0f, 1.5707964f, 3.0f}) {
    SCOPED_TRACE(yaw);
    const glm::mat4 M = CarAt(glm::vec3(10.0f, 2.0f, -4.0f), yaw);
    Camera camera = MakeCamera(glm::vec3(25.0f, 8.0f, 15.0f));
    // Ten seconds of frames let the camera settle from a start that lies on a different side of
    // the car for each yaw.
    for (int i = 0; i < 600; ++i) UpdateChaseCamera(camera, M, chaseCamera, kFrame);
    // The inverse car matrix brings the camera into the car's frame, so the same limits hold for
    // every yaw.
    const glm::vec3 local(glm::inverse(M) * glm::vec4(camera.position, 1.0f));
    EXPECT_LT(local.z, -3.5f); // behind: the car looks along +Z
    EXPECT_NEAR(local.x, 0.0f, 0.05f);
    EXPECT_NEAR(camera.position.y, 2.0f + chaseCamera.upTarget, 0.3f);
    EXPECT_NEAR(glm::length(glm::vec2(local.x, local.z)), chaseCamera.distanceTarget, 1.0f);
    // Looking at the car.
    const glm::vec3 toCar = glm::normalize(glm::vec3(M[3]) - camera.position);
    EXPECT_GT(glm::dot(camera.forward, toCar), 0.999f);
  }
}

TEST(ChaseCamera, HelicopterKeepsItsSideWhereTheChaseSwingsBehind) {
  const glm::mat4 M = CarAt(glm::vec3(5.0f, 0.0f, 5.0f), 0.7f);
  // The start is 20 units along the car's local x and level with it in z, so the side angle begins
  // at atan2(20, 0), a quarter turn.
  const glm::vec3 start(M * glm::vec4(20.0f, 30.0f, 0.0f, 1.0f)); // on the car's left
  auto sideAngle = [&](const Camera& c) {
    const glm::vec3 local(glm::inverse(M) * glm::vec4(c.position, 1.0f));
    return std::atan2(local.x, local.z);
  };
  Camera heli = MakeCamera(start), chase = MakeCamera(start);
  for (int i = 0; i < 300; ++i) {
    UpdateChaseCamera(heli, M, helicopterCamera, kFrame);
    UpdateChaseCamera(chase, M, chaseCamera, kFrame);
  }
  EXPECT_NEAR(sideAngle(heli), 1.5707964f, 1e-3f);
  // Directly behind, the angle can come out near +pi or near -pi; the absolute value makes both
  // count as the same place.
  EXPECT_NEAR(std::abs(sideAngle(chase)), 3.1415927f, 0.05f);
}

TEST(ChaseCamera, DegeneratePosesGiveNoNaN) {
  struct Case {
    const char* name;
    glm::vec3 camera;
    ChaseCameraParams params;
  };
  // The special cases change copies, so the shared chaseCamera settings stay as they are for the
  // other tests.
  ChaseCameraParams zeroDistance = chaseCamera;
  zeroDistance.distanceTarget = 0.0f;
  zeroDistance.upTarget = 0.0f;
  ChaseCameraParams fast = chaseCamera;
  fast.distanceRate = 1e6f;
  fast.upRate = 1e6f; // upRate * dt far above 1
  fast.sidewaysRate = -5.0f;
  const Case cases[] = {
      {"at the car origin", glm::vec3(0.0f), chaseCamera},
      {"straight above", glm::vec3(0.0f, 10.0f, 0.0f), chaseCamera},
      {"zero chase distance", glm::vec3(0.0f, 0.0f, -5.0f), zeroDistance},
      {"rates far past one frame", glm::vec3(3.0f, 1.0f, -5.0f), fast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera = MakeCamera(c.camera);
    for (int i = 0; i < 120; ++i) UpdateChaseCamera(camera, glm::mat4(1.0f), c.params, kFrame);
    EXPECT_TRUE(Finite(camera.position));
    EXPECT_TRUE(Finite(camera.forward));
    EXPECT_TRUE(std::isfinite(camera.view[0][0]) && std::isfinite(camera.view[3][2]));
  }
  // A height factor past 1 is taken as 1: the camera lands on its height, no overshoot.
  Camera camera0 = MakeCamera(glm::vec3(3.0f, 1.0f, -5.0f));
  // upRate * dt is 1e6 / 60, about 16667. Used as it is, it would throw the camera far past the
  // height of 2 instead of landing on it in one step.
  UpdateChaseCamera(camera0, glm::mat4(1.0f), fast, kFrame);
  EXPECT_NEAR(camera0.position.y, 2.0f, 1e-4f);
  // A car frame that cannot be inverted leaves the camera alone.
  Camera camera = MakeCamera(glm::vec3(1.0f, 2.0f, 3.0f));
  // The all-zero matrix has determinant 0, so there is no car frame to work in.
  UpdateChaseCamera(camera, glm::mat4(0.0f), chaseCamera, kFrame);
  EXPECT_EQ(camera.position, glm::vec3(1.0f, 2.0f, 3.0f));
}

TEST(CameraFov, KeysStopAtTheirLimits) {
  Camera camera = MakeCamera(glm::vec3(0.0f));
  // At half a degree a call, 500 calls cover 250 degrees, more than the whole range from 2 to 120,
  // so both loops are sure to reach their limit.
  for (int i = 0; i < 500; ++i) ApplyFovKeys(camera, true, false);
  EXPECT_EQ(camera.fov, 2.0f);
  for (int i = 0; i < 500; ++i) ApplyFovKeys(camera, false, true);
  EXPECT_EQ(camera.fov, 120.0f);
  ApplyFovKeys(camera, true, false);
  EXPECT_EQ(camera.fov, 119.5f); // half a degree a frame
}

TEST(OrbitCamera, StartsAtTheMinimumZoomAndEasesIn) {
  OrbitCamera orbit(nullptr);
  // The distance is the cube of zoom, so the smallest distance of 2.5 is stored as its cube root,
  // about 1.357.
  EXPECT_NEAR(orbit.zoom, std::cbrt(2.5f), 1e-5f);
  Camera camera = MakeCamera(glm::vec3(0.0f, 0.0f, 10.0f));
  for (int i = 0; i < 120; ++i) orbit.Update(camera, glm::vec3(0.0f), kFrame);
  EXPECT_NEAR(orbit.distance, 2.5f, 1e-3f);
  EXPECT_NEAR(glm::length(camera.position), 2.5f, 1e-3f);
  // Pitch stops short of the poles, so the look-at stays defined.
  orbit.HandleInput(0.0f, glm::vec2(0.0f, 1e5f));
  orbit.Update(camera, glm::vec3(0.0f), kFrame);
  // The limit is about 0.003 radians below a quarter turn. At the pole itself the view direction
  // would be parallel to the up vector.
  EXPECT_LE(std::abs(orbit.pitch), 1.5676548f);
  EXPECT_TRUE(Finite(camera.position) && Finite(camera.forward));
}

TEST(FreeCamera, ZoomScalesTheSpeedByNotches) {
  FreeCameraController free(nullptr, nullptr);
  free.Zoom(0.0);
  EXPECT_EQ(free.speed, 2.7f); // unchanged, not exp(1)
  free.Zoom(1.0);
  const float one = free.speed;
  free.Zoom(1.0);
  // One notch multiplies the speed by exp(0.1), about 1.105, so notches feel equally strong at any
  // speed.
  EXPECT_NEAR(free.speed / one, std::exp(0.1f), 1e-4f);
  free.Update(0.0f, 0.0f, kFrame);
  // The pitch is overwritten from outside with more than a full turn; the next Update has to bring
  // it back into range even without input.
  free.pitch = 10.0f;
  free.Update(0.0f, 0.0f, kFrame);
  EXPECT_LT(free.pitch, 1.5707964f); // short of vertical
}

TEST(NoiseGenerator, ReferenceValuesAndAnySignOfInput) {
  NoiseGenerator noise;
  EXPECT_EQ(noise.permutation[0], 151);
  EXPECT_EQ(noise.permutation[255], 180);
  EXPECT_NEAR(noise.Noise(3.14f, 42.0f, 7.0f), 0.136920f, 1e-4f);
  EXPECT_EQ(noise.Noise(1.0f, 2.0f, 3.0f), 0.0f); // zero on the lattice
  // Large and negative values test the step from a coordinate to an index in the permutation
  // table, which has to stay in range for each of them.
  for (float x : {-1e7f, -300.5f, -0.25f, 0.0f, 255.9f, 1e9f}) {
    SCOPED_TRACE(x);
    const float n = noise.Octave1D(x, 6, 0.3321f);
    EXPECT_TRUE(std::isfinite(n));
    EXPECT_LE(std::abs(n), 1.1f);
  }
  // Persistence 0: only the first octave counts; the weights never sum to 0 with it.
  EXPECT_FLOAT_EQ(noise.Octave1D(0.3f, 6, 0.0f), noise.Noise(0.3f, 0.12345f, 0.34567f));
  // With no octaves there are no weights to divide by, so the result is 0 and not NaN.
  EXPECT_EQ(noise.Octave1D(0.3f, 0, 0.5f), 0.0f);
}

// The mode dispatch with the game's camera and a car body object.
class CameraModes : public ::testing::Test {
protected:
  GameObject body;

  void SetUp() override {
    body.transform.position = glm::vec3(0.0f, 1.0f, 0.0f);
    // The cameras read the matrix, so it has to be rebuilt after the position changes.
    body.transform.UpdateMatrix();
    // The global points at this fixture's own object, so it has to be set again for each test.
    carRendering.body = &body;
    gEngine.camera = MakeCamera(glm::vec3(0.0f, 3.0f, -6.0f));
    InitCameras(gEngine);
    // These globals outlive a test, so flags left by an earlier one are cleared here.
    game.intro = false;
    game.showGUI = false;
    game.cursorOverride = false;
    cameraRig.holdsCursor = false;
    // A fresh state also forgets a drag that an earlier test left unfinished.
    freelookCam = FreelookCameraState{};
  }
};

TEST_F(CameraModes, RightButtonReleaseClearsTheOverrideInEveryMode) {
  struct Case {
    uint8_t mode;
    bool gui;
    bool switchMidDrag; // to Chase while the button is held
  };
  const Case cases[] = {
      {Freelook, false, false}, {Freelook, true, false}, {Orbit, true, false},
      {Freelook, false, true},  {Orbit, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << " gui " << c.gui << " switch " << c.switchMidDrag);
    // GoogleTest calls SetUp once per test, so each case calls it again to start without the
    // previous case's state.
    SetUp();
    game.cameraMode = c.mode;
    game.showGUI = c.gui;
    CameraFrameInput press;
    press.dt = kFrame;
    press.rightPressed = press.rightDown = true;
    UpdateCamerasWith(press);
    EXPECT_TRUE(game.cursorOverride);
    // The mode and the GUI flag change between press and release, so the release arrives in a mode
    // that did not start the drag. It still has to give the cursor back.
    if (c.switchMidDrag) game.cameraMode = Chase;
    if (c.switchMidDrag) game.showGUI = false;
    CameraFrameInput release;
    release.dt = kFrame;
    release.rightReleased = true;
    UpdateCamerasWith(release);
    EXPECT_FALSE(game.cursorOverride);
    EXPECT_TRUE(freelookCam.mouseLookOff);
  }
}

TEST_F(CameraModes, OrbitWithoutTheGuiLeavesTheCursorAlone) {
  game.cameraMode = Orbit;
  CameraFrameInput drag;
  drag.dt = kFrame;
  drag.rightPressed = drag.rightDown = true;
  drag.cursorDelta = glm::vec2(40.0f, 0.0f);
  const float yawBefore = cameraRig.orbit.yaw;
  UpdateCamerasWith(drag);
  EXPECT_FALSE(game.cursorOverride);
  // The drag has to turn the orbit, which shows that the input was used and not just dropped.
  EXPECT_NE(cameraRig.orbit.yaw, yawBefore);
}

TEST_F(CameraModes, FreelookPitchStaysShortOfVertical) {
  game.cameraMode = Freelook;
  CameraFrameInput look;
  look.dt = kFrame;
  look.rightPressed = look.rightDown = true;
  UpdateCamerasWith(look);
  // rightPressed marks only the frame in which the button goes down; for the rest of the drag
  // rightDown alone stays set.
  look.rightPressed = false;
  look.cursorDelta = glm::vec2(0.0f, 5000.0f);
  for (int i = 0; i < 300; ++i) UpdateCamerasWith(look);
  // The controller and the freelook state each hold a pitch, and both have to stay within the
  // limit.
  EXPECT_LT(std::abs(cameraRig.freeCam.pitch), 1.5707964f);
  EXPECT_LT(std::abs(freelookCam.angles.y), 1.5707964f);
  EXPECT_TRUE(Finite(gEngine.camera.forward));
}

// The frame loop's clamped step drives the cameras, not the engine's raw frame
// time: a long first frame after loading must not make them jump.
TEST_F(CameraModes, TheFrameStepGivenIsTheOneTheCamerasUse) {
  for (uint8_t mode : {uint8_t(Chase), uint8_t(Orbit)}) {
    SCOPED_TRACE(int(mode));
    SetUp();
    game.cameraMode = mode;
    gEngine.deltaTime = 8.0f; // the load's long frame
    // The copies are taken before the update, so the direct calls below start from the same state
    // as the dispatch. Had the dispatch used the 8 s step, the positions would differ.
    Camera expected = gEngine.camera;
    OrbitCamera orbit = cameraRig.orbit;
    UpdateCameras(kFrame);
    if (mode == Chase)
      UpdateChaseCamera(expected, body.transform.matrix, chaseCamera, kFrame);
    else
      orbit.Update(expected, body.transform.matrix * glm::vec4(game.orbitCameraLookAtOffset, 1.0f), kFrame);
    EXPECT_NEAR(glm::distance(gEngine.camera.position, expected.position), 0.0f, 1e-5f);
  }
  // The engine object is global, so the long step is taken back for the tests that follow.
  gEngine.deltaTime = 0.0f;
}

TEST_F(CameraModes, IntroOwnsTheFovAndOnboardSitsInTheCar) {
  game.intro = true;
  gEngine.camera.fov = 90.0f;
  CameraFrameInput in;
  in.dt = kFrame;
  in.zoomIn = true;
  UpdateCamerasWith(in);
  // The zoom key is held, yet the intro's own field of view stands. The next update runs with the
  // same input outside the intro and is 0.5 degrees lower.
  EXPECT_EQ(gEngine.camera.fov, game.introCameraFoV); // the zoom keys wait for the drive
  EXPECT_NEAR(gEngine.camera.position.x, game.introCameraPosition.x, 1e-4f);

  game.intro = false;
  game.cameraMode = Onboard;
  UpdateCamerasWith(in);
  EXPECT_EQ(gEngine.camera.fov, game.introCameraFoV - 0.5f);
  // The car stands at (0, 1, 0) without rotation, so this is an offset of (0.4, 0.7, 0.1) in the
  // car's frame.
  EXPECT_NEAR(glm::distance(gEngine.camera.position, glm::vec3(0.4f, 1.7f, 0.1f)), 0.0f, 1e-4f);
  EXPECT_NEAR(gEngine.camera.forward.z, 1.0f, 1e-4f);

  // A mode past the last places nothing.
  game.cameraMode = 7;
  const glm::vec3 before = gEngine.camera.position;
  UpdateCamerasWith(CameraFrameInput{});
  EXPECT_EQ(gEngine.camera.position, before);
}

} // namespace

#include "log_capture.h"

namespace {

TEST(CameraCycle, TheCameraKeyVisitsEveryModeAndReturnsToTheFirst) {
  testsupport::LogCapture log;
  game.cameraMode = Chase;
  // Emptied so that the last entry is sure to come from the key press just made.
  game.messages.entries.clear();
  const char* names[] = {"Helicopter", "Onboard", "Orbit", "Freelook", "Chase"};
  for (int i = 0; i < 5; ++i) {
    CycleCameraMode();
    // Chase is mode 0 and there are five modes, so the fifth press wraps from 4 back to 0.
    EXPECT_EQ(game.cameraMode, (i + 1) % 5);
    EXPECT_EQ(game.messages.entries.back().text, std::string("Camera: ") + names[i]);
  }
  EXPECT_TRUE(log.Contains("Switched cam mode: 4"));
  EXPECT_TRUE(log.Contains("Switched cam mode: 0"));
  // A number outside the modes gets a placeholder name instead of a read past the end of the list.
  EXPECT_STREQ(CameraModeName(9), "???");
}

} // namespace
