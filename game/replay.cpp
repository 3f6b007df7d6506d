/*
 * Moves car recordings between memory, disk and the physics step. Load reads the bytes under a
 * size limit, has them decoded and goes straight into playback; Save encodes the frames held.
 * StartPlayback and Record set up what the physics tick callback then uses: it appends a frame per
 * sub-step while recording and advances the cursor while playing.
 */
#include "replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <spdlog/spdlog.h>

#include "config_file.h"
#include "engine.h"
#include "file_dialog.h"
#include "game_state.h"
#include "messages.h"
#include "resets.h"
#include "timing.h"

namespace {

// 32 + 1,440,000 * 64 = 92,160,032 bytes, which caps the buffer allocated from the file's reported
// size.
constexpr uint64_t kMaxReplayFileSize = sizeof(ReplayFileHeader) + uint64_t(kMaxReplayFrames) * sizeof(ReplayFrame);

// The whole file, or an error text. Non-blocking open and a regular-file check
// first, so that a FIFO or a directory fails at once.
bool ReadReplayBytes(const std::string& path, std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) error = std::strerror(errno);
  if (ok && !S_ISREG(st.st_mode)) {
    ok = false;
    error = "not a regular file";
  }
  if (ok && uint64_t(st.st_size) > kMaxReplayFileSize) {
    ok = false;
    error = "the file is larger than any replay";
  }
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // End of file before the expected size means the file shrank, which the length check below
      // reports.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != bytes.size()) {
      ok = false;
      error = "the file changed size while it was read";
    }
  }
  ::close(fd);
  return ok;
}

} // namespace

void ReplayRecorder::Message(const std::string& text) {
  (messages ? *messages : game.messages).Push(text);
}

bool ReplayRecorder::Load(const std::filesystem::path& path) {
  std::string bytes, error;
  if (!ReadReplayBytes(path.string(), bytes, error)) {
    spdlog::error("Cannot load replay {}: {}", path.string(), error);
    Message("Cannot open the replay file");
    return false;
  }
  // The decoder leaves the frames alone on failure, and state and cursor change only after
  // success, so a refused file doesn't disturb a running playback.
  ReplayDecodeResult result = DecodeReplayFile(bytes, frames);
  if (!result.ok) {
    if (result.damaged)
      spdlog::error("Cannot load replay {}: {}", path.string(), result.log);
    else
      spdlog::error("{}", result.log);
    Message(result.message);
    return false;
  }
  state = Idle;
  cursor = 0;
  recordingFull = false;
  // A valid file with no frames loads successfully but stays Idle.
  if (!frames.empty()) state = Playing;
  spdlog::info("Loaded replay from file: {}, version: {}, dataSize: {}", path.string(), result.version,
               frames.size());
  return true;
}

bool ReplayRecorder::Save(const std::filesystem::path& path) {
  if (!WriteFileAtomically(path.string(), EncodeReplayFile(frames))) {
    spdlog::error("Could not save the replay into file: {}", path.string());
    Message("Could not save the replay");
    return false;
  }
  spdlog::info("Saved replay into file: {}, version: {}, dataSize: {}", path.string(), kReplayVersion, frames.size());
  return true;
}

void ReplayRecorder::StartPlayback() {
  if (frames.empty()) {
    Message("No replay recorded");
    return;
  }
  // When already playing, the cursor is kept and playback goes on from there; the stage clock,
  // checkpoint and splits below are reset either way.
  if (state != Playing) {
    cursor = 0;
    ResetMovingObjects();
  }
  game.timingRunning = false;
  game.stageTime = -3.0f;
  game.finishedAt = 0.0f;
  game.nextCheckpoint = 0;
  game.splits.clear();
  // The car is the replay's from here, even when playback stops before its
  // first frame is applied (F7 then F6 in the pause menu).
  timingRules.poseFromReplay = true;
  state = Playing;
}

void ReplayRecorder::Record(const ReplayFrame& frame) {
  if (frames.size() >= size_t(kMaxReplayFrames)) {
    if (!recordingFull) {
      recordingFull = true;
      spdlog::warn("Replay recording stopped at {} frames", frames.size());
      Message("Replay is full, recording stopped");
    }
    return;
  }
  // Once there is room again the flag clears, so the next recording to fill up gives its own
  // message.
  recordingFull = false;
  frames.push_back(frame);
}

bool OpenReplayDialog(bool load) {
  const int flags = load ? FileDialogFlags_Modal : FileDialogFlags_Modal | FileDialogFlags_ConfirmOverwrite;
  if (!FileDialog::Instance().OpenDialog("file_dialog", load ? "Load Replay" : "Save Replay", ".kvr", "replays", 1,
                                         flags))
    return false;
  // Reached only when the dialog really opened, so a refused call can't switch a dialog already
  // open from saving to loading.
  game.replayDialogMode = load ? 1 : 0;
  game.cursorOverride = true;
  gEngine.input.SetMouseLock(false);
  return true;
}
