/*
 * Moves the engine's camera once a frame in one of five modes, or along the intro path.
 * UpdateCameras collects the frame's input into a CameraFrameInput and UpdateCamerasWith passes it
 * to the code for game.cameraMode. The controllers, the noise and the cursor-drag flag live in the
 * global cameraRig, so InitCameras must run before the orbit and freelook modes are used. Chase
 * and helicopter share one function and keep no state of their own: the camera's last position is
 * their starting point. Much of the code rejects non-finite values, because a bad number stored in
 * a position or angle would carry into every later frame.
 */
#include "cameras.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "camera.h"
#include "car_audio.h"
#include "car_rendering.h"
#include "engine.h"
#include "game_object.h"
#include "game_state.h"
#include "input_bindings.h"
#include "math_constants.h"

ChaseCameraParams chaseCamera;
// The sixth value, sidewaysRate, is 0, which makes the turning blend 1 - exp(0) = 0. This camera
// therefore keeps its direction as seen from the car instead of swinging round behind it.
ChaseCameraParams helicopterCamera{30.0f, 50.0f, 50.0f, 1.0f, 1.0f, 0.0f, glm::vec3(0.0f)};
FreelookCameraState freelookCam;
CameraRig cameraRig;

namespace {

// About 89.82 degrees, in radians; the freelook limit below is about 89.43.
constexpr float kOrbitPitchLimit = 1.5676548f;
// Short of vertical: at +-90 degrees the yaw has no meaning and the view flips.
constexpr float kFreelookPitchLimit = 1.5607964f;

bool Finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// NaN and both infinities give 0, so a blend with a bad factor stays at its first value.
// std::clamp alone would let NaN through.
float Clamp01(float t) {
  return std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
}

float Lerp(float a, float b, float t) {
  return (1.0f - t) * a + t * b;
}

// Rotation whose -Z looks along `direction`, or false when that is undefined
// (zero length or parallel to the world up).
bool SafeLookAt(const glm::vec3& direction, glm::quat& out) {
  const float len = glm::length(direction);
  // Written as !(len > limit) so that a NaN length is rejected as well.
  if (!Finite(direction) || !(len > 1e-5f)) return false;
  const glm::vec3 d = direction / len;
  // For unit vectors the cross product's length is the sine of the angle between them, so this
  // refuses directions within about 0.006 degrees of vertical.
  if (glm::length(glm::cross(d, glm::vec3(0.0f, 1.0f, 0.0f))) < 1e-4f) return false;
  out = glm::quatLookAtRH(d, glm::vec3(0.0f, 1.0f, 0.0f));
  return true;
}

bool CursorWanted() {
  return IsCursorWanted(game);
}

// holdsCursor records that the override was set by a camera, which is what allows
// ReleaseCursorDrag to clear it later.
void LockCursorForDrag() {
  gEngine.input.SetMouseLock(true);
  game.cursorLocked = true;
  game.cursorOverride = true;
  cameraRig.holdsCursor = true;
}

// Ends a camera's drag: the override goes, whatever mode or GUI state the
// release finds; the cursor policy takes over from the next frame.
void ReleaseCursorDrag(bool unlock) {
  if (unlock) {
    gEngine.input.SetMouseLock(false);
    game.cursorLocked = false;
  }
  // An override that no camera drag set is left in place.
  if (cameraRig.holdsCursor) game.cursorOverride = false;
  cameraRig.holdsCursor = false;
}

// Returns a reference, hence the static identity for the case without a body; the orbit then turns
// about a point near the world origin.
const glm::mat4& BodyMatrix() {
  static const glm::mat4 identity(1.0f);
  GameObject* body = carRendering.body;
  if (!body) return identity;
  return body->transform.matrix;
}

// Shift decides what the scroll wheel does. With the right button held and no shift it changes the
// orbit distance; with shift in slew mode it changes the speed at which the car is moved.
void UpdateOrbitMode(const CameraFrameInput& in) {
  OrbitCamera& orbit = cameraRig.orbit;
  if (CursorWanted() && in.rightPressed) LockCursorForDrag();
  if (in.rightDown && !in.shift) orbit.HandleInput(in.scroll, in.cursorDelta);
  const glm::vec3 target = BodyMatrix() * glm::vec4(game.orbitCameraLookAtOffset, 1.0f);
  orbit.Update(gEngine.camera, target, in.dt);

  if (!game.slewMode) return;
  FreeCameraController& free = cameraRig.freeCam;
  if (in.shift) free.Zoom(in.scroll);
  const Camera& camera = gEngine.camera;
  // The driving inputs push the car along the camera's axes here. Full throttle at speed 2.7 and a
  // 0.02 s frame moves it 0.054 units. The speed belongs to freeCam, so a change made here also
  // applies in freelook.
  const glm::vec3 move =
      (camera.forward * (car.throttleInput - car.brakeInput) + camera.right * car.steerInput) * in.dt * free.speed;
  btRigidBody* body = game.pcar.body.body;
  // A non-finite step must not reach the body's origin, since adding to it afterwards could never
  // make it finite again.
  if (!body || !Finite(move)) return;
  body->getWorldTransform().getOrigin() += ToBt(move);
  glm::quat facing;
  // SafeLookAt aims -Z, so the negated view direction turns the car's +Z the way the camera looks.
  // Dropping y keeps the car level.
  if (SafeLookAt(-glm::vec3(camera.forward.x, 0.0f, camera.forward.z), facing)) game.pcar.body.SetRotation(facing);
}

void UpdateFreelookMode(const CameraFrameInput& in) {
  FreelookCameraState& f = freelookCam;
  FreeCameraController& free = cameraRig.freeCam;
  const float inf = std::numeric_limits<float>::infinity();
  // While mouse look is off the target is zero, so the smoothed movement dies away instead of
  // stopping dead. At the default sensitivity of 0.2, a 30 pixel movement gives 30 * 0.2 / 60 =
  // 0.1 radians.
  const glm::vec2 target = f.mouseLookOff ? glm::vec2(0.0f) : in.cursorDelta * free.mouseSensitivity / 60.0f;
  f.smoothedDelta.x = DampedApproach(f.smoothedDelta.x, target.x, f.smoothedVelocity.x, f.smoothing, in.dt, inf);
  f.smoothedDelta.y = DampedApproach(f.smoothedDelta.y, target.y, f.smoothedVelocity.y, f.smoothing, in.dt, inf);
  f.angles += f.smoothedDelta;
  // Keep the accumulated pitch short of vertical too, or the shake and the
  // controller's clamp would hide a pitch that runs away.
  f.angles.y = std::clamp(f.angles.y, -kFreelookPitchLimit, kFreelookPitchLimit);

  const float t = static_cast<float>(in.time);
  // The two time offsets read different stretches of the same noise, so yaw and pitch do not shake
  // in step.
  const float a = cameraRig.noise.Octave1D((t + 23.456f) * f.noiseFreq, 6, f.noisePersistence);
  const float b = cameraRig.noise.Octave1D((t + 345.342f) * f.noiseFreq, 6, f.noisePersistence);
  const glm::vec2 shake = glm::vec2(a, b) * f.noiseGain;
  cameraRig.noisePlot.Push(a * f.noiseGain);

  // The shake is added to the output only and never to f.angles; otherwise it would build up and
  // the view would drift.
  free.yaw = f.angles.x + shake.x;
  free.pitch = f.angles.y + shake.y;
  free.yawDelta = 0.0f;
  free.pitchDelta = 0.0f;

  // When opposite keys are held, back wins over forward and left wins over right.
  const float moveY = in.moveBack ? -1.0f : (in.moveForward ? 1.0f : 0.0f);
  const float moveX = in.moveLeft ? -1.0f : (in.moveRight ? 1.0f : 0.0f);
  free.Update(moveX, moveY, in.dt);
  // Runs after the move, so a new speed takes effect in the next frame.
  free.Zoom(in.scroll);

  // Mouse look was already evaluated above, so the press starts turning the view one frame later.
  // The release is handled in UpdateCamerasWith.
  if (in.rightPressed) {
    f.mouseLookOff = false;
    LockCursorForDrag();
  }
}

} // namespace

// `e` approximates exp(-omega * dt) with a polynomial that stays stable for long frames. From 10
// towards 0 at rest, with smoothTime 0.1 and dt 0.01, omega is 20, x is 0.2 and e about 0.819; the
// result is 12 * 0.819 = 9.83 and the velocity about -32.8. The caller must keep one velocity for
// each smoothed value and pass it back every frame.
float DampedApproach(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
  // A zero, negative or NaN dt leaves both value and velocity alone, and avoids a step backwards
  // in time.
  if (!(dt > 0.0f)) return current;
  const float s = std::max(smoothTime, 0.0001f);
  const float omega = 2.0f / s;
  const float x = omega * dt;
  const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float limit = maxSpeed * s;
  // Limits how far the spring may pull, and so its speed. With an infinite maxSpeed the clamp
  // changes nothing.
  const float change = std::clamp(current - target, -limit, limit);
  const float goal = current - change;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float result = goal + (change + temp) * e;
  // True when the step has passed the target from either side. Snapping to it and dropping the
  // velocity prevents oscillation.
  if ((target - current > 0.0f) == (result > target)) {
    result = target;
    velocity = 0.0f;
  }
  return result;
}

const char* CameraModeName(int mode) {
  switch (mode) {
  case Chase: return "Chase";
  case Helicopter: return "Helicopter";
  case Onboard: return "Onboard";
  case Orbit: return "Orbit";
  case Freelook: return "Freelook";
  default: return "???";
  }
}


// Adding one steps through the modes, so their values must be consecutive with Freelook as the
// last.
void CycleCameraMode() {
  game.cameraMode = game.cameraMode == Freelook ? uint8_t(Chase) : static_cast<uint8_t>(game.cameraMode + 1);
  game.messages.Push(std::string("Camera: ") + CameraModeName(game.cameraMode));
  spdlog::info("Switched cam mode: {}", game.cameraMode);
  ResetListenerHistory();
}

OrbitCamera::OrbitCamera(Engine* engine) : engine(engine) {
  // Clamping 0 gives the lower bound, the cube root of 2.5 or about 1.357, so the orbit first aims
  // for 2.5 units. `distance` still starts at 10 and glides in.
  zoom = std::clamp(0.0f, std::pow(minDistance, 1.0f / zoomExponent), std::pow(maxDistance, 1.0f / zoomExponent));
}

// Zoom is stored as a root of the distance, so one scroll step counts for more when far away. With
// exponent 3, going from 2 to 2.1 moves from 8 to 9.26 units, and from 4 to 4.1 moves from 64 to
// 68.9.
void OrbitCamera::HandleInput(float scroll, const glm::vec2& cursorDelta) {
  const float lo = std::pow(minDistance, 1.0f / zoomExponent);
  const float hi = std::pow(maxDistance, 1.0f / zoomExponent);
  // std::clamp is undefined when its bounds are reversed, which a negative exponent or swapped
  // distance limits would cause; hence the min and max.
  zoom = std::clamp(zoom - scroll * zoomRate, std::min(lo, hi), std::max(lo, hi));
  if (!std::isfinite(cursorDelta.x) || !std::isfinite(cursorDelta.y)) return;
  yaw += cursorDelta.x * sensitivity;
  pitch += sensitivity * (invertY ? cursorDelta.y : -cursorDelta.y);
}

void OrbitCamera::HandleInput() {
  if (!engine) return;
  HandleInput(engine->input.GetScroll(), engine->input.GetCursorDelta());
}

// The angles have to be applied first, because the position is found by stepping back from the
// target along camera.forward.
void OrbitCamera::Update(Camera& camera, const glm::vec3& target, float dt) {
  targetDistance = std::pow(zoom, zoomExponent);
  distance = DampedApproach(distance, targetDistance, distanceVelocity, smoothTime, dt,
                            std::numeric_limits<float>::infinity());
  pitch = std::clamp(pitch, -kOrbitPitchLimit, kOrbitPitchLimit);
  // Keeps yaw within one turn so that it does not lose precision as it grows. fmod keeps the sign,
  // so -7 becomes about -0.717.
  yaw = std::fmod(yaw, 6.2831855f);
  camera.UpdateVectors();
  camera.UpdateView();
  camera.SetYawPitch(glm::vec2(yaw, pitch));
  camera.UpdateView();
  camera.UpdateVectors();
  camera.position = target - camera.forward * distance;
  camera.UpdateView();
  camera.LookAt(target, glm::vec3(0.0f, 1.0f, 0.0f));
  camera.UpdateView();
}

void OrbitCamera::Update(const glm::vec3& target, float dt) {
  if (engine) Update(engine->camera, target, dt);
}

FreeCameraController::FreeCameraController(Camera* camera, Engine* engine) : camera(camera), engine(engine) {}

void FreeCameraController::Update(float moveX, float moveY, float dt) {
  // InitCameras turns this off for the rig's controller, whose yaw and pitch UpdateFreelookMode
  // sets outright each frame.
  if (applyDelta) {
    yaw += yawDelta;
    pitch += pitchDelta;
  }
  pitch = std::clamp(pitch, -kFreelookPitchLimit, kFreelookPitchLimit);
  if (!camera) return;
  camera->SetYawPitch(glm::vec2(yaw, pitch));
  camera->UpdateView();
  camera->MoveLocal(glm::vec2(speed * moveX * dt, speed * moveY * dt));
  camera->UpdateView();
}

// Speed grows by a factor, not by a fixed amount: each scroll step multiplies it by exp(0.1),
// about 1.105. From the initial logSpeed of 1, one step up gives exp(1.1), about 3.0.
void FreeCameraController::Zoom(double scroll) {
  if (scroll == 0.0 || !std::isfinite(scroll)) return;
  logSpeed += 0.1f * static_cast<float>(scroll);
  speed = std::exp(logSpeed);
}

NoiseGenerator::NoiseGenerator() {
  static constexpr uint8_t kPermutation[256] = {
      151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
      8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
      117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
      71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
      55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
      18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
      124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
      28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
      129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
      242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
      181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
      67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};
  std::copy(std::begin(kPermutation), std::end(kPermutation), permutation);
}

namespace {
// Has zero slope and curvature at 0 and 1, so neighbouring noise cells join without a visible
// crease. Fade(0.5) is 0.5.
float Fade(float t) {
  return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}
// Uses the low four bits of the hash to choose a gradient and returns its dot product with the
// offset: hash 0 gives x + y, hash 1 gives -x + y.
float Grad(int hash, float x, float y, float z) {
  const int h = hash & 15;
  const float u = h < 8 ? x : y;
  const float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
  return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}
// The cell of a coordinate wrapped to 8 bits for any sign and size.
int Cell(float floored) {
  // fmod brings the value into the integer range before the cast, which would otherwise be
  // undefined for large floats. The mask then handles negatives: -1 becomes 255, and 257 becomes
  // 1.
  const double wrapped = std::fmod(static_cast<double>(floored), 256.0);
  return static_cast<int>(static_cast<long long>(wrapped)) & 255;
}
} // namespace

// Splits each coordinate into a cell and a fraction, then blends the gradients of the cell's eight
// corners. For x = -0.25 the cell is 255 and the fraction 0.75. The result is 0 wherever all three
// coordinates are whole numbers.
float NoiseGenerator::Noise(float x, float y, float z) const {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return 0.0f;
  const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const int X = Cell(fx), Y = Cell(fy), Z = Cell(fz);
  x -= fx;
  y -= fy;
  z -= fz;
  const float u = Fade(x), v = Fade(y), w = Fade(z);
  // The mask wraps sums such as P(X) + Y, which can reach 510, back into the 256 entries.
  auto P = [this](int i) { return static_cast<int>(permutation[i & 255]); };
  const int A = P(X) + Y, AA = P(A) + Z, AB = P(A + 1) + Z;
  const int B = P(X + 1) + Y, BA = P(B) + Z, BB = P(B + 1) + Z;
  auto lerp = [](float t, float a, float b) { return a + t * (b - a); };
  return lerp(w,
              lerp(v, lerp(u, Grad(P(AA), x, y, z), Grad(P(BA), x - 1, y, z)),
                   lerp(u, Grad(P(AB), x, y - 1, z), Grad(P(BB), x - 1, y - 1, z))),
              lerp(v, lerp(u, Grad(P(AA + 1), x, y, z - 1), Grad(P(BA + 1), x - 1, y, z - 1)),
                   lerp(u, Grad(P(AB + 1), x, y - 1, z - 1), Grad(P(BB + 1), x - 1, y - 1, z - 1))));
}

// Each octave doubles the frequency and scales the amplitude by `persistence`. Dividing by the
// summed amplitudes keeps the range independent of the octave count: three octaves at 0.5 are
// divided by 1.75.
float NoiseGenerator::Octave1D(float x, int octaves, float persistence) const {
  float sum = 0.0f, weight = 0.0f, amplitude = 1.0f, frequency = 1.0f;
  for (int i = 0; i < octaves; ++i) {
    // The fixed y and z are fractional, so whole values of x do not all land on the zeros of the
    // noise.
    sum += Noise(x * frequency, 0.12345f, 0.34567f) * amplitude;
    weight += amplitude;
    amplitude *= persistence;
    frequency *= 2.0f;
  }
  // The weight is zero for no octaves, and can cancel out when persistence is negative.
  if (!(std::abs(weight) > 1e-6f)) return 0.0f;
  const float r = sum / weight;
  return std::isfinite(r) ? r : 0.0f;
}

// Replaces both controllers, so a later call drops their tuning. They keep pointers to the engine
// and its camera, which must outlive their use.
void InitCameras(Engine& engine) {
  cameraRig.orbit = OrbitCamera(&engine);
  cameraRig.orbit.invertY = true;
  cameraRig.freeCam = FreeCameraController(&engine.camera, &engine);
  cameraRig.freeCam.applyDelta = false;
}

void ApplyFovKeys(Camera& camera, bool zoomIn, bool zoomOut) {
  if (zoomIn) {
    camera.fov = std::max(camera.fov - 0.5f, 2.0f);
    camera.UpdateProjection();
  }
  if (zoomOut) {
    camera.fov = std::min(camera.fov + 0.5f, 120.0f);
    camera.UpdateProjection();
  }
}

// Overwrites the field of view every frame, and that value stays when the intro ends. The height
// sways by up to 0.5 and z by up to 5 units, times the sway amount, over periods of about 51 and
// 27 seconds.
void UpdateIntroCamera(Camera& camera, double time) {
  camera.fov = game.introCameraFoV;
  camera.UpdateProjection();
  const float t = static_cast<float>(time);
  const glm::vec3& p = game.introCameraPosition;
  camera.position = glm::vec3(p.x, p.y + std::sin(0.1234f * t) * 0.5f * game.introCameraSwayAmount,
                              p.z + std::sin(0.234f * t) * 5.0f * game.introCameraSwayAmount);
  camera.LookAt(game.introCameraLookAtPoint, glm::vec3(0.0f, 1.0f, 0.0f));
  camera.UpdateView();
}

// Takes the camera's present position into the car's frame, blends its direction and distance
// towards the preferred ones, and returns the result to world space. When the car turns, the
// camera therefore lags and catches up at sidewaysRate.
void UpdateChaseCamera(Camera& camera, const glm::mat4& M, const ChaseCameraParams& p, float dt,
                       glm::vec3* localRotation) {
  const glm::vec3 up(0.0f, 1.0f, 0.0f);
  const glm::vec3 bodyPosition(M[3]);
  const float det = glm::determinant(M);
  // A matrix that cannot be inverted would fill the local position with infinities or NaN.
  if (!std::isfinite(det) || std::abs(det) < 1e-12f) return; // no car frame yet
  const glm::mat4 inverse = glm::inverse(M);
  glm::vec3 local = glm::vec3(inverse * glm::vec4(camera.position, 1.0f));
  if (!Finite(local)) local = glm::vec3(0.0f);

  // Looks along the car's +Z and tilts down by upAngle. At 25 degrees and a distance of 5 the
  // camera sits about 4.53 behind and 2.11 above the car's origin.
  const glm::quat target =
      glm::quatLookAtRH(glm::vec3(0.0f, 0.0f, 1.0f), up) * glm::quat(glm::vec3(-p.upAngle * kDegToRad, 0.0f, 0.0f));
  glm::quat q;
  // At the car origin or straight above it the current direction has no
  // defined rotation: take the preferred one.
  if (!SafeLookAt(-local, q)) q = target;
  if (localRotation) *localRotation = glm::eulerAngles(q);

  // The exponential form makes the blend independent of frame rate: two short frames turn as far
  // as one long one. Rate 2 with dt 0.02 gives about 0.039.
  q = glm::slerp(q, target, Clamp01(1.0f - std::exp(-p.sidewaysRate * dt)));
  float d = glm::length(local);
  d = Lerp(d, p.distanceTarget, Clamp01(1.0f - std::exp(-p.distanceRate * dt)));
  local = q * glm::vec3(0.0f, 0.0f, d);
  glm::vec3 position = glm::vec3(M * glm::vec4(local, 1.0f));
  // Height is blended in world space, so a rolled or pitched car does not drag the camera down
  // with it. Rate 4 with dt 0.02 moves it 8% of the way; the clamp prevents overshoot in long
  // frames.
  position.y = Lerp(position.y, bodyPosition.y + p.upTarget, Clamp01(p.upRate * dt));
  // The stored position is the input of the next frame, so a bad one must not be kept.
  if (!Finite(position)) return;
  camera.position = position;

  const glm::vec3 X(M[0]), Z(M[2]);
  const glm::vec3 nx = SafeNormalize(X, glm::vec3(1.0f, 0.0f, 0.0f));
  const glm::vec3 nz = SafeNormalize(Z, glm::vec3(0.0f, 0.0f, 1.0f));
  // The offset's z counts against the car's Z axis, and y along the world's up. The axes are
  // normalized so that scale in the matrix does not stretch the offset.
  const glm::vec3 lookAt = bodyPosition + (-nz) * p.lookAtOffset.z + up * p.lookAtOffset.y + nx * p.lookAtOffset.x;
  camera.LookAt(lookAt, up);
  camera.UpdateView();
  camera.UpdateVectors();
}

void UpdateOnboardCamera(Camera& camera, const glm::mat4& M, const glm::vec3& o) {
  const glm::vec3 X(M[0]), Y(M[1]), Z(M[2]), T(M[3]);
  camera.position = T + X * o.x + Y * o.y + Z * o.z;
  camera.SetDirection(SafeNormalize(Z, glm::vec3(0.0f, 0.0f, 1.0f)), glm::vec3(0.0f, 1.0f, 0.0f));
  camera.UpdateView();
}

void UpdateCamerasWith(const CameraFrameInput& in) {
  // Cleared first so that modes which do not compute it show zero and not the last chase value.
  cameraRig.cameraLocalRotation = glm::vec3(0.0f);
  Camera& camera = gEngine.camera;

  // A release ends any camera's drag, also after a mode switch mid-drag or
  // with the GUI hidden meanwhile.
  const bool releaseSeen = in.rightReleased;

  if (game.intro || cameraRig.simulateIntro) {
    UpdateIntroCamera(camera, in.time);
  } else {
    ApplyFovKeys(camera, in.zoomIn, in.zoomOut);
    GameObject* body = carRendering.body;
    switch (game.cameraMode) {
    case Chase:
      if (body) UpdateChaseCamera(camera, body->transform.matrix, chaseCamera, in.dt, &cameraRig.cameraLocalRotation);
      break;
    case Helicopter:
      if (body)
        UpdateChaseCamera(camera, body->transform.matrix, helicopterCamera, in.dt, &cameraRig.cameraLocalRotation);
      break;
    case Onboard:
      if (body) {
        // Refreshes the matrix before it is read, as the camera is fixed to the car and an old
        // pose would show as jitter against it.
        body->transform.UpdateMatrix();
        UpdateOnboardCamera(camera, body->transform.matrix, game.onboardCameraPosition);
      }
      break;
    case Orbit: UpdateOrbitMode(in); break;
    case Freelook: UpdateFreelookMode(in); break;
    default: break;
    }
  }

  // Handled after the mode's own step and outside the switch, so that it also runs during the
  // intro and in modes that never start a drag.
  if (releaseSeen) {
    const bool freelook = !game.intro && !cameraRig.simulateIntro && game.cameraMode == Freelook;
    // holdsCursor covers a drag begun in freelook and released in another mode; without it mouse
    // look would still be on when freelook returns.
    if (freelook || cameraRig.holdsCursor) freelookCam.mouseLookOff = true;
    // Orbit unlocks only when the cursor is wanted; freelook likewise.
    if (cameraRig.holdsCursor || (freelook && CursorWanted()) ||
        (game.cameraMode == Orbit && CursorWanted()))
      ReleaseCursorDrag(CursorWanted());
  }
}

void UpdateCameras(float dt) {
  const Input& input = gEngine.input;
  CameraFrameInput in;
  in.dt = dt;
  in.time = glfwGetTime();
  in.zoomIn = input.IsDown(inputBindings.cameraZoomIn);
  in.zoomOut = input.IsDown(inputBindings.cameraZoomOut);
  in.moveForward = input.IsDown(inputBindings.cameraMoveForward);
  in.moveBack = input.IsDown(inputBindings.cameraMoveBack);
  in.moveLeft = input.IsDown(inputBindings.cameraMoveLeft);
  in.moveRight = input.IsDown(inputBindings.cameraMoveRight);
  in.shift = input.IsDown(GLFW_KEY_LEFT_SHIFT);
  in.rightPressed = input.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_RIGHT);
  in.rightReleased = input.WasMouseButtonReleased(GLFW_MOUSE_BUTTON_RIGHT);
  in.rightDown = input.IsMouseButtonDown(GLFW_MOUSE_BUTTON_RIGHT);
  in.scroll = input.GetScroll();
  in.cursorDelta = input.GetCursorDelta();
  UpdateCamerasWith(in);
}
