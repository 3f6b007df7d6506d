/*
 * Tests replays from recording to playback, with the physics running where a test needs it. While
 * the recorder is Recording, each world.Step adds one frame; Save encodes the frames into a .kvr
 * file, and Load checks the header and every frame before it replaces what is held. While Playing,
 * each step puts one frame back on the car and its clock. The tests share the globals game, car
 * and timingRules, so a test has to set whatever it relies on beyond the recorder and the
 * messages.
 */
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
#include "timing.h"

namespace fs = std::filesystem;
using testsupport::LogCapture;
using testsupport::ReadFile;
using testsupport::RulesWorld;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Compares frames as raw memory, which is stricter than comparing floats: 0 and -0 differ here,
// and a NaN equals itself if its bits match.
std::string Bytes(const std::vector<ReplayFrame>& frames) {
  return std::string(reinterpret_cast<const char*>(frames.data()), frames.size() * sizeof(ReplayFrame));
}

// Builds a frame that passes CheckReplayFrame: an identity quaternion (0, 0, 0, 1), speeds within
// [0, 1] and a gear in range. z serves as both position and stage time, so tests can tell frames
// apart by it; it has to stay within 50000 for the frame to remain valid.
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

// Comparing the whole list with a single text also proves that no second message was posted.
std::vector<std::string> MessageTexts() {
  std::vector<std::string> texts;
  for (const HudMessage& m : game.messages.entries)
    texts.push_back(m.text);
  return texts;
}

// Each test starts from an empty recorder and message log.
class Replay : public ::testing::Test {
protected:
  // Only the recorder and the messages are reset. The clock, the checkpoints and the car controls
  // keep what an earlier test left in them.
  void SetUp() override {
    game.replay = ReplayRecorder();
    game.messages.entries.clear();
  }
};

TEST_F(Replay, RecordsTheDrivenCarSavesLoadsAndPlaysItBackPoseForPose) {
  TempDir dir("kestravel-replay");
  RulesWorld world;
  world.AddGround(0.0f);
  world.BuildDefaultCar({0, 0.7f, 0});
  // The recorder is still idle here, so these steps add no frames.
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
  // 0.3 * 127 is 38.1, and the cast drops the fraction.
  EXPECT_EQ(recorded.back().steer, 38);
  EXPECT_GE(recorded.back().gear, CarController::kFirst);
  // Otherwise the game could write a file that it then refuses to load.
  for (const ReplayFrame& f : recorded)
    ASSERT_EQ(CheckReplayFrame(f), "") << "every recorded frame passes the loader's checks";

  const fs::path file = dir / "run.kvr";
  ASSERT_TRUE(game.replay.Save(file));
  // A 32-byte header and 64 bytes a frame: 32 + 64 * 1200 = 76832.
  EXPECT_EQ(fs::file_size(file), 32u + 64u * recorded.size());
  // Emptied first, so the comparison after Load can only succeed with frames that came from the
  // file.
  game.replay.frames.clear();
  LogCapture log;
  ASSERT_TRUE(game.replay.Load(file));
  EXPECT_TRUE(log.Contains("Loaded replay from file: " + file.string() + ", version: 2, dataSize: 1200"));
  EXPECT_EQ(Bytes(game.replay.frames), Bytes(recorded));
  // Loading a file with frames starts playback at once, from the first frame.
  EXPECT_TRUE(game.replay.IsPlaying());
  EXPECT_EQ(game.replay.cursor, 0);

  // Let the car drive on elsewhere first: playback puts it back on each pose.
  game.replay.state = Idle;
  world.Step(200);
  // Starts from Idle on purpose: a call while already playing would leave the cursor where it is.
  game.replay.StartPlayback();
  EXPECT_EQ(game.stageTime, -3.0f);
  for (size_t i = 0; i < recorded.size(); ++i) {
    world.Step();
    const btTransform t = game.pcar.body.GetTransform();
    const ReplayFrame& f = recorded[i];
    // Exact equality holds only if the frame has the last word in the step; any integration after
    // it would carry the moving body off the pose.
    ASSERT_EQ(ToGlm(t.getOrigin()), glm::vec3(f.position[0], f.position[1], f.position[2])) << "frame " << i;
    const btQuaternion q = t.getRotation();
    // Bullet keeps the rotation as a matrix, so the quaternion read back carries rounding and may
    // have its sign flipped. q and -q are the same rotation, hence the absolute dot product near
    // 1.
    ASSERT_NEAR(std::abs(q.dot(btQuaternion(f.rotation[0], f.rotation[1], f.rotation[2], f.rotation[3]))), 1.0f,
                1e-6f)
        << "frame " << i;
    ASSERT_EQ(game.pcar.body.GetLinearVelocity(), glm::vec3(f.velocity[0], f.velocity[1], f.velocity[2]));
    ASSERT_EQ(game.stageTime, f.stageTime);
  }
  // After the last of the 1200 frames the cursor wraps to the first one.
  EXPECT_EQ(game.replay.cursor, 0) << "playback loops";
}

// Each entry into slew mode adds its penalty to a running clock, also after
// the finish: a run with nine entries records clocks past 90,000 s, and it
// loads back frame for frame. So does the largest clock the game can reach,
// where the penalty no longer moves the float clock (2^38 s).
TEST_F(Replay, RecordingsWithSlewPenaltiesLoadBackFrameForFrame) {
  TempDir dir("kestravel-replay");
  RulesWorld world;
  world.AddCheckpoint(1, {0, 0, 20}, {10, 6, 1});
  world.AddCheckpoint(2, {0, 0, 40}, {10, 6, 1});
  world.BuildBoxCar({0, 0, 0});
  game.checkpointCount = 2;
  game.intro = false;
  timingRules = TimingRules();
  // Keeps a record written at the finish inside the temporary folder.
  timingRules.recordPath = (dir / "record.ini").string();
  game.replay.messages = &game.messages;
  game.replay.state = Recording;
  StartTiming();
  int entriesAfterTheFinish = 0;
  for (int entry = 0; entry < 9; ++entry) {
    // Pushes the car on toward the checkpoints at z 20 and 40 in every round, since it has to pass
    // both for the later entries to fall after the finish.
    game.pcar.body.SetLinearVelocity({0, 0, 10});
    world.Step(200);
    if (game.nextCheckpoint == game.checkpointCount) ++entriesAfterTheFinish;
    SetSlewMode(true);
    // If the switch did not take hold, the round would add no penalty and the clock check below
    // would mean nothing.
    ASSERT_TRUE(game.slewMode);
    world.Step(20);
    SetSlewMode(false);
  }
  world.Step(20);
  game.replay.state = Idle;
  EXPECT_EQ(game.nextCheckpoint, game.checkpointCount);
  EXPECT_GT(entriesAfterTheFinish, 0);
  const std::vector<ReplayFrame> recorded = game.replay.frames;
  // Nine rounds of 200 driving and 20 slewing steps, then 20 more: 2000 frames. Recording goes on
  // through slew mode and past the finish.
  ASSERT_EQ(recorded.size(), 9u * 220u + 20u);
  // The clock can run far ahead of the number of frames, so a loader limit on stage time cannot be
  // derived from the length of a recording.
  EXPECT_GT(recorded.back().stageTime, 90000.0f);

  const fs::path file = dir / "slew.kvr";
  ASSERT_TRUE(game.replay.Save(file));
  game.replay.frames.clear();
  ASSERT_TRUE(game.replay.Load(file));
  EXPECT_EQ(Bytes(game.replay.frames), Bytes(recorded));

  // As if slew mode had been entered some 27 million times.
  game.replay = ReplayRecorder();
  game.replay.messages = &game.messages;
  game.replay.state = Recording;
  // Just below 2^38 neighbouring floats lie 16384 apart, from there on 32768. A penalty of more
  // than 8192 and less than 16384 therefore rounds up to the next float below 2^38 and rounds away
  // at it. The start lies three such floats short of the limit.
  game.stageTime = 274877906944.0f - 3 * 16384.0f;
  float before = 0.0f;
  // Ends at the first round that leaves the clock unchanged; the bound of 10 stops the loop if the
  // clock never settles. before starts at 0, which differs from the clock, so the first round
  // always runs.
  for (int i = 0; i < 10 && game.stageTime != before; ++i) {
    before = game.stageTime;
    SetSlewMode(true);
    world.Step();
    SetSlewMode(false);
    world.Step();
  }
  EXPECT_EQ(game.stageTime, 274877906944.0f) << "the clock stands still at 2^38 s";
  game.replay.state = Idle;
  const std::vector<ReplayFrame> extreme = game.replay.frames;
  // Guards the back() below, which is undefined on an empty vector.
  ASSERT_FALSE(extreme.empty());
  EXPECT_EQ(extreme.back().stageTime, 274877906944.0f);
  ASSERT_TRUE(game.replay.Save(file));
  game.replay.frames.clear();
  ASSERT_TRUE(game.replay.Load(file));
  EXPECT_EQ(Bytes(game.replay.frames), Bytes(extreme));
}

// Each hostile file is refused with its log line and one message, and the
// frames and state held stay exactly as they were.
TEST_F(Replay, HostileFilesAreRefusedAndTheHeldFramesKept) {
  TempDir dir("kestravel-replay");
  const std::vector<ReplayFrame> good = {ValidFrame(1), ValidFrame(2)};
  const std::string valid = EncodeReplayFile(good);
  // Overwrites four bytes of the valid file at a given offset: 0 is in the magic, 16 the version,
  // 20 the header size, 24 the frame count and 28 the frame size. offset + 4 must stay within the
  // 160 bytes, as nothing checks it.
  auto withInt = [&](size_t offset, int32_t value) {
    std::string bytes = valid;
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  // Spoils the second frame and encodes again, so the header still fits and only the frame checks
  // can refuse the file. It also shows that checking goes on past frame 0, and that messages count
  // frames from 0.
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
  // The valid file has 32 + 2 * 64 = 160 bytes. A count of 3 needs 224 and a count of 1 needs 96;
  // both are refused, so the size has to match exactly. In the "fast" case each axis stays below
  // 1000 m/s, but the length is 580 * sqrt(3), about 1004.59.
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
      // Just past what a car on a stage can have (stage_limits.h).
      {"far position", withFrame([](ReplayFrame& f) { f.position[1] = -50001.0f; }),
       "frame 1: the position (0, -50001, 2) lies beyond 50000 m on an axis", damaged},
      {"fast", withFrame([](ReplayFrame& f) { f.velocity[0] = f.velocity[1] = f.velocity[2] = 580.0f; }),
       "frame 1: the speed 1004.5895 m/s is above 1000 m/s", damaged},
      {"steer", withFrame([](ReplayFrame& f) { f.smoothedSteer = -1.02f; }),
       "frame 1: the smoothed steer -1.02 is outside [-1.01, 1.01]", damaged},
      // Past 2^38 s, where the clock's own penalties stop moving it.
      {"long run", withFrame([](ReplayFrame& f) { f.stageTime = 2.75e11f; }),
       "frame 1: the stage time 275000000000 s is outside [-274877906944, 274877906944]", damaged},
  };

  // These frames differ in number and content from those in the files, so even a partly applied
  // load would show up in the byte comparison.
  const std::vector<ReplayFrame> held = {ValidFrame(7), ValidFrame(8), ValidFrame(9)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "bad.kvr";
    ASSERT_TRUE(WriteFile(file, c.bytes));
    game.replay.frames = held;
    // State and cursor are set to values that a successful load would replace, which makes an
    // early write to either visible.
    game.replay.state = Recording;
    game.replay.cursor = 2;
    game.messages.entries.clear();
    LogCapture log;
    EXPECT_FALSE(game.replay.Load(file));
    const std::vector<std::string> errors = log.Messages(spdlog::level::err);
    // An assert, because errors[0] is read next.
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
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // open would hang the test instead of failing it.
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

TEST_F(Replay, FilesThatLoad) {
  TempDir dir("kestravel-replay");
  // No frames: a 32-byte file that loads as an idle, empty replay.
  game.replay.state = Playing;
  ASSERT_TRUE(game.replay.Save(dir / "empty.kvr"));
  EXPECT_EQ(fs::file_size(dir / "empty.kvr"), 32u);
  // A frame is held before loading, to show that an empty file replaces it and does not count as a
  // failed load.
  game.replay.frames = {ValidFrame(1)};
  ASSERT_TRUE(game.replay.Load(dir / "empty.kvr"));
  EXPECT_TRUE(game.replay.frames.empty());
  EXPECT_EQ(game.replay.state, Idle);

  // Version 0 reads as version 2.
  std::string bytes = EncodeReplayFile({ValidFrame(1), ValidFrame(2)});
  const int32_t zero = 0;
  // The version sits right behind the 16-byte magic.
  std::memcpy(bytes.data() + 16, &zero, 4);
  ASSERT_TRUE(WriteFile(dir / "v0.kvr", bytes));
  LogCapture log;
  ASSERT_TRUE(game.replay.Load(dir / "v0.kvr"));
  EXPECT_EQ(game.replay.frames.size(), 2u);
  EXPECT_EQ(game.replay.state, Playing);
  // The log gives the version as the file states it, 0, and not the 2 it is read as.
  EXPECT_TRUE(log.Contains("version: 0, dataSize: 2"));

  // A frame at every limit of a car on a stage loads, the steer of a -128 steer byte too.
  ReplayFrame edge = ValidFrame(-50000.0f);
  edge.position[0] = 50000.0f;
  // 600 and 800 with nothing on y make a speed of exactly 1000 m/s, so the limit itself is still
  // allowed.
  edge.velocity[0] = 600.0f;
  edge.velocity[2] = 800.0f;
  // About -1.0079: a limit of exactly 1 would refuse this steer value.
  edge.smoothedSteer = -128 / 127.0f;
  edge.stageTime = 274877906944.0f; // 2^38
  EXPECT_EQ(CheckReplayFrame(edge), "");
  edge.stageTime = -274877906944.0f;
  edge.smoothedSteer = 1.01f;
  EXPECT_EQ(CheckReplayFrame(edge), "");

  // The header as written: magic and its NUL, version 2, sizes 32 and 64, the count.
  const std::string header = EncodeReplayFile({ValidFrame(1)}).substr(0, 32);
  // The explicit length keeps the NUL in the expected string; without it the constructor would
  // stop after 15 characters.
  EXPECT_EQ(header.substr(0, 16), std::string("KESTRAVELREPLAY\0", 16));
  int32_t fields[4];
  // The four ints fill bytes 16 to 31 in this order: version, header size, frame count, frame
  // size.
  std::memcpy(fields, header.data() + 16, 16);
  EXPECT_EQ(fields[0], 2);
  EXPECT_EQ(fields[1], 32);
  EXPECT_EQ(fields[2], 1);
  EXPECT_EQ(fields[3], 64);
}

TEST_F(Replay, AFailedSaveIsReportedAndKeepsTheOldFile) {
  TempDir dir("kestravel-replay");
  game.replay.frames = {ValidFrame(1)};
  LogCapture log;
  // Save does not create the missing folder, so the write has nowhere to go.
  EXPECT_FALSE(game.replay.Save(dir / "missing" / "run.kvr"));
  EXPECT_TRUE(log.Contains("Could not save the replay into file: "));
  EXPECT_FALSE(log.Contains("Saved replay"));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Could not save the replay"});

  // A write that runs out of room leaves the previous replay whole.
  const fs::path file = dir / "run.kvr";
  ASSERT_TRUE(game.replay.Save(file));
  const std::string before = ReadFile(file);
  // 4096 frames need 262176 bytes, four times the 65536 allowed below, so the write breaks off
  // partway.
  game.replay.frames.assign(4096, ValidFrame(2));
  {
    // Scoped by the braces, so the limit is gone again before the comparison.
    testsupport::FileSizeLimit limit(64 * 1024);
    EXPECT_FALSE(game.replay.Save(file));
  }
  // Holds only if the new data never goes straight over the old file.
  EXPECT_EQ(ReadFile(file), before);
}

TEST_F(Replay, RecordingStopsAtAnHourOfSubSteps) {
  // Filled to one short of the limit, so the next frame takes the last free place.
  game.replay.frames.resize(static_cast<size_t>(kMaxReplayFrames) - 1, ValidFrame(1));
  game.replay.Record(ValidFrame(2));
  // Taking the last place is still an ordinary record; only a frame that finds no room brings the
  // message.
  EXPECT_TRUE(game.messages.entries.empty());
  for (int i = 0; i < 3; ++i)
    game.replay.Record(ValidFrame(3));
  EXPECT_EQ(game.replay.frames.size(), static_cast<size_t>(kMaxReplayFrames));
  // The frames with z 3 were dropped, not swapped in for older ones, and three refusals gave a
  // single message.
  EXPECT_EQ(game.replay.frames.back().position[2], 2.0f);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Replay is full, recording stopped"});
}

// Casting a NaN or an out-of-range float to an integer type is undefined in C++, so the value has
// to be brought into range first. Fractions are cut toward zero: 0.5 gives 127 of 255 and 63 of
// 127, and -0.5 gives -63. Steer is held at -1, so -2 gives -127 and the byte never becomes -128.
TEST_F(Replay, InputBytesAreClampedBeforeTheCast) {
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

TEST_F(Replay, StartPlayback) {
  // With no frames the call only posts a message and leaves the recorder idle.
  game.replay.StartPlayback();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"No replay recorded"});
  EXPECT_EQ(game.replay.state, Idle);

  game.replay.frames = {ValidFrame(1), ValidFrame(2), ValidFrame(3)};
  // Each timing field gets a value other than its reset value, so one that StartPlayback forgot
  // would show.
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

TEST_F(Replay, DialogOpensModalAndCannotBeSwitchedWhileOpen) {
  TempDir dir("kestravel-replay");
  const fs::path previous = fs::current_path();
  // The dialog creates its "replays" folder relative to the working directory, so the test moves
  // into the temporary folder first. The old directory is restored at the end; an ASSERT in
  // between would return early and skip that.
  fs::current_path(dir.Path());
  // One shared instance: a dialog left open here would still be open for the next test.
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
  // The mode must go on matching the dialog on screen. Switched to 1 now, it would stand for
  // loading while the open dialog still carries the overwrite check of a save.
  EXPECT_EQ(game.replayDialogMode, 0);
  EXPECT_EQ(dialog.Flags(), FileDialogFlags_Modal | FileDialogFlags_ConfirmOverwrite);

  dialog.Close();
  EXPECT_TRUE(OpenReplayDialog(true));
  EXPECT_EQ(game.replayDialogMode, 1);
  EXPECT_EQ(dialog.Flags(), FileDialogFlags_Modal);
  dialog.Close();
  fs::current_path(previous);
}


bool Finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Each value of a frame that reaches the car body, at 3e38 either way in frame
// 200 of 400: the loader refuses the file. Played anyway (and for the angular
// velocity, which frames do not hold, put on the body during playback), it may
// throw the body out of the simulation; a restart of the stage then still
// gives a car that is simulated, finite and drives off.
TEST_F(Replay, HugeValuesAreRefusedOrARestartGivesADrivableCar) {
  TempDir dir("kestravel-replay");
  RulesWorld world;
  world.AddGround(0.0f);
  world.BuildDefaultCar({0, 0.7f, 0});
  // The same spot the car was built at, so RestartStage returns it to a place just above the
  // ground.
  game.startPosition = {0, 0.7f, 0};
  game.startRotation = {0, 0, 0};
  game.autoRecordReplay = false;
  std::vector<ReplayFrame> good;
  for (int i = 0; i < 400; ++i) {
    // 0.025 m a frame at the 10 m/s of ValidFrame is 0.0025 s, which matches the stage times; the
    // untouched frames describe one steady drive to z 9.975.
    ReplayFrame f = ValidFrame(i * 0.025f);
    f.position[1] = 0.7f;
    f.stageTime = i * 0.0025f;
    good.push_back(f);
  }

  // change and refusal are null together: such a case leaves the file valid, expects it to load,
  // and puts its value on the body during playback.
  struct Case {
    const char* name;
    void (*change)(ReplayFrame&, float); // null: the value goes on the body
    const char* refusal;
  };
  const Case cases[] = {
      {"position", [](ReplayFrame& f, float v) { f.position[0] = v; }, "the position"},
      {"velocity", [](ReplayFrame& f, float v) { f.velocity[2] = v; }, "the speed"},
      {"angular velocity", nullptr, nullptr},
      {"smoothed steer", [](ReplayFrame& f, float v) { f.smoothedSteer = v; }, "the smoothed steer"},
      {"stage time", [](ReplayFrame& f, float v) { f.stageTime = v; }, "the stage time"},
  };
  for (const Case& c : cases) {
    // 3e38 is still finite, just below the float maximum of about 3.4e38, so a check for NaN and
    // infinity lets it pass and only the range limits can catch it. Its square overflows to
    // infinity.
    for (const float value : {3e38f, -3e38f}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(value));
      std::vector<ReplayFrame> frames = good;
      if (c.change) c.change(frames[200], value);
      const fs::path file = dir / "huge.kvr";
      ASSERT_TRUE(WriteFile(file, EncodeReplayFile(frames)));
      game.replay.frames.clear();
      game.messages.entries.clear();
      {
        LogCapture log;
        if (c.refusal) {
          EXPECT_FALSE(game.replay.Load(file));
          const std::vector<std::string> errors = log.Messages(spdlog::level::err);
          ASSERT_EQ(errors.size(), 1u);
          // Naming frame 200 proves that the frames before it passed and that the changed value
          // caused the refusal.
          EXPECT_NE(errors[0].find(std::string("frame 200: ") + c.refusal), std::string::npos) << errors[0];
          EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Replay file is damaged"});
          EXPECT_TRUE(game.replay.frames.empty());
        } else {
          EXPECT_TRUE(game.replay.Load(file));
        }
      }

      // Played as if the loader had let it through.
      RestartStage();
      game.replay.frames = frames;
      // In the angular velocity case Load has already started playback. Going through Idle makes
      // StartPlayback set the cursor to 0, so every case plays from the first frame.
      game.replay.state = Idle;
      game.replay.StartPlayback();
      for (size_t i = 0; i < frames.size(); ++i) {
        // Read before the step, which moves the cursor on. The index stays in range because
        // playback loops over a list of the same size.
        game.pcar.visualSteer = frames[game.replay.cursor].smoothedSteer; // as the driving rules restore it
        // Set just before the step, so the physics moves the body with this value before the
        // frame's pose is put back.
        if (!c.change && i == 200) game.pcar.body.body->setAngularVelocity(btVector3(value, 0, value));
        world.Step();
      }
      game.replay.state = Idle;

      // The restart under test; the one before playback only gives each case the same start.
      RestartStage();
      btRigidBody* body = game.pcar.body.body;
      // Bullet puts a body whose bounding box overflows into DISABLE_SIMULATION, and a plain
      // setActivationState does not bring it out again. The restart therefore has to force the
      // state or use a new body.
      EXPECT_NE(body->getActivationState(), DISABLE_SIMULATION);
      EXPECT_EQ(game.pcar.body.GetPosition(), game.startPosition);
      car.ShiftToGear(CarController::kFirst);
      car.throttleInput = 1.0f;
      car.clutchInput = 1.0f;
      car.brakeInput = 0.0f;
      car.steerInput = game.pcar.steerInput = 0.0f;
      for (int i = 0; i < 800; ++i) {
        world.Step();
        // Checked after every sub-step, so a failure names the first step that went wrong and not
        // just the end result.
        ASSERT_TRUE(Finite(game.pcar.body.GetPosition()) && Finite(game.pcar.body.GetLinearVelocity()) &&
                    Finite(game.pcar.body.GetAngularVelocity()))
            << "sub-step " << i;
        ASSERT_NE(body->getActivationState(), DISABLE_SIMULATION) << "sub-step " << i;
      }
      EXPECT_GT(game.pcar.body.GetPosition().z, 2.0f) << "the car drives off the start";
      // The upper bound catches a car that was flung away, which would also pass the check on z.
      EXPECT_LT(glm::length(game.pcar.body.GetPosition()), 100.0f);
      // The controls are global, so the throttle is released before the next case plays its
      // frames.
      car.throttleInput = 0.0f;
    }
  }
}

} // namespace
