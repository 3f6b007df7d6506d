// Replay file bytes: the format checks and the encoding. Kept free of the game
// state so that the fuzz target can build it on its own.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "car_controller.h"
#include "replay.h"
#include "stage_limits.h"

namespace {

// Sets just the two texts: the detailed one for the log and the short one for the player. The
// other fields keep their defaults, so a caller that needs another flag sets it on the returned
// value, as Damaged does.
ReplayDecodeResult Refuse(std::string log, std::string message) {
  ReplayDecodeResult r;
  r.log = std::move(log);
  r.message = std::move(message);
  return r;
}

// The reason goes to the log alone, and the player sees one fixed message. The damaged flag
// separates broken contents from the plain refusals for a foreign file or another version.
ReplayDecodeResult Damaged(std::string why) {
  ReplayDecodeResult r = Refuse(std::move(why), "Replay file is damaged");
  r.damaged = true;
  return r;
}

bool Finite(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// In double, so that the squares of finite floats cannot overflow.
double Length(const float v[3]) {
  return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
}

} // namespace

uint8_t ReplayInputByte(float value) {
  // Written as a negated comparison so that NaN, which fails every comparison, returns 0 here
  // together with zero and negative input and does not reach the cast.
  if (!(value > 0.0f)) return 0;
  // The cast truncates: 0.5 gives 127.5 and is stored as 127. Anything from 1 up, infinity
  // included, gives 255.
  return static_cast<uint8_t>(std::min(value, 1.0f) * 255.0f);
}

// The result lies in [-127, 127] and is truncated toward zero: 0.5 and -0.5 give 63 and -63.
// Infinity is treated like NaN and gives 0, not full lock.
int8_t ReplaySteerByte(float value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int8_t>(std::clamp(value, -1.0f, 1.0f) * 127.0f);
}

// Returns the first rule the frame breaks, or an empty string for a usable frame. The finite test
// has to stay first: the limits below are written as "greater than", which is false for NaN and
// would let it through.
std::string CheckReplayFrame(const ReplayFrame& f) {
  if (!Finite(f.rotation, 4) || !Finite(f.position, 3) || !Finite(f.velocity, 3) || !std::isfinite(f.smoothedSteer) ||
      !std::isfinite(f.engineSpeed) || !std::isfinite(f.driveshaftSpeed) || !std::isfinite(f.stageTime))
    return "a value is not a finite number";
  // The squared length is compared with 1, which saves the root. A rotation of (0, 0, 0, 0.99)
  // gives 0.9801, is off by 0.0199 and is refused.
  const double lengthSquared = double(f.rotation[0]) * f.rotation[0] + double(f.rotation[1]) * f.rotation[1] +
                               double(f.rotation[2]) * f.rotation[2] + double(f.rotation[3]) * f.rotation[3];
  // A zero or skewed quaternion would put the car body in an invalid pose for good.
  if (std::abs(lengthSquared - 1.0) > 1e-3) return "the rotation is not a unit quaternion";
  if (!(f.engineSpeed >= 0.0f && f.engineSpeed <= 1.0f) || !(f.driveshaftSpeed >= 0.0f && f.driveshaftSpeed <= 1.0f))
    return "a speed is outside [0, 1]";
  if (f.gear > CarController::kTopGear) return "the gear is out of range";
  // Finite but huge values would throw the car body out of the physics world
  // for good (Bullet disables a body whose bounds overflow).
  for (float c : f.position)
    if (std::abs(c) > kMaxStageCoordinate)
      return fmt::format("the position ({}, {}, {}) lies beyond {} m on an axis", f.position[0], f.position[1],
                         f.position[2], kMaxStageCoordinate);
  if (const double speed = Length(f.velocity); speed > kMaxCarSpeed)
    return fmt::format("the speed {} m/s is above {} m/s", float(speed), kMaxCarSpeed);
  if (std::abs(f.smoothedSteer) > kMaxSmoothedSteer)
    return fmt::format("the smoothed steer {} is outside [-{}, {}]", f.smoothedSteer, kMaxSmoothedSteer,
                       kMaxSmoothedSteer);
  if (std::abs(f.stageTime) > kMaxStageTime)
    return fmt::format("the stage time {} s is outside [-{:.0f}, {:.0f}]", f.stageTime, kMaxStageTime, kMaxStageTime);
  return {};
}

// The frames go into a local list and reach the caller's list after the last check, so a refused
// file leaves `frames` as it was.
ReplayDecodeResult DecodeReplayFile(std::string_view bytes, std::vector<ReplayFrame>& frames) {
  if (bytes.size() < sizeof(ReplayFileHeader))
    return Damaged(fmt::format("the file holds {} bytes, less than a header", bytes.size()));
  ReplayFileHeader header;
  // Copied out because a string_view promises no alignment for the header's integers.
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::strncmp(header.magic, kReplayMagic, sizeof header.magic) != 0)
    return Refuse("File is not a Kestravel Rally replay.", "File is not a Kestravel Rally replay");
  if (header.version == 1)
    return Refuse("Trying to load a version 1 replay. V1 replays cannot be loaded any more.",
                  "V1 replays no longer compatible");
  if (header.version > kReplayVersion)
    return Refuse(fmt::format("Trying to load a {} version replay. This is higher than the current {} version. "
                              "Update the game, please. :)",
                              header.version, kReplayVersion),
                  "Cannot load a higher version replay");
  // The frames are copied as raw memory, so the sizes in the file must equal this build's structs;
  // a different frame size would shift all frames after the first.
  if (header.headerSize != int32_t(sizeof(ReplayFileHeader)) || header.frameSize != int32_t(sizeof(ReplayFrame)))
    return Damaged(fmt::format("header size {} and frame size {} are not {} and {}", header.headerSize,
                              header.frameSize, sizeof(ReplayFileHeader), sizeof(ReplayFrame)));
  // The count is bounded before it is multiplied and used to size the list, so a bad value cannot
  // ask for a huge allocation.
  if (header.frameCount < 0 || header.frameCount > kMaxReplayFrames)
    return Damaged(fmt::format("frame count {} is outside [0, {}]", header.frameCount, kMaxReplayFrames));
  const uint64_t expected = sizeof(ReplayFileHeader) + uint64_t(header.frameCount) * sizeof(ReplayFrame);
  // The size must match exactly: a cut-off file and one with extra bytes at its end are both
  // refused.
  if (bytes.size() != expected)
    return Damaged(fmt::format("the file holds {} bytes, {} frames need {}", bytes.size(), header.frameCount, expected));

  std::vector<ReplayFrame> loaded(static_cast<size_t>(header.frameCount));
  // An empty vector's data pointer may be null, which memcpy must not be given even for zero
  // bytes.
  if (!loaded.empty()) std::memcpy(loaded.data(), bytes.data() + sizeof header, loaded.size() * sizeof(ReplayFrame));
  for (size_t i = 0; i < loaded.size(); ++i) {
    std::string why = CheckReplayFrame(loaded[i]);
    // A single bad frame refuses the whole file. The index in the log counts from 0.
    if (!why.empty()) return Damaged(fmt::format("frame {}: {}", i, why));
  }
  frames = std::move(loaded);
  ReplayDecodeResult r;
  r.ok = true;
  r.version = header.version;
  return r;
}

// Writes the layout that DecodeReplayFile expects: the header, then the frames as raw memory with
// nothing between them. A change to either struct therefore changes the file format.
std::string EncodeReplayFile(const std::vector<ReplayFrame>& frames) {
  ReplayFileHeader header{};
  // Takes the field's full size, so the constant must be at least that long.
  std::memcpy(header.magic, kReplayMagic, sizeof header.magic);
  header.version = kReplayVersion;
  header.headerSize = sizeof(ReplayFileHeader);
  header.frameCount = static_cast<int32_t>(frames.size());
  header.frameSize = sizeof(ReplayFrame);
  std::string bytes(sizeof header + frames.size() * sizeof(ReplayFrame), '\0');
  std::memcpy(bytes.data(), &header, sizeof header);
  if (!frames.empty()) std::memcpy(bytes.data() + sizeof header, frames.data(), frames.size() * sizeof(ReplayFrame));
  return bytes;
}
