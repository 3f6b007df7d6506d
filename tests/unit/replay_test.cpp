#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "file_dialog.h"
#include "game_state.h"
#include "log_capture.h"
#include "replay.h"
#include "rules_world.h"
#include "temp_files.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::LogCapture;
using testsupport::ReadFile;
using testsupport::RulesWorld;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::string Bytes(const std::vector<ReplayFrame>& frames) {
  return std::string(reinterpret_cast<const char*>(frames.data()), frames.size() * sizeof(ReplayFrame));
}

ReplayFrame ValidFrame(float z) {
  ReplayFrame f{};
  f.rotation[3] = 1.0f;
  f.position[2] = z;
  f.velocity[2] = 10.0f;
  f.engineSpeed = 0.4f;
  f.driveshaftSpeed = 0.3f;
  f.stageTime = z;
  f.gear = 3;
  return f;
}

std::vector<std::string> MessageTexts() {
  std::vector<std::string> texts;
  for (const HudMessage& m : game.messages.entries)
    texts.push_back(m.text);
  return texts;
}

TEST(Replay, RecordsTheDrivenCarSavesLoadsAndPlaysItBackPoseForPose) {
  TempDir dir("kestravel-replay");
  RulesWorld world;
  world.AddGround(0.0f);
  world.BuildDefaultCar({0, 0.7f, 0});
  world.Step(400); // settle on the springs
  car.ShiftToGear(CarController::kFirst);
  car.throttleInput = 1.0f;
  car.clutchInput = 1.0f;
  car.steerInput = 0.3f;
  game.pcar.steerInput = 0.3f;
  // An axis bound without normalising reads below zero: stored as 0, not wrapped.
  car.brakeInput = -0.5f;
  game.replay.state = Recording;
  world.Step(1200);
  game.replay.state = Idle;

  const std::vector<ReplayFrame> recorded = game.replay.frames;
  ASSERT_EQ(recorded.size(), 1200u);
  EXPECT_GT(recorded.back().position[2], recorded.front().position[2] + 5.0f) << "the car drove off";
  EXPECT_EQ(recorded.back().throttle, 255);
  EXPECT_EQ(recorded.back().brake, 0);
  EXPECT_EQ(recorded.back().clutch, 255);
  EXPECT_EQ(recorded.back().steer, 38);
  EXPECT_GE(recorded.back().gear, CarController::kFirst);
  for (const ReplayFrame& f : recorded)
    ASSERT_EQ(CheckReplayFrame(f), "") << "every recorded frame passes the loader's checks";

  const fs::path file = dir / "run.kvr";
  ASSERT_TRUE(game.replay.Save(file));
  EXPECT_EQ(fs::file_size(file), 32u + 64u * recorded.size());
  game.replay.frames.clear();
  LogCapture log;
  ASSERT_TRUE(game.replay.Load(file));
  EXPECT_TRUE(log.Contains("Loaded replay from file: " + file.string() + ", version: 2, dataSize: 1200"));
  EXPECT_EQ(Bytes(game.replay.frames), Bytes(recorded));
  EXPECT_TRUE(game.replay.IsPlaying());
  EXPECT_EQ(game.replay.cursor, 0);

  // Let the car drive on elsewhere first: playback puts it back on each pose.
  game.replay.state = Idle;
  world.Step(200);
  game.replay.StartPlayback();
  EXPECT_EQ(game.stageTime, -3.0f);
  for (size_t i = 0; i < recorded.size(); ++i) {
    world.Step();
    const btTransform t = game.pcar.body.GetTransform();
    const ReplayFrame& f = recorded[i];
    ASSERT_EQ(ToGlm(t.getOrigin()), glm::vec3(f.position[0], f.position[1], f.position[2])) << "frame " << i;
    const btQuaternion q = t.getRotation();
    ASSERT_NEAR(std::abs(q.dot(btQuaternion(f.rotation[0], f.rotation[1], f.rotation[2], f.rotation[3]))), 1.0f,
                1e-6f)
        << "frame " << i;
    ASSERT_EQ(game.pcar.body.GetLinearVelocity(), glm::vec3(f.velocity[0], f.velocity[1], f.velocity[2]));
    ASSERT_EQ(game.stageTime, f.stageTime);
  }
  EXPECT_EQ(game.replay.cursor, 0) << "playback loops";
}

// Each hostile file is refused with its log line and one message, and the
// frames and state held stay exactly as they were.
TEST(Replay, HostileFilesAreRefusedAndTheHeldFramesKept) {
  TempDir dir("kestravel-replay");
  const std::vector<ReplayFrame> good = {ValidFrame(1), ValidFrame(2)};
  const std::string valid = EncodeReplayFile(good);
  auto withInt = [&](size_t offset, int32_t value) {
    std::string bytes = valid;
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  auto withFrame = [&](const std::function<void(ReplayFrame&)>& change) {
    std::vector<ReplayFrame> frames = good;
    change(frames[1]);
    return EncodeReplayFile(frames);
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::string bytes;
    std::string log;
    std::string message;
  };
  const std::string damaged = "Replay file is damaged";
  const Case cases[] = {
      {"empty", "", "less than a header", damaged},
      {"short header", valid.substr(0, 20), "less than a header", damaged},
      {"wrong magic", withInt(0, 0x4b534558), "File is not a Kestravel Rally replay.",
       "File is not a Kestravel Rally replay"},
      {"version 1", withInt(16, 1), "Trying to load a version 1 replay. V1 replays cannot be loaded any more.",
       "V1 replays no longer compatible"},
      {"version 3", withInt(16, 3),
       "Trying to load a 3 version replay. This is higher than the current 2 version. Update the game, please. :)",
       "Cannot load a higher version replay"},
      {"header size", withInt(20, 33), "header size 33 and frame size 64 are not 32 and 64", damaged},
      {"frame size", withInt(28, 60), "header size 32 and frame size 60 are not 32 and 64", damaged},
      {"negative count", withInt(24, -1), "frame count -1 is outside", damaged},
      {"huge count", withInt(24, 0x7fffffff), "frame count 2147483647 is outside", damaged},
      {"count past the data", withInt(24, 3), "the file holds 160 bytes, 3 frames need 224", damaged},
      {"data past the count", withInt(24, 1), "the file holds 160 bytes, 1 frames need 96", damaged},
      {"trailing byte", valid + std::string(1, 'x'), "the file holds 161 bytes", damaged},
      {"NaN position", withFrame([&](ReplayFrame& f) { f.position[1] = nan; }), "frame 1: a value is not a finite",
       damaged},
      {"infinite time", withFrame([&](ReplayFrame& f) { f.stageTime = inf; }), "frame 1: a value is not a finite",
       damaged},
      {"zero quaternion", withFrame([](ReplayFrame& f) { f.rotation[3] = 0.0f; }), "not a unit quaternion",
       damaged},
      {"long quaternion", withFrame([](ReplayFrame& f) { f.rotation[0] = 0.5f; }), "not a unit quaternion",
       damaged},
      {"engine speed", withFrame([](ReplayFrame& f) { f.engineSpeed = 1.5f; }), "a speed is outside [0, 1]",
       damaged},
      {"driveshaft speed", withFrame([](ReplayFrame& f) { f.driveshaftSpeed = -0.1f; }),
       "a speed is outside [0, 1]", damaged},
      {"gear", withFrame([](ReplayFrame& f) { f.gear = 8; }), "the gear is out of range", damaged},
  };

  const std::vector<ReplayFrame> held = {ValidFrame(7), ValidFrame(8), ValidFrame(9)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "bad.kvr";
    ASSERT_TRUE(WriteFile(file, c.bytes));
    game.replay.frames = held;
    game.replay.state = Recording;
    game.replay.cursor = 2;
    game.messages.entries.clear();
    LogCapture log;
    EXPECT_FALSE(game.replay.Load(file));
    const std::vector<std::string> errors = log.Messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.log), std::string::npos) << errors[0];
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(Bytes(game.replay.frames), Bytes(held));
    EXPECT_EQ(game.replay.state, Recording);
    EXPECT_EQ(game.replay.cursor, 2);
  }

  // Paths that are no regular file fail at once, without blocking on a FIFO.
  ASSERT_EQ(::mkfifo((dir / "fifo.kvr").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.kvr");
  for (const char* name : {"fifo.kvr", "folder.kvr", "missing.kvr"}) {
    SCOPED_TRACE(name);
    game.replay.frames = held;
    game.messages.entries.clear();
    LogCapture log;
    EXPECT_FALSE(game.replay.Load(dir / name));
    EXPECT_EQ(log.Messages(spdlog::level::err).size(), 1u);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Cannot open the replay file"});
    EXPECT_EQ(Bytes(game.replay.frames), Bytes(held));
  }
}

TEST(Replay, FilesThatLoad) {
  TempDir dir("kestravel-replay");
  // No frames: a 32-byte file that loads as an idle, empty replay.
  game.replay.state = Playing;
  ASSERT_TRUE(game.replay.Save(dir / "empty.kvr"));
  EXPECT_EQ(fs::file_size(dir / "empty.kvr"), 32u);
  game.replay.frames = {ValidFrame(1)};
  ASSERT_TRUE(game.replay.Load(dir / "empty.kvr"));
  EXPECT_TRUE(game.replay.frames.empty());
  EXPECT_EQ(game.replay.state, Idle);

  // Version 0 reads as version 2.
  std::string bytes = EncodeReplayFile({ValidFrame(1), ValidFrame(2)});
  const int32_t zero = 0;
  std::memcpy(bytes.data() + 16, &zero, 4);
  ASSERT_TRUE(WriteFile(dir / "v0.kvr", bytes));
  LogCapture log;
  ASSERT_TRUE(game.replay.Load(dir / "v0.kvr"));
  EXPECT_EQ(game.replay.frames.size(), 2u);
  EXPECT_EQ(game.replay.state, Playing);
  EXPECT_TRUE(log.Contains("version: 0, dataSize: 2"));

  // The header as written: magic and its NUL, version 2, sizes 32 and 64, the count.
  const std::string header = EncodeReplayFile({ValidFrame(1)}).substr(0, 32);
  EXPECT_EQ(header.substr(0, 16), std::string("KESTRAVELREPLAY\0", 16));
  int32_t fields[4];
  std::memcpy(fields, header.data() + 16, 16);
  EXPECT_EQ(fields[0], 2);
  EXPECT_EQ(fields[1], 32);
  EXPECT_EQ(fields[2], 1);
  EXPECT_EQ(fields[3], 64);
}

TEST(Replay, AFailedSaveIsReportedAndKeepsTheOldFile) {
  TempDir dir("kestravel-replay");
  game.replay.frames = {ValidFrame(1)};
  LogCapture log;
  EXPECT_FALSE(game.replay.Save(dir / "missing" / "run.kvr"));
  EXPECT_TRUE(log.Contains("Could not save the replay into file: "));
  EXPECT_FALSE(log.Contains("Saved replay"));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Could not save the replay"});

  // A write that runs out of room leaves the previous replay whole.
  const fs::path file = dir / "run.kvr";
  ASSERT_TRUE(game.replay.Save(file));
  const std::string before = ReadFile(file);
  game.replay.frames.assign(4096, ValidFrame(2));
  {
    testsupport::FileSizeLimit limit(64 * 1024);
    EXPECT_FALSE(game.replay.Save(file));
  }
  EXPECT_EQ(ReadFile(file), before);
}

TEST(Replay, RecordingStopsAtAnHourOfSubSteps) {
  game.replay.frames.resize(static_cast<size_t>(kMaxReplayFrames) - 1, ValidFrame(1));
  game.replay.Record(ValidFrame(2));
  EXPECT_TRUE(game.messages.entries.empty());
  for (int i = 0; i < 3; ++i)
    game.replay.Record(ValidFrame(3));
  EXPECT_EQ(game.replay.frames.size(), static_cast<size_t>(kMaxReplayFrames));
  EXPECT_EQ(game.replay.frames.back().position[2], 2.0f);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Replay is full, recording stopped"});
}

TEST(Replay, InputBytesAreClampedBeforeTheCast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float value;
    int input, steer;
  } cases[] = {{-0.5f, 0, -63}, {0.0f, 0, 0},    {0.5f, 127, 63}, {1.0f, 255, 127},
               {1.5f, 255, 127}, {-2.0f, 0, -127}, {nan, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ReplayInputByte(c.value), c.input);
    EXPECT_EQ(ReplaySteerByte(c.value), c.steer);
  }
}

TEST(Replay, StartPlayback) {
  game.replay.StartPlayback();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"No replay recorded"});
  EXPECT_EQ(game.replay.state, Idle);

  game.replay.frames = {ValidFrame(1), ValidFrame(2), ValidFrame(3)};
  game.timingRunning = true;
  game.stageTime = 40.0f;
  game.nextCheckpoint = 2;
  game.splits = {10.0f, 20.0f};
  game.finishedAt = 5.0f;
  game.checkpointCount = 0; // free roam too
  game.replay.cursor = 2;
  game.replay.StartPlayback();
  EXPECT_TRUE(game.replay.IsPlaying());
  EXPECT_EQ(game.replay.cursor, 0);
  EXPECT_FALSE(game.timingRunning);
  EXPECT_EQ(game.stageTime, -3.0f);
  EXPECT_EQ(game.nextCheckpoint, 0);
  EXPECT_TRUE(game.splits.empty());
  EXPECT_EQ(game.finishedAt, 0.0f);

  // Again while playing: the cursor stays, the clock is reset.
  game.replay.cursor = 2;
  game.stageTime = 3.0f;
  game.replay.StartPlayback();
  EXPECT_EQ(game.replay.cursor, 2);
  EXPECT_EQ(game.stageTime, -3.0f);
}

TEST(Replay, DialogOpensModalAndCannotBeSwitchedWhileOpen) {
  TempDir dir("kestravel-replay");
  const fs::path previous = fs::current_path();
  fs::current_path(dir.Path());
  FileDialog& dialog = FileDialog::Instance();

  game.cursorOverride = false;
  EXPECT_TRUE(OpenReplayDialog(false));
  EXPECT_TRUE(dialog.IsOpened());
  EXPECT_EQ(dialog.Key(), "file_dialog");
  EXPECT_EQ(dialog.Flags(), FileDialogFlags_Modal | FileDialogFlags_ConfirmOverwrite);
  EXPECT_EQ(dialog.Model().Filter(), ".kvr");
  EXPECT_TRUE(fs::is_directory(dir / "replays")) << "the start folder is created";
  EXPECT_EQ(game.replayDialogMode, 0);
  EXPECT_TRUE(game.cursorOverride);

  // A Load click while the Save dialog is open changes nothing.
  EXPECT_FALSE(OpenReplayDialog(true));
  EXPECT_EQ(game.replayDialogMode, 0);
  EXPECT_EQ(dialog.Flags(), FileDialogFlags_Modal | FileDialogFlags_ConfirmOverwrite);

  dialog.Close();
  EXPECT_TRUE(OpenReplayDialog(true));
  EXPECT_EQ(game.replayDialogMode, 1);
  EXPECT_EQ(dialog.Flags(), FileDialogFlags_Modal);
  dialog.Close();
  fs::current_path(previous);
}

} // namespace
