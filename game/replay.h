#pragma once

#include <cstdint>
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

class ReplayRecorder {
public:
  std::vector<ReplayFrame> frames;
  ReplayState state = Idle;
  float playbackSpeed = 1.0f;
  int cursor = 0;
  MessageLog* messages = nullptr;

  // Playing with at least one frame.
  bool IsPlaying() const { return state == Playing && !frames.empty(); }
};
