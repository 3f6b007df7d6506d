// libFuzzer target: any bytes as a replay file through the loader's checks.
// A refused file leaves the frames held untouched; an accepted one holds
// exactly its frames, each passing the frame checks, and encodes back to the
// same bytes (the version field aside, which older files may leave at 0).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "replay.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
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
  return 0;
}
