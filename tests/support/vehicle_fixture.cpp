/*
 * Drives the default car through the engine's global physics world and turns the drives into
 * handling figures. VehicleWorld sets that world up and adds grounds, BuildCar assembles the car,
 * Drive sets its inputs, and StepFrame or Step runs the car's frame step followed by physics,
 * whose tick callback updates the controller. The measuring functions further down each build
 * their own Drive, so each starts from a newly settled car, and MeasureHandling gathers their
 * results. As the worlds share gEngine.physics, one must be gone before the next is made.
 */
#include "vehicle_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "car_frame_step.h"
#include "default_car.h"
#include "engine.h"

namespace testsupport {

namespace {

// The world's user info is the controller that the VehicleWorld constructor registered, so the
// cast holds only for worlds set up there.
void TickCallback(btDynamicsWorld* world, btScalar timeStep) {
  static_cast<CarController*>(world->getWorldUserInfo())->Update(timeStep);
}

} // namespace

GridMesh MakeGrid(int cells, float cellSize, const std::function<void(Vertex&)>& shape) {
  GridMesh grid;
  const float half = static_cast<float>(cells) * cellSize * 0.5f;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) {
      Vertex v;
      v.position = {-half + static_cast<float>(i) * cellSize, 0.0f, -half + static_cast<float>(j) * cellSize};
      // The position is set before the callback runs, so a shape can derive height or colour from
      // x and z.
      if (shape) shape(v);
      grid.vertices.push_back(v);
    }
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      // A row holds cells + 1 vertices. With 2 cells, the square at i = 0, j = 1 has corners a =
      // 3, b = 4, c = 6 and d = 7. Both triangles are wound so that their normals point up (+Y).
      const auto a = static_cast<uint32_t>(j * (cells + 1) + i), b = a + 1,
                 c = a + static_cast<uint32_t>(cells + 1), d = c + 1;
      grid.indices.insert(grid.indices.end(), {a, c, b, b, c, d});
    }
  return grid;
}

// The reference is bound to a new car first, as it is declared first, and ownedCar then takes
// ownership of the same object.
VehicleWorld::VehicleWorld(bool flatGround) : car(*new PhysicsCar), ownedCar(&car) {
  gEngine.physics.fixedTimeStep = kDt;
  gEngine.physics.Init();
  gEngine.physics.SetTickCallback(TickCallback, &controller);
  ApplyDefaultCar(car, controller);
  // The controller needs its car before the first step, since the tick callback gets only the
  // controller.
  controller.pcar = &car;
  if (flatGround) AddGroundPlane(0.0f, &car.surfaceTable[SurfaceTable::Tarmac]);
}

VehicleWorld::~VehicleWorld() {
  // The car is taken out of the world before the world is shut down. Members are destroyed after
  // this body, so the car and the meshes outlive the physics objects that refer to them.
  if (World()) World()->removeAction(&car);
  gEngine.physics.Shutdown();
}

btDiscreteDynamicsWorld* VehicleWorld::World() const {
  return gEngine.physics.dynamicsWorld;
}

btRigidBody* VehicleWorld::AddStaticBox(const glm::vec3& center, const glm::vec3& size,
                                        const glm::quat& rotation, SurfaceInfo* surface) {
  btBoxShape* shape = gEngine.physics.CreateBoxShape(size);
  RigidBody body = gEngine.physics.CreateRigidBodyAt(shape, 0.0f, center, rotation);
  body.body->setUserPointer(surface);
  body.body->setUserIndex2(-1);
  return body.body;
}

btRigidBody* VehicleWorld::AddStaticMesh(const std::vector<Vertex>& vertices,
                                         const std::vector<uint32_t>& indices, SurfaceInfo* surface,
                                         int sceneIndex) {
  // Meshes are held by pointer so that their addresses stay put when the vector grows; the shape
  // below is built from the stored mesh, not from the caller's vectors.
  meshes.push_back(std::make_unique<Mesh>());
  meshes.back()->SetData(vertices, indices);
  btBvhTriangleMeshShape* shape = gEngine.physics.CreateMeshShape(*meshes.back());
  RigidBody body = gEngine.physics.CreateRigidBody(shape, 0.0f, btTransform::getIdentity());
  body.body->setUserPointer(surface);
  body.body->setUserIndex2(sceneIndex);
  return body.body;
}

btRigidBody* VehicleWorld::AddGroundPlane(float y, SurfaceInfo* surface) {
  auto* plane = new btStaticPlaneShape(btVector3(0, 1, 0), y);
  // This shape is made here with new, not by one of the physics Create functions, so it is added
  // to the shape list by hand.
  gEngine.physics.collisionShapes.push_back(plane);
  RigidBody body = gEngine.physics.CreateRigidBody(plane, 0.0f, btTransform::getIdentity());
  body.body->setUserPointer(surface);
  body.body->setUserIndex2(-1);
  return body.body;
}

btRigidBody* VehicleWorld::AddGroundGrid(float half, float cell, float slope, SurfaceInfo* surface) {
  // The cell count is rounded down and the cells stretched to fill the square: half 5 and cell 3
  // give 3 cells of 3.33. A cell larger than the whole square still gives one.
  const int n = std::max(1, static_cast<int>(2.0f * half / cell));
  const GridMesh grid = MakeGrid(n, 2.0f * half / static_cast<float>(n),
                                 [slope](Vertex& v) { v.position.y = v.position.z * std::tan(slope); });
  return AddStaticMesh(grid.vertices, grid.indices, surface);
}

void VehicleWorld::BuildCar(const glm::vec3& position, const glm::quat& rotation) {
  CreateCarBody(gEngine.physics, CreateDefaultHullShape(gEngine.physics), car, controller, position,
                rotation);
}

void VehicleWorld::Settle(float seconds) {
  // Only the gear is put back afterwards; the pedals and the steering stay released, with the
  // clutch input at its default of 1.
  const int gear = controller.gear;
  controller.gear = CarController::kNeutral;
  Drive(0, 0);
  StepSeconds(seconds);
  controller.gear = gear;
}

void VehicleWorld::StepFrame(float frameDt) {
  StepCarFrame(car, controller, frameDt);
  // A frame of 1/60 s holds 6.67 sub-steps, so Bullet runs 6 or 7 and carries the remainder to the
  // next frame. A frame longer than 0.025 s needs more than ten, and the time beyond them is
  // dropped.
  World()->stepSimulation(frameDt, 10, kDt);
}

void VehicleWorld::Step(int subSteps) {
  // maxSubSteps 0: exactly one internal step of kDt per call, tick callback included.
  for (int i = 0; i < subSteps; ++i) {
    StepCarFrame(car, controller, kDt);
    World()->stepSimulation(kDt, 0, kDt);
  }
}

// The columns of the basis are the car's own axes in world space: 0 is right, 1 is up and 2 is
// forward.
glm::vec3 VehicleWorld::Forward() const {
  return ToGlm(car.body.GetTransform().getBasis().getColumn(2));
}
glm::vec3 VehicleWorld::Up() const {
  return ToGlm(car.body.GetTransform().getBasis().getColumn(1));
}
glm::vec3 VehicleWorld::Right() const {
  return ToGlm(car.body.GetTransform().getBasis().getColumn(0));
}

float VehicleWorld::MeanSuspensionLength() const {
  float sum = 0.0f;
  for (const WheelState& w : car.wheels)
    sum += w.suspensionLength;
  return sum * 0.25f;
}

void VehicleWorld::Drive(float throttle, float brake, float steer, float clutch) {
  controller.throttleInput = throttle;
  controller.brakeInput = brake;
  controller.clutchInput = clutch;
  controller.steerInput = steer;
  car.steerInput = steer;
}

} // namespace testsupport

namespace testsupport {

SurfaceInfo ShippedSurface(std::string_view name) {
  for (const defaultcar::SurfaceEntry& e : defaultcar::surfaces)
    if (e.name == name) return SurfaceInfo(std::string(name), e.values);
  return SurfaceInfo();
}

namespace {

constexpr float kKmh = 3.6f;

// Tuning trials without a rebuild: KESTRAVEL_HANDLING_SET="key=value,..."
// overrides car, drivetrain and surface values ("snow.gripMult", ...).
void ApplyOverrides(PhysicsCar& car, CarController& c, SurfaceInfo& surface) {
  const char* env = std::getenv("KESTRAVEL_HANDLING_SET");
  if (!env) return;
  // Surface keys carry the name of the surface under test, so "snow.gripMult=1.2" changes a drive
  // on snow and is ignored on the others.
  const std::string n = surface.name + ".";
  std::vector<std::pair<std::string, float*>> fields = {
      {"accelMult", &car.accelMult},       {"brakeMult", &car.brakeMult},
      {"steerMult", &car.steerMult},       {"sideGripMult", &car.sideGripMult},
      {"sidePacejkaMult", &car.sidePacejkaMult}, {"airDragMult", &car.airDragMult},
      {"driveInertia", &c.driveInertia},   {"engineInertia", &c.engineInertia},
      {"driveFriction", &c.driveFriction}, {"engineFriction", &c.engineFriction},
      {"powerMult", &c.powerMult},         {"couplingMult", &c.couplingMult},
      {"driveImpulseMult", &c.driveImpulseMult}, {"longGripMult", &c.longGripMult},
      {"gearFinalRatio", &c.gearFinalRatio}, {"tire_b", &c.tire_b}, {"tire_c", &c.tire_c},
      {"tire_e", &c.tire_e},               {n + "gripMult", &surface.gripMult},
      {n + "steerMult", &surface.steerMult}, {n + "friction", &surface.friction},
      {n + "tireCMult", &surface.tireCMult},
  };
  // The torque curve's points are addressed by index: engine_torque0, engine_torque1 and so on.
  for (size_t i = 0; i < c.engine_torque.size(); ++i)
    fields.emplace_back("engine_torque" + std::to_string(i), &c.engine_torque[i]);
  std::string list = env;
  size_t pos = 0;
  while (pos < list.size()) {
    // Without a further comma find returns npos, which min turns into the end of the list; pos
    // then passes the end and the loop stops after this item.
    const size_t end = std::min(list.find(',', pos), list.size());
    const std::string item = list.substr(pos, end - pos);
    pos = end + 1;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    // The whole text before the '=' must equal the key, spaces included. Unknown keys change
    // nothing, a repeated key takes its last value, and a value that is no number sets 0.
    for (const auto& [key, field] : fields)
      if (item.compare(0, eq, key) == 0) *field = std::strtof(item.c_str() + eq + 1, nullptr);
  }
}

// One test drive: a fresh world with a flat 6 km mesh of the surface and the
// car settled at rest at its south end, heading north (+Z), in first gear.
struct Drive {
  // Declared before the world so that it is destroyed after it: the ground body keeps a pointer to
  // this record.
  SurfaceInfo surface;
  VehicleWorld w{false};
  float dt;
  float time = 0.0f;

  Drive(std::string_view name, float frameDt) : surface(ShippedSurface(name)), dt(frameDt) {
    // The overrides go in before BuildCar, so the car is assembled from the changed values.
    ApplyOverrides(w.car, w.controller, surface);
    w.AddGroundGrid(3000.0f, 100.0f, 0.0f, &surface);
    w.BuildCar({0.0f, 0.6f, -2900.0f});
    // Settling steps the world directly and not through Frame, so time is still 0 when the drive
    // begins.
    w.Settle(2.0f);
    w.car.StopBody();
    // Settle put back whatever gear the controller had before, so first is selected here.
    w.controller.ShiftToGear(CarController::kFirst);
  }
  float Speed() const { return w.car.forwardVelocity * kKmh; }
  void Frame() {
    w.StepFrame(dt);
    time += dt;
  }
  // Full throttle until the speed passes `kmh` (or the time runs out).
  bool AccelerateTo(float kmh, float maxSeconds = 60.0f) {
    // The throttle stays fully down on return, whether or not the speed was reached, so the caller
    // has to set the next inputs.
    w.Drive(1.0f, 0.0f);
    const float end = time + maxSeconds;
    while (Speed() < kmh && time < end)
      Frame();
    return Speed() >= kmh;
  }
};

// Time at which a rising series crosses `level`, interpolated between frames.
// Sine of the angle between the car's heading and its velocity.
float w_side(const Drive& d) {
  const glm::vec3 v = d.w.Velocity();
  const float speed = glm::length(v);
  // Near standstill the direction of the velocity means nothing, so below 0.1 m/s the car counts
  // as not slipping.
  return speed > 0.1f ? d.w.car.sideVelocity / speed : 0.0f;
}

// Linear between two samples: 99 km/h at 5.00 s and 101 km/h at 5.02 s put 100 km/h at 5.01 s.
// Equal speeds return t1, which avoids a division by zero.
float Crossing(float t0, float v0, float t1, float v1, float level) {
  return v1 == v0 ? t1 : t0 + (level - v0) / (v1 - v0) * (t1 - t0);
}

// Runs at full throttle for launchSeconds and picks the sprint times, shift speeds and peaks out
// of the frames as they pass; the time to 95 % has to wait for the final top speed.
void MeasureLaunch(std::string_view name, const HandlingOptions& o, HandlingFigures& f) {
  Drive d(name, o.frameDt);
  d.w.Drive(1.0f, 0.0f);
  std::vector<std::pair<float, float>> trace; // time, km/h
  int gear = d.w.controller.gear;
  float gearStartTime = 0.0f, gearStartSpeed = 0.0f;
  trace.emplace_back(0.0f, 0.0f);
  while (d.time < o.launchSeconds) {
    const float t0 = d.time, v0 = d.Speed();
    d.Frame();
    const float v = d.Speed();
    trace.emplace_back(d.time, v);
    // The NaN test keeps the first crossing, so a dip below the mark and a second pass do not
    // overwrite the time.
    if (v0 < 100.0f && v >= 100.0f && std::isnan(f.zeroTo100)) f.zeroTo100 = Crossing(t0, v0, d.time, v, 100.0f);
    if (v0 < 160.0f && v >= 160.0f && std::isnan(f.zeroTo160)) f.zeroTo160 = Crossing(t0, v0, d.time, v, 160.0f);
    if (d.w.controller.gear != gear) {
      if (d.w.controller.gear > gear) f.upshiftSpeeds.push_back(v);
      // A gear's mean is closed when the gear changes, so the gear still held at the end adds
      // none. From 36 to 72 km/h in 4 s is 10 m/s over 4 s, or 0.25 g.
      if (d.time > gearStartTime)
        f.gearAccelG.push_back((v - gearStartSpeed) / kKmh / (d.time - gearStartTime) / 9.81f);
      gear = d.w.controller.gear;
      gearStartTime = d.time;
      gearStartSpeed = v;
    }
    f.topSpeed = std::max(f.topSpeed, v);
    // Below walking pace any wheel speed is a large ratio of the road speed.
    if (v > 10.0f && v < 100.0f) f.launchSlip = std::max(f.launchSlip, std::abs(d.w.controller.slipRatio));
  }
  // With a top speed of 200 km/h this finds the first sample at 190 km/h or more.
  for (const auto& [t, v] : trace)
    if (v >= 0.95f * f.topSpeed) {
      f.timeTo95 = t;
      break;
    }
}

void MeasureBraking(std::string_view name, const HandlingOptions& o, HandlingFigures& f) {
  Drive d(name, o.frameDt);
  // Giving up here or at the time limit below leaves brake100 at NaN.
  if (!d.AccelerateTo(100.0f)) return;
  // AccelerateTo stops at the first frame at or above the target, so this is usually a little over
  // 100. A stop of 50 m from 102 km/h is scaled to 48.06 m, as braking distance grows with the
  // square of the speed.
  const float v0 = d.Speed();
  const glm::vec3 start = d.w.Position();
  d.w.Drive(0.0f, 1.0f);
  const float end = d.time + 30.0f;
  while (d.w.car.forwardVelocity > 0.05f && d.time < end)
    d.Frame();
  if (d.time >= end) return;
  glm::vec3 moved = d.w.Position() - start;
  moved.y = 0.0f;
  // From the speed the brake met down to rest, scaled to exactly 100 km/h.
  f.brake100 = glm::length(moved) * (100.0f / v0) * (100.0f / v0);
}

void MeasureLateral(std::string_view name, const HandlingOptions& o, HandlingFigures& f) {
  Drive d(name, o.frameDt);
  if (!d.AccelerateTo(60.0f)) return;
  const float target = 60.0f / kKmh;
  float best = 0.0f;
  // Tries twelve steer values from 0.05 to 0.60; the bound of 0.601 leaves room for float rounding
  // in the sum. The car is not reset in between, so each value starts from the motion the last one
  // left.
  for (float steer = 0.05f; steer <= 0.601f; steer += 0.05f) {
    // Hold the speed with the throttle while the steer holds for 4 s; over the
    // last 2 s the lateral acceleration is the mean speed times the turn rate
    // of the velocity's heading.
    float speedSum = 0.0f, turned = 0.0f, slipSum = 0.0f;
    int samples = 0;
    auto heading = [&] { const glm::vec3 v = d.w.Velocity(); return std::atan2(v.x, v.z); };
    float lastHeading = heading();
    for (int i = 0; i < static_cast<int>(4.0f / o.frameDt); ++i) {
      const float speed = glm::length(d.w.Velocity());
      // A throttle of 0.3 applies at the target speed. The car gets 0.8 when 1 m/s too slow, full
      // throttle from 1.4 m/s too slow and none from 0.6 m/s too fast.
      const float throttle = std::clamp((target - speed) * 0.5f + 0.3f, 0.0f, 1.0f);
      d.w.Drive(throttle, 0.0f, steer);
      d.Frame();
      const float h = heading();
      float dh = h - lastHeading;
      lastHeading = h;
      // The heading jumps between +pi and -pi: going from 3.1 to -3.1 gives -6.2, which the
      // correction turns into the true step of 0.083.
      if (dh > 3.1415927f) dh -= 6.2831853f;
      if (dh < -3.1415927f) dh += 6.2831853f;
      // Skipped frames have already updated lastHeading, so the first counted step covers one
      // frame and not the whole two seconds.
      if (i * o.frameDt < 2.0f) continue;
      turned += dh;
      slipSum += std::asin(std::clamp(std::abs(w_side(d)), 0.0f, 1.0f));
      speedSum += glm::length(d.w.Velocity());
      ++samples;
    }
    const float meanSpeed = speedSum / static_cast<float>(samples);
    // A turn of 1 rad over 2 s at 16.67 m/s is 8.33 m/s^2, or 0.85 g.
    const float lateral = std::abs(turned) / (static_cast<float>(samples) * o.frameDt) * meanSpeed;
    const float slipDeg = slipSum / static_cast<float>(samples) * 57.29578f;
    if (std::getenv("KESTRAVEL_HANDLING_TRACE"))
      std::printf("  steer %.2f: %.1f km/h, %.2f g, slip angle %.1f deg\n", static_cast<double>(steer),
                  static_cast<double>(meanSpeed * kKmh), static_cast<double>(lateral / 9.81f),
                  static_cast<double>(slipDeg));
    // Held, not drifting: the car still points within 12 degrees of its path.
    if (meanSpeed * kKmh > 57.0f && meanSpeed * kKmh < 63.0f && slipDeg <= 12.0f) best = std::max(best, lateral);
  }
  // NaN remains only when 60 km/h was not reached; if no steer value met the limits above, this is
  // 0.
  f.lateral60G = best / 9.81f;
}

// Deceleration through 100 km/h after easing off at `from` km/h, over one second around it.
float Coast(std::string_view name, const HandlingOptions& o, bool neutral) {
  Drive d(name, o.frameDt);
  // Starting at 110 km/h leaves coasting samples on the fast side of 100 for the averaging window.
  if (!d.AccelerateTo(110.0f)) return NAN;
  d.w.Drive(0.0f, 0.0f);
  if (neutral) d.w.controller.ShiftToGear(CarController::kNeutral);
  std::vector<std::pair<float, float>> trace;
  const float end = d.time + 30.0f;
  while (d.Speed() > 95.0f && d.time < end) {
    d.Frame();
    trace.emplace_back(d.time, d.w.car.forwardVelocity);
  }
  // The first sample at or below 100 km/h is the middle of the window. a walks back and b forward
  // until each is half a second away or the trace ends, so the window can be shorter than a
  // second.
  for (size_t i = 0; i < trace.size(); ++i)
    if (trace[i].second * kKmh <= 100.0f) {
      const float t = trace[i].first;
      size_t a = i, b = i;
      while (a > 0 && trace[a].first > t - 0.5f)
        --a;
      while (b + 1 < trace.size() && trace[b].first < t + 0.5f)
        ++b;
      if (trace[b].first <= trace[a].first) return NAN;
      // Positive when slowing: 28.2 m/s falling to 27.4 m/s over 1 s gives 0.8 m/s^2.
      return (trace[a].second - trace[b].second) / (trace[b].first - trace[a].first);
    }
  return NAN;
}

void MeasureRest(std::string_view name, const HandlingOptions& o, HandlingFigures& f) {
  Drive d(name, o.frameDt);
  // Drive leaves the car in first gear, so neutral has to be selected before the rest is measured.
  d.w.controller.ShiftToGear(CarController::kNeutral);
  d.w.Drive(0.0f, 0.0f);
  const glm::vec3 start = d.w.Position();
  glm::vec3 last = start;
  while (d.time < 5.0f) {
    d.Frame();
    // Frame to frame, as the player sees it: between sub-steps the velocity
    // holds the spring impulse that cancels the next sub-step's gravity.
    const glm::vec3 p = d.w.Position();
    // The first 3 s are left out so that the last of the settling does not count. A move of 0.1 mm
    // in a frame of 1/60 s is 0.006 m/s.
    if (d.time > 3.0f) f.restJitter = std::max(f.restJitter, glm::length(p - last) / o.frameDt);
    last = p;
  }
  glm::vec3 moved = d.w.Position() - start;
  // Positive when the car has sunk. The height is then cleared so that creep covers only movement
  // along the ground.
  f.restSink = -moved.y;
  moved.y = 0.0f;
  f.restCreep = glm::length(moved);
}

} // namespace

HandlingFigures MeasureHandling(std::string_view surface, const HandlingOptions& options) {
  HandlingFigures f;
  MeasureLaunch(surface, options, f);
  MeasureBraking(surface, options, f);
  if (options.lateral) MeasureLateral(surface, options, f);
  f.coastNeutral = Coast(surface, options, true);
  f.coastInGear = Coast(surface, options, false);
  MeasureRest(surface, options, f);
  return f;
}

} // namespace testsupport
