#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "car_controller.h" // PlotHistory

class Camera;
class Engine;

// The follow cameras' tuning: metres, degrees and rates per second.
struct ChaseCameraParams {
  float distanceTarget = 5.0f;
  float upTarget = 2.0f;
  float upAngle = 25.0f;
  float distanceRate = 10.0f;
  float upRate = 4.0f;
  float sidewaysRate = 2.0f;
  glm::vec3 lookAtOffset{0.0f};
};
extern ChaseCameraParams chaseCamera;
extern ChaseCameraParams helicopterCamera;

struct FreelookCameraState {
  bool mouseLookOff = true;
  float smoothing = 0.2f;
  float noiseGain = 0.088f;
  float noiseFreq = 0.5f;
  float noisePersistence = 0.3321f;
  glm::vec2 smoothedDelta{0.0f};
  glm::vec2 smoothedVelocity{0.0f};
  glm::vec2 angles{0.0f}; // yaw, pitch (radians)
};
extern FreelookCameraState freelookCam;

// Critically damped approach of `current` to `target`; velocity is the state.
float DampedApproach(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed);

// The camera's mode name as the message shows it ("???" for an unknown one).
const char* CameraModeName(int mode);

// What the cameras read of the devices in one frame.
struct CameraFrameInput {
  float dt = 0.0f;   // real (unscaled) frame time
  double time = 0.0; // program clock, seconds
  bool zoomIn = false, zoomOut = false;
  bool moveForward = false, moveBack = false, moveLeft = false, moveRight = false;
  bool shift = false;
  bool rightPressed = false, rightReleased = false, rightDown = false;
  float scroll = 0.0f;
  glm::vec2 cursorDelta{0.0f};
};

class OrbitCamera {
public:
  Engine* engine = nullptr;
  float distance = 10.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;
  float sensitivity = 0.005f;
  float minDistance = 2.5f;
  float maxDistance = 100.0f;
  float zoomExponent = 3.0f;
  float zoomRate = 0.1f;
  float targetDistance = 10.0f;
  float distanceVelocity = 0.0f;
  float zoom = 0.0f;
  float smoothTime = 0.1f;
  bool invertY = false;

  explicit OrbitCamera(Engine* engine);
  // Zoom by the scroll, turn by the cursor movement.
  void HandleInput(float scroll, const glm::vec2& cursorDelta);
  void HandleInput(); // from the engine's input
  void Update(Camera& camera, const glm::vec3& target, float dt);
  void Update(const glm::vec3& target); // the engine's camera and frame time
};

class FreeCameraController {
public:
  Camera* camera = nullptr;
  Engine* engine = nullptr;
  bool applyDelta = true;
  float mouseSensitivity = 0.2f;
  float yaw = 0.0f;
  float pitch = 0.0f;
  float unused0 = 0.0f;
  float unused1 = 0.0f;
  float logSpeed = 1.0f;
  float speed = 2.7f;
  float yawDelta = 0.0f;
  float pitchDelta = 0.0f;

  FreeCameraController(Camera* camera, Engine* engine);
  void Update(float moveX, float moveY, float dt);
  void Zoom(double scroll);
};

// Improved gradient noise over a 256-entry permutation.
class NoiseGenerator {
public:
  uint8_t permutation[256];

  NoiseGenerator();
  float Noise(float x, float y, float z) const;
  float Octave1D(float x, int octaves, float persistence) const;
};

// The camera controllers and what the tuning window shows of them.
struct CameraRig {
  OrbitCamera orbit{nullptr};
  FreeCameraController freeCam{nullptr, nullptr};
  NoiseGenerator noise;
  bool simulateIntro = false;
  glm::vec3 cameraLocalRotation{0.0f};
  PlotHistory noisePlot;
  // Set while a camera holds the cursor for a right-button drag.
  bool holdsCursor = false;
};
extern CameraRig cameraRig;

// Start-up after Engine::Init: the controllers on the engine's camera.
void InitCameras(Engine& engine);

// Next mode (after Freelook back to Chase), with its message and log line.
void CycleCameraMode();

// The camera step of the frame: intro camera or the mode's camera.
void UpdateCamerasWith(const CameraFrameInput& in);
// The same with this frame's input, bindings and clock.
void UpdateCameras();

// The five follow and free modes, for tests and the tuning window.
void UpdateChaseCamera(Camera& camera, const glm::mat4& carMatrix, const ChaseCameraParams& p, float dt,
                       glm::vec3* localRotation = nullptr);
void UpdateOnboardCamera(Camera& camera, const glm::mat4& carMatrix, const glm::vec3& offset);
void UpdateIntroCamera(Camera& camera, double time);
// Field-of-view keys: half a degree a frame, within [2, 120].
void ApplyFovKeys(Camera& camera, bool zoomIn, bool zoomOut);
