// libFuzzer target: any bytes as a replay file through the loader's checks.
// A refused file leaves the frames held untouched; an accepted one holds
// exactly its frames, each passing the frame checks, and encodes back to the
// same bytes (the version field aside, which older files may leave at 0).
// The accepted frames are then played through the game's car on a ground, as
// the tick callback and the driving rules apply them, and the stage is
// restarted: no frame may leave the car body non-finite or out of the
// simulation.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "default_car.h"
#include "engine.h"
#include "game_state.h"
#include "physics_callbacks.h"
#include "replay.h"
#include "timing.h"

namespace {

constexpr float kDt = 0.0025f;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Finite(const btVector3& v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

void CheckCarBody() {
  const btRigidBody* body = game.pcar.body.body;
  Check(body->getActivationState() != DISABLE_SIMULATION);
  const btTransform& t = body->getWorldTransform();
  Check(Finite(t.getOrigin()) && Finite(t.getBasis().getRow(0)) && Finite(t.getBasis().getRow(1)) &&
        Finite(t.getBasis().getRow(2)));
  Check(Finite(body->getLinearVelocity()) && Finite(body->getAngularVelocity()));
}

// The engine's world with the game's callbacks, a ground box of 2 x 2 km and
// the default car standing on it; built once, the car put back at the start
// for each input.
void BuildCarWorld() {
  gEngine.physics.fixedTimeStep = kDt;
  gEngine.physics.Init();
  InstallPhysicsCallbacks(gEngine.physics);
  RigidBody ground = gEngine.physics.CreateRigidBodyAt(gEngine.physics.CreateBoxShape({2000, 10, 2000}), 0.0f,
                                                       {0, -5, 0}, glm::quat(1, 0, 0, 0));
  ground.body->setUserPointer(&game.pcar.surfaceTable[SurfaceTable::Tarmac]);
  ground.body->setUserIndex2(-1);
  ApplyDefaultCar(game.pcar, car);
  game.startPosition = {0, 0.7f, 0};
  game.startRotation = {0, 0, 0};
  CreateCarBody(gEngine.physics, CreateDefaultHullShape(gEngine.physics), game.pcar, car, game.startPosition,
                glm::quat(1, 0, 0, 0));
  game.autoRecordReplay = false;
}

void Step() {
  gEngine.physics.dynamicsWorld->stepSimulation(kDt, 0, kDt);
}

void PlayThroughTheCar(const std::vector<ReplayFrame>& frames) {
  static const bool built = (BuildCarWorld(), true);
  (void)built;
  RestartStage();
  game.replay.frames = frames;
  game.replay.state = Idle;
  game.replay.StartPlayback();
  for (size_t i = 0; i < frames.size(); ++i) {
    // The driving rules' restore of the frame about to be applied.
    const ReplayFrame& f = frames[static_cast<size_t>(game.replay.cursor)];
    car.ShiftToGear(f.gear);
    car.throttleInput = f.throttle / 255.0f;
    car.brakeInput = f.brake / 255.0f;
    car.clutchInput = f.clutch / 255.0f;
    car.steerInput = game.pcar.steerInput = f.steer / 127.0f;
    game.pcar.visualSteer = f.smoothedSteer;
    car.engineSpeed = f.engineSpeed;
    car.driveshaftSpeed = f.driveshaftSpeed;
    Step();
    CheckCarBody();
  }
  game.replay.state = Idle;
  RestartStage();
  CheckCarBody();
  car.throttleInput = 1.0f;
  for (int i = 0; i < 40; ++i)
    Step();
  CheckCarBody();
  car.throttleInput = 0.0f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReplayFrame sentinel{};
  sentinel.rotation[3] = 1.0f;
  sentinel.gear = 5;
  std::vector<ReplayFrame> frames(2, sentinel);
  const ReplayDecodeResult result = DecodeReplayFile(bytes, frames);
  if (!result.ok) {
    Check(!result.log.empty() && !result.message.empty());
    Check(frames.size() == 2 && std::memcmp(frames.data(), &sentinel, sizeof sentinel) == 0 &&
          std::memcmp(frames.data() + 1, &sentinel, sizeof sentinel) == 0);
    return 0;
  }
  Check(size == sizeof(ReplayFileHeader) + frames.size() * sizeof(ReplayFrame));
  Check(frames.size() <= static_cast<size_t>(kMaxReplayFrames));
  for (const ReplayFrame& f : frames)
    Check(CheckReplayFrame(f).empty());
  std::string again = EncodeReplayFile(frames);
  Check(again.size() == size);
  std::memcpy(again.data() + 16, data + 16, 4);
  Check(std::memcmp(again.data(), data, size) == 0);
  PlayThroughTheCar(frames);
  return 0;
}
