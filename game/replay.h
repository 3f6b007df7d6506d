#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct MessageLog;

// The car's state in one physics sub-step, as stored in replay files.
struct ReplayFrame {
  float rotation[4];    // x, y, z, w
  float position[3];
  float velocity[3];
  uint8_t throttle;
  uint8_t brake;
  uint8_t clutch;
  int8_t steer;
  float smoothedSteer;
  float engineSpeed;
  float driveshaftSpeed;
  float stageTime;
  uint8_t gear;
  uint8_t flags;        // bit 0: headlights on
  uint8_t spare[2];
};
static_assert(sizeof(ReplayFrame) == 64, "replay frames are 64 bytes in memory and on disk");

struct ReplayFileHeader {
  char magic[16];       // "KESTRAVELREPLAY" and a NUL
  int32_t version;
  int32_t headerSize;
  int32_t frameCount;
  int32_t frameSize;
};
static_assert(sizeof(ReplayFileHeader) == 32, "the replay header is 32 bytes");

enum ReplayState : int { Idle = 0, Recording = 1, Playing = 2 };

constexpr int kReplayVersion = 2;
constexpr char kReplayMagic[16] = "KESTRAVELREPLAY";
// An hour of 400 Hz sub-steps: no real run is longer, and it bounds both a
// file's frame count and how far a forgotten recording may grow (92 MB).
constexpr int32_t kMaxReplayFrames = 3600 * 400;

// Outcome of decoding replay file bytes. On failure `log` is the error line
// (for a damaged file, what is wrong with it) and `message` the on-screen
// text; on success `version` is the file's.
struct ReplayDecodeResult {
  bool ok = false;
  bool damaged = false;
  int32_t version = kReplayVersion;
  std::string log;
  std::string message;
};

// Checks a whole replay file and, only when every check passes, replaces
// `frames` with its frames. Never touches `frames` on failure.
ReplayDecodeResult DecodeReplayFile(std::string_view bytes, std::vector<ReplayFrame>& frames);
// Header and frames as a replay file holds them.
std::string EncodeReplayFile(const std::vector<ReplayFrame>& frames);
// An input in [0, 1] as a frame byte (x 255, truncated); a negative or
// non-finite input is 0, so it never wraps.
uint8_t ReplayInputByte(float value);
// A steer in [-1, 1] as a frame byte (x 127, truncated).
int8_t ReplaySteerByte(float value);
// Empty when the frame could be a recorded one, else why not: finite values,
// a unit rotation, speeds in [0, 1], a gear of the gearbox, and a pose,
// velocity, smoothed steer and stage time within the limits of stage_limits.h.
std::string CheckReplayFrame(const ReplayFrame& frame);

class ReplayRecorder {
public:
  std::vector<ReplayFrame> frames;
  ReplayState state = Idle;
  float playbackSpeed = 1.0f;
  int cursor = 0;
  MessageLog* messages = nullptr;

  // Playing with at least one frame.
  bool IsPlaying() const { return state == Playing && !frames.empty(); }

  // Replaces the frames with a file's; a file that fails any check is refused
  // (one error line, one message) and the frames held stay as they are.
  bool Load(const std::filesystem::path& path);
  // Writes every frame to a temporary file renamed over `path`; false (with an
  // error line and a message) when the file could not be written whole.
  bool Save(const std::filesystem::path& path);
  void StartPlayback();
  // Appends one frame while recording; stops at kMaxReplayFrames with one message.
  void Record(const ReplayFrame& frame);

private:
  void Message(const std::string& text);
  bool recordingFull = false;
};

// Opens the modal replay file dialog for loading (true) or saving (false).
// While the dialog is open it is neither reopened nor switched between
// loading and saving: false then, and nothing changes.
bool OpenReplayDialog(bool load);
