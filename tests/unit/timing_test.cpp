#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <GL/glew.h>

#include <GLFW/glfw3.h>

#include "driving_rules.h"
#include "engine.h"
#include "fake_input.h"
#include "game_state.h"
#include "imgui_headless.h"
#include "log_capture.h"
#include "physics_callbacks.h"
#include "rules_world.h"
#include "startup.h"
#include "temp_files.h"
#include "test_support.h"
#include "timing.h"

using testsupport::LogCapture;
using testsupport::ReadFile;
using testsupport::RulesWorld;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The record file's number format: "%f" without trailing zeros and point.
std::string Number(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
  std::string text = buffer;
  while (!text.empty() && text.back() == '0')
    text.pop_back();
  while (!text.empty() && text.back() == '.')
    text.pop_back();
  return text;
}

std::string NumberList(const std::vector<float>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i)
    text += (i ? ", " : "") + Number(values[i]);
  return text;
}

struct OverlayShot {
  float split, total, splitDelta, totalDelta;
  bool hasNoBest;
};

struct StageRun {
  std::vector<float> splits;
  std::vector<OverlayShot> overlays;
  bool newBest = false;
};

// A straight fixture stage along +Z: the car starts at the origin, checkpoint
// 1 is 20 m ahead and the finish (checkpoint 2) 40 m ahead.
class TimingStage : public ::testing::Test {
protected:
  TempDir dir{"kestravel-timing"};
  RulesWorld world;

  void SetUp() override {
    // A stage that has not been driven yet, whatever ran before.
    timingRules = TimingRules();
    timingRules.recordPath = (dir / "record.ini").string();
    game.replay = ReplayRecorder();
    game.replay.messages = &game.messages;
    game.messages.entries.clear();
    game.slewMode = false;
    game.paused = false;
    game.timeScale = 1.0f;
    game.timingRunning = false;
    game.stageTime = 3.0f;
    game.nextCheckpoint = 0;
    game.bestTime = game.lastTime = 0.0f;
    game.bestSplits.clear();
    game.splits.clear();
    game.mapKey = "fixture.ini";
    game.carDisplayName = "vesk12";
    game.autoRecordReplay = false;
    world.AddCheckpoint(1, {0, 0, 20}, {10, 6, 1});
    world.AddCheckpoint(2, {0, 0, 40}, {10, 6, 1});
    world.BuildBoxCar({0, 0, 0});
    game.startPosition = {0, 0, 0};
    game.trackStartPosition = {0, 0, 0};
    game.checkpointCount = 2;
    game.intro = false;
  }

  std::string Record() const { return ReadFile(timingRules.recordPath); }
  bool RecordExists() const { return std::filesystem::exists(timingRules.recordPath); }

  // One frame of the driving rules' start check, then one sub-step.
  void Frame() {
    if (!game.timingRunning && game.stageTime >= 0.0f && StageIsTimed() && !game.replay.IsPlaying())
      StartTiming();
    world.Step();
  }

  void Countdown() {
    for (int i = 0; i < 2000 && !game.timingRunning; ++i)
      Frame();
  }

  // Pushes the car at `speed` until the finish (or 20 simulated seconds).
  StageRun Drive(float speed) {
    StageRun run;
    centerText.text.clear();
    game.pcar.body.SetLinearVelocity({0, 0, speed});
    int seen = game.nextCheckpoint;
    for (int i = 0; i < 8000 && game.nextCheckpoint < game.checkpointCount; ++i) {
      Frame();
      if (game.nextCheckpoint != seen) {
        seen = game.nextCheckpoint;
        const TimingOverlay& o = game.timingOverlay;
        run.overlays.push_back({o.split, o.total, o.splitDelta, o.totalDelta, o.hasNoBest});
      }
    }
    run.splits = game.splits;
    run.newBest = centerText.text == "New best time!";
    return run;
  }

  StageRun RestartAndDrive(float speed) {
    RestartStage();
    Countdown();
    return Drive(speed);
  }

  std::string RecordText(const std::vector<float>& splits) const {
    return "[fixture.ini]\r\ncar = vesk12\r\nbest = " + Number(splits.back()) + "\r\nsplits = " +
           NumberList(splits);
  }
};

TEST_F(TimingStage, RunsThroughTheCheckpointsKeepBestTimeAndSplits) {
  LogCapture log;
  RestartStage();
  EXPECT_EQ(game.stageTime, -3.0f);
  EXPECT_FALSE(game.timingRunning);

  // Touching a checkpoint during the countdown is no part of a run.
  game.pcar.body.SetTransform({0, 0, 20}, glm::quat(1, 0, 0, 0));
  for (int i = 0; i < 10; ++i)
    Frame();
  EXPECT_EQ(game.nextCheckpoint, 0);
  EXPECT_TRUE(game.splits.empty());
  game.pcar.body.SetTransform({0, 0, 0}, glm::quat(1, 0, 0, 0));
  Countdown();
  ASSERT_TRUE(game.timingRunning);
  EXPECT_TRUE(log.Contains("Started timing!"));
  EXPECT_NEAR(game.stageTime, RulesWorld::kDt, 1e-6f) << "the clock starts at 0, then one sub-step";

  // The finish before checkpoint 1 is a skip: ignored.
  game.pcar.body.SetTransform({0, 0, 40}, glm::quat(1, 0, 0, 0));
  for (int i = 0; i < 10; ++i)
    Frame();
  EXPECT_EQ(game.nextCheckpoint, 0);
  EXPECT_TRUE(game.splits.empty());

  // First run, no best yet: 20 m/s, the car's nose reaches each box 17.5 and
  // 37.5 m on (within the contact margins and a sub-step).
  const StageRun first = RestartAndDrive(20.0f);
  ASSERT_EQ(first.splits.size(), 2u) << "each checkpoint is validated once, in order";
  EXPECT_NEAR(first.splits[0], 17.5f / 20.0f, 0.01f);
  EXPECT_NEAR(first.splits[1], 37.5f / 20.0f, 0.01f);
  ASSERT_EQ(first.overlays.size(), 2u);
  EXPECT_EQ(first.overlays[0].split, first.splits[0]);
  EXPECT_EQ(first.overlays[0].total, first.splits[0]);
  EXPECT_EQ(first.overlays[1].split, first.splits[1] - first.splits[0]);
  EXPECT_TRUE(first.overlays[0].hasNoBest && first.overlays[1].hasNoBest);
  EXPECT_TRUE(first.newBest);
  EXPECT_EQ(game.bestTime, first.splits[1]);
  EXPECT_EQ(game.lastTime, first.splits[1]);
  EXPECT_EQ(game.bestSplits, first.splits) << "a new best keeps its splits at once";
  EXPECT_TRUE(log.Contains("Validated chk 1, time: "));
  EXPECT_TRUE(log.Contains("ENDED! total: "));
  EXPECT_EQ(Record(), RecordText(first.splits));

  // The clock runs on after the finish, and nothing more is validated.
  const float finishedClock = game.stageTime;
  for (int i = 0; i < 100; ++i)
    Frame();
  EXPECT_GT(game.stageTime, finishedClock);
  EXPECT_EQ(game.splits.size(), 2u);

  // A tie: compared against the first run, no new best, nothing written.
  const StageRun tie = RestartAndDrive(20.0f);
  EXPECT_EQ(game.bestSplits, first.splits);
  ASSERT_EQ(tie.splits, first.splits);
  for (const OverlayShot& o : tie.overlays) {
    EXPECT_FALSE(o.hasNoBest);
    EXPECT_EQ(o.splitDelta, 0.0f);
    EXPECT_EQ(o.totalDelta, 0.0f);
  }
  EXPECT_FALSE(tie.newBest);
  EXPECT_EQ(game.lastTime, game.bestTime);
  EXPECT_EQ(Record(), RecordText(first.splits));

  // Slower: positive deltas, the best and the file stay.
  const StageRun slower = RestartAndDrive(15.0f);
  EXPECT_EQ(game.bestSplits, tie.splits) << "a tie's splits become the best splits";
  ASSERT_EQ(slower.overlays.size(), 2u);
  EXPECT_FLOAT_EQ(slower.overlays[0].splitDelta, slower.splits[0] - first.splits[0]);
  EXPECT_FLOAT_EQ(slower.overlays[1].splitDelta,
                  (slower.splits[1] - slower.splits[0]) - (first.splits[1] - first.splits[0]));
  EXPECT_FLOAT_EQ(slower.overlays[1].totalDelta, slower.splits[1] - first.splits[1]);
  EXPECT_GT(slower.overlays[1].totalDelta, 0.0f);
  EXPECT_FALSE(slower.newBest);
  EXPECT_EQ(game.bestTime, first.splits[1]);
  EXPECT_EQ(Record(), RecordText(first.splits));

  // Faster: negative deltas against the first run, a new best in the file.
  RestartStage();
  EXPECT_EQ(game.bestSplits, first.splits) << "a slower run's splits never become the best";
  Countdown();
  const StageRun faster = Drive(25.0f);
  ASSERT_EQ(faster.overlays.size(), 2u);
  EXPECT_LT(faster.overlays[0].splitDelta, 0.0f);
  EXPECT_FLOAT_EQ(faster.overlays[1].totalDelta, faster.splits[1] - first.splits[1]);
  EXPECT_TRUE(faster.newBest);
  EXPECT_EQ(game.bestTime, faster.splits[1]);
  EXPECT_EQ(Record(), RecordText(faster.splits));
  RestartStage();
  EXPECT_EQ(game.bestSplits, faster.splits);
}

TEST_F(TimingStage, ARecordKeepsTheFilesOtherSections) {
  ASSERT_TRUE(WriteFile(timingRules.recordPath, "[other.ini]\r\ncar = someone\r\nbest = 50\r\n"));
  const StageRun run = RestartAndDrive(20.0f);
  ASSERT_TRUE(run.newBest);
  EXPECT_EQ(Record(), "[other.ini]\r\ncar = someone\r\nbest = 50\r\n\r\n" + RecordText(run.splits));
}

TEST_F(TimingStage, AMapKeyThatWouldBreakTheFileGetsASafeSection) {
  game.mapKey = "odd]name\n[x].ini";
  const StageRun run = RestartAndDrive(20.0f);
  ASSERT_TRUE(run.newBest);
  EXPECT_EQ(Record().rfind("[odd_name_[x_.ini]\r\ncar = vesk12\r\n", 0), 0u) << Record();
  game.bestTime = 0.0f;
  game.bestSplits.clear();
  LoadRecords();
  // The file holds six decimals.
  EXPECT_EQ(game.bestTime, std::stof(Number(run.splits.back())));
  ASSERT_EQ(game.bestSplits.size(), 2u);
  EXPECT_EQ(game.bestSplits[0], std::stof(Number(run.splits[0])));
}

TEST_F(TimingStage, FreeRoamNeverKeepsARecord) {
  game.checkpointCount = 1;
  RestartStage();
  EXPECT_EQ(game.stageTime, 3.0f) << "no reset in free roam";
  for (int i = 0; i < 200; ++i)
    Frame();
  EXPECT_FALSE(game.timingRunning);
  // Even a clock started by hand counts nothing.
  StartTiming();
  const StageRun run = Drive(20.0f);
  EXPECT_FALSE(run.newBest);
  EXPECT_EQ(game.bestTime, 0.0f);
  EXPECT_FALSE(RecordExists());
}

TEST_F(TimingStage, ASlewRunIsNeverTheBest) {
  RestartStage();
  Countdown();
  world.Step(40);
  SetSlewMode(true);
  EXPECT_TRUE(game.slewMode);
  EXPECT_GT(game.stageTime, 10000.0f);
  SetSlewMode(false);
  const StageRun slewed = Drive(20.0f);
  ASSERT_EQ(slewed.splits.size(), 2u);
  EXPECT_FALSE(slewed.newBest);
  EXPECT_EQ(game.bestTime, 0.0f) << "no best yet, and still none";
  EXPECT_FALSE(RecordExists());

  RestartStage();
  EXPECT_TRUE(game.bestSplits.empty());
  Countdown();
  const StageRun clean = Drive(20.0f);
  EXPECT_TRUE(clean.newBest);
  EXPECT_EQ(Record(), RecordText(clean.splits));
}

TEST_F(TimingStage, ARunFromAReplaysPoseIsNeverTheBest) {
  RestartStage();
  Countdown();
  // A replay frame put the car a little ahead, then playback stopped there.
  ReplayFrame frame{};
  frame.rotation[3] = 1.0f;
  frame.position[2] = 5.0f;
  game.replay.frames = {frame};
  game.replay.StartPlayback();
  world.Step();
  EXPECT_EQ(game.pcar.body.GetPosition().z, 5.0f);
  game.replay.state = Idle;
  Countdown();
  const StageRun fromReplay = Drive(20.0f);
  ASSERT_EQ(fromReplay.splits.size(), 2u);
  EXPECT_FALSE(fromReplay.newBest);
  EXPECT_EQ(game.bestTime, 0.0f);
  EXPECT_FALSE(RecordExists());

  const StageRun driven = RestartAndDrive(20.0f);
  EXPECT_TRUE(driven.newBest);
}

TEST_F(TimingStage, AFailedRecordWriteIsReportedAndNoBestIsAnnounced) {
  timingRules.recordPath = (dir / "missing" / "record.ini").string();
  LogCapture log;
  const StageRun run = RestartAndDrive(20.0f);
  EXPECT_FALSE(run.newBest);
  EXPECT_EQ(game.bestTime, run.splits.back()) << "the best stays in memory";
  EXPECT_TRUE(log.Contains("Could not write the best time into"));
  ASSERT_FALSE(game.messages.entries.empty());
  EXPECT_EQ(game.messages.entries.back().text, "Could not save the best time");
}

// A finished run on each stage against the record files players hold: a stage
// reads and writes only its own section, and the shipped stage keeps the bare
// map set name its records always had, so an old file still loads for it.
TEST_F(TimingStage, EachStageKeepsItsOwnRecord) {
  const std::string legacy = "[config.ini]\r\ncar = vesk12 (demo)\r\nbest = 205.96\r\nsplits = 20.5, 205.96";
  const std::string straight =
      "[config.ini:maps/straight/straight.glb]\r\ncar = vesk12\r\nbest = 8.6\r\nsplits = 4.1, 8.6";
  struct Case {
    const char* config;
    const char* map;
    std::string before; // empty: no record file
    float loadedBest;
    std::string after; // "{run}" stands for the keys of the run driven
  };
  const Case cases[] = {
      {"config.ini", "maps/dorrow/dorrow.map.ini", "", 0.0f, "[config.ini]\r\n{run}"},
      {"config.ini", "maps/straight/straight.ini", legacy, 0.0f,
       legacy + "\r\n\r\n[config.ini:maps/straight/straight.glb]\r\n{run}"},
      {"config.ini", "maps/straight/straight.ini", legacy + "\r\n\r\n" + straight, 8.6f,
       legacy + "\r\n\r\n[config.ini:maps/straight/straight.glb]\r\n{run}"},
      {"config.ini", "maps/dorrow/dorrow.map.ini", legacy + "\r\n\r\n" + straight, 205.96f,
       "[config.ini]\r\n{run}\r\n\r\n" + straight},
      // Another name of the shipped stage's model is the same stage.
      {"config.ini", "./maps/dorrow/dorrow.ini", legacy, 205.96f, "[config.ini]\r\n{run}"},
      {"/home/p/tuned.ini", "maps/straight/straight.ini", legacy, 0.0f,
       legacy + "\r\n\r\n[tuned.ini:maps/straight/straight.glb]\r\n{run}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config) + " " + c.map + " over: " + c.before);
    std::filesystem::remove(timingRules.recordPath);
    if (!c.before.empty()) {
      ASSERT_TRUE(WriteFile(timingRules.recordPath, c.before));
    }
    // As start-up names the stage.
    game.mapKey = RecordMapKey(c.config, TrackModelPath(std::string(), c.map));
    game.bestTime = 0.0f;
    game.bestSplits.clear();
    LoadRecords();
    EXPECT_EQ(game.bestTime, c.loadedBest);
    const StageRun run = RestartAndDrive(20.0f);
    ASSERT_TRUE(run.newBest);
    std::string expected = c.after;
    const std::string keys = "car = vesk12\r\nbest = " + Number(run.splits.back()) + "\r\nsplits = " +
                             NumberList(run.splits);
    expected.replace(expected.find("{run}"), 5, keys);
    EXPECT_EQ(Record(), expected);
  }
}

// Before each stage had its own section, the straight stage wrote its record
// (three splits) into the shipped stage's section. On a stage of two
// checkpoints it is not shown or compared, even when no run could beat it; the
// first best moves its lines whole into a section of their own, and the log
// says so at the read and at the move.
TEST_F(TimingStage, AnotherStagesRecordInTheSectionIsKeptApartAndNeverBlocksTheBest) {
  const std::string legacy = "[config.ini]\r\ncar = vesk12 (demo)\r\nbest = 0.5\r\nsplits = 0.2, 0.3, 0.5";
  const std::string moved = "car = vesk12 (demo)\r\nbest = 0.5\r\nsplits = 0.2, 0.3, 0.5";
  const std::string olderMove = "[config.ini (old record)]\r\nbest = 7";
  struct Case {
    std::string before;
    std::string keptIn;
    std::string after; // "{run}" stands for the keys of the run driven
  };
  const Case cases[] = {
      {legacy, "config.ini (old record)", "[config.ini]\r\n{run}\r\n\r\n[config.ini (old record)]\r\n" + moved},
      {legacy + "\r\n\r\n" + olderMove, "config.ini (old record 2)",
       "[config.ini]\r\n{run}\r\n\r\n" + olderMove + "\r\n\r\n[config.ini (old record 2)]\r\n" + moved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ASSERT_TRUE(WriteFile(timingRules.recordPath, c.before));
    game.mapKey = RecordMapKey("config.ini", TrackModelPath(std::string(), "maps/dorrow/dorrow.map.ini"));
    ASSERT_EQ(game.mapKey, "config.ini");
    game.bestTime = 0.0f;
    game.bestSplits.clear();
    LogCapture log;
    LoadRecords();
    EXPECT_EQ(game.bestTime, 0.0f);
    EXPECT_TRUE(game.bestSplits.empty());
    EXPECT_TRUE(log.Contains("The record [config.ini] in " + timingRules.recordPath +
                             " holds 3 splits, this stage has 2 checkpoints: it is another stage's record and is "
                             "not used"));

    const StageRun run = RestartAndDrive(20.0f);
    ASSERT_EQ(run.splits.size(), 2u);
    EXPECT_GT(run.splits.back(), 0.5f) << "slower than the old record";
    ASSERT_FALSE(run.overlays.empty());
    EXPECT_TRUE(run.overlays[0].hasNoBest);
    EXPECT_TRUE(run.newBest);
    EXPECT_TRUE(log.Contains("The record [config.ini] in " + timingRules.recordPath +
                             " (best 0.5, splits 0.2, 0.3, 0.5) is another stage's: moved to [" + c.keptIn + "]"));
    auto after = [&](const std::vector<float>& splits) {
      std::string text = c.after;
      text.replace(text.find("{run}"), 5,
                   "car = vesk12\r\nbest = " + Number(splits.back()) + "\r\nsplits = " + NumberList(splits));
      return text;
    };
    EXPECT_EQ(Record(), after(run.splits));

    // From now on the section is this stage's: a faster run replaces it in place.
    const StageRun faster = RestartAndDrive(25.0f);
    ASSERT_TRUE(faster.newBest);
    EXPECT_FALSE(faster.overlays[0].hasNoBest);
    EXPECT_EQ(Record(), after(faster.splits));
  }
}

// The pause menu's keys on the fixture stage, through the game's key rules.
class TimingStageKeys : public TimingStage {
protected:
  testsupport::ScopedInputDevice fake{gEngine.input};

  // One frame in which `key` is pressed and released; the world does not step.
  void Press(int key) {
    fake.device.QueueKey(key, GLFW_PRESS);
    fake.device.QueueKey(key, GLFW_RELEASE);
    gEngine.input.Update();
    RulesFrame frame;
    HandleDrivingKeys(gEngine.input, frame);
  }

  std::string LastMessage() const {
    return game.messages.entries.empty() ? "" : game.messages.entries.back().text;
  }

  static std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (const HudMessage& m : game.messages.entries)
      texts.push_back(m.text);
    return texts;
  }
};

// The pause menu's R from the countdown and from mid-stage, with no replay,
// with an emptied one or with frames held, from the stage's own start and from
// a moved one (and a run without R for each start). Every run reaches the
// finish. It counts (stored, "New best time!") only when its clock started
// with the car at the stage's own start; otherwise the player is told why at
// its start and again at its finish, and record.ini stays as it was.
TEST_F(TimingStageKeys, EveryRunFinishesAndCountsOnlyFromTheStagesOwnStart) {
  enum Pose { AtTheStart, MidStage };
  enum Replay { NoR, NoReplay, EmptyLoad, FramesHeld, PlayAndStopInThePause };
  const char* poses[] = {"countdown at the start", "past checkpoint 1"};
  const char* replays[] = {"no R", "R, no replay held", "R after loading 0 frames", "R with frames, then F6",
                           "F7 and F6 in the pause menu"};
  const std::string away = "not from the stage's start";
  const std::string fromReplay = "started from a replay's pose";
  struct Case {
    Pose pose;
    Replay replay;
    bool startMoved;
    std::string whyNot; // empty: the run counts
  };
  const Case cases[] = {
      {AtTheStart, NoR, false, ""},
      {AtTheStart, NoR, true, away},
      {AtTheStart, NoReplay, false, ""},
      {AtTheStart, EmptyLoad, false, ""},
      {AtTheStart, NoReplay, true, away},
      {AtTheStart, FramesHeld, false, fromReplay},
      {MidStage, NoReplay, false, ""},
      {MidStage, EmptyLoad, false, ""},
      {MidStage, NoReplay, true, away},
      {MidStage, EmptyLoad, true, away},
      {MidStage, FramesHeld, false, fromReplay},
      {MidStage, FramesHeld, true, fromReplay},
      {MidStage, PlayAndStopInThePause, false, fromReplay},
  };
  const std::string slowBest = "[fixture.ini]\r\ncar = vesk12\r\nbest = 50\r\nsplits = 20, 50";
  const std::string emptyReplay = (dir / "empty.kvr").string();
  ASSERT_TRUE(WriteFile(emptyReplay, EncodeReplayFile({})));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(poses[c.pose]) + ", " + replays[c.replay] + (c.startMoved ? ", start moved" : ""));
    ASSERT_TRUE(WriteFile(timingRules.recordPath, slowBest));
    game.bestTime = 0.0f;
    game.bestSplits.clear();
    LoadRecords();
    game.replay = ReplayRecorder();
    game.replay.messages = &game.messages;
    // "Set start position" 3 m to the side; the stage's own start stays.
    game.startPosition = c.startMoved ? glm::vec3(3, 0, 0) : glm::vec3(0);
    RestartStage();
    game.messages.entries.clear();
    const bool frames = c.replay == FramesHeld || c.replay == PlayAndStopInThePause;
    if (frames) game.replay.state = Recording;
    if (c.pose == AtTheStart) {
      world.Step(100);
      ASSERT_LT(game.stageTime, 0.0f) << "still the countdown";
    } else {
      Countdown();
      game.pcar.body.SetLinearVelocity({0, 0, 20});
      for (int i = 0; i < 8000 && game.nextCheckpoint < 1; ++i)
        Frame();
      ASSERT_EQ(game.nextCheckpoint, 1);
    }
    if (frames) Press(GLFW_KEY_F6);
    if (c.replay == EmptyLoad) {
      ASSERT_TRUE(game.replay.Load(emptyReplay));
      EXPECT_FALSE(game.replay.IsPlaying());
    }
    if (c.replay == PlayAndStopInThePause) {
      Press(GLFW_KEY_ESCAPE);
      // No physics step runs while paused, so no replay frame moves the car.
      Press(GLFW_KEY_F7);
      EXPECT_EQ(LastMessage(), "Playing back replay");
      Press(GLFW_KEY_F6);
      Press(GLFW_KEY_ESCAPE);
    } else if (c.replay == FramesHeld) {
      Press(GLFW_KEY_ESCAPE);
      Press(GLFW_KEY_R);
      EXPECT_FALSE(game.paused) << "playback leaves the menu";
      world.Step(200);
      Press(GLFW_KEY_F6);
    } else if (c.replay != NoR) {
      Press(GLFW_KEY_ESCAPE);
      Press(GLFW_KEY_R);
      EXPECT_EQ(LastMessage(), "No replay recorded");
      EXPECT_TRUE(game.paused);
      EXPECT_EQ(game.stageTime, -3.0f);
      EXPECT_EQ(game.pcar.body.GetPosition(), game.startPosition) << "back at the start, as a restart puts it";
      Press(GLFW_KEY_ESCAPE);
    }
    ASSERT_FALSE(game.paused);
    game.pcar.body.ClearVelocities();
    game.messages.entries.clear();
    Countdown();
    const std::vector<std::string> atStart = MessageTexts();
    const StageRun run = Drive(20.0f);
    ASSERT_EQ(run.splits.size(), 2u) << "the run reaches the finish";
    if (c.whyNot.empty()) {
      EXPECT_TRUE(atStart.empty());
      EXPECT_TRUE(run.newBest);
      EXPECT_EQ(game.bestTime, run.splits.back());
      EXPECT_EQ(Record(), RecordText(run.splits));
    } else {
      EXPECT_LT(run.splits.back(), 50.0f) << "it would beat the best";
      EXPECT_EQ(atStart, std::vector<std::string>{"Run not counted: " + c.whyNot});
      EXPECT_EQ(centerText.text, "Run not counted");
      EXPECT_EQ(LastMessage(), "Run not counted: " + c.whyNot);
      EXPECT_EQ(game.bestTime, 50.0f);
      EXPECT_EQ(Record(), slowBest);
    }
  }
}

// F7 right after a new best, then F6 and a restart: the next run compares
// against the new best's splits, as record.ini does.
TEST_F(TimingStageKeys, APlaybackAfterANewBestKeepsItsSplits) {
  game.autoRecordReplay = true;
  const StageRun first = RestartAndDrive(20.0f);
  ASSERT_TRUE(first.newBest);
  const StageRun faster = RestartAndDrive(25.0f);
  ASSERT_TRUE(faster.newBest);
  ASSERT_FALSE(game.replay.frames.empty());
  Press(GLFW_KEY_F7);
  EXPECT_EQ(LastMessage(), "Playing back replay");
  world.Step(10);
  Press(GLFW_KEY_F6);
  Press(GLFW_KEY_ESCAPE);
  Press(GLFW_KEY_SPACE);
  ASSERT_FALSE(game.paused);
  EXPECT_EQ(game.bestSplits, faster.splits);
  Countdown();
  const StageRun next = Drive(20.0f);
  ASSERT_EQ(next.overlays.size(), 2u);
  EXPECT_FALSE(next.overlays[0].hasNoBest);
  EXPECT_FLOAT_EQ(next.overlays[0].splitDelta, next.splits[0] - faster.splits[0]);
  EXPECT_GT(next.overlays[0].splitDelta, 0.0f);
  EXPECT_EQ(Record(), RecordText(faster.splits));
}

TEST(Records, ReadAtStartUp) {
  struct Case {
    const char* file;
    float best;
    std::vector<float> splits;
    bool warns;
  };
  const Case cases[] = {
      {"[fixture.ini]\nbest = 83.25\nsplits = 20, 50.5, 83.25\n", 83.25f, {20, 50.5f, 83.25f}, false},
      // Splits that are not one per checkpoint: another stage's record.
      {"[fixture.ini]\nbest = 83.25\nsplits = 20\n", 0.0f, {}, true},
      {"[fixture.ini]\nbest = 83.25\nsplits = 1, 2, 3, 4, 5\n", 0.0f, {}, true},
      {"[fixture.ini]\nbest = 83.25\n", 83.25f, {}, false},
      {"[fixture.ini]\nbest = nan\nsplits = 1, 2, 3\n", 0.0f, {1, 2, 3}, true},
      {"[fixture.ini]\nbest = -4\n", 0.0f, {}, true},
      {"[fixture.ini]\nbest = fast\n", 0.0f, {}, true},
      {"[fixture.ini]\nsplits = 1, 2, 3\n", 0.0f, {1, 2, 3}, true},
      {"[other.ini]\nbest = 10\n", 0.0f, {}, false},
  };
  TempDir dir("kestravel-records");
  timingRules.recordPath = (dir / "record.ini").string();
  game.mapKey = "fixture.ini";
  game.checkpointCount = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(WriteFile(timingRules.recordPath, c.file));
    game.bestTime = 0.0f;
    game.bestSplits.clear();
    LogCapture log;
    LoadRecords();
    EXPECT_EQ(game.bestTime, c.best);
    EXPECT_EQ(game.bestSplits, c.splits);
    EXPECT_EQ(!log.Messages(spdlog::level::warn).empty(), c.warns);
  }
  // A missing file, or free roam, reads nothing.
  std::filesystem::remove(timingRules.recordPath);
  LoadRecords();
  EXPECT_EQ(game.bestTime, 0.0f);
}

TEST(Records, SectionNamesCannotBreakTheFile) {
  EXPECT_EQ(RecordSectionName("config.ini"), "config.ini");
  EXPECT_EQ(RecordSectionName("my]stage.ini"), "my_stage.ini");
  EXPECT_EQ(RecordSectionName("a\nb\r.ini"), "a_b_.ini");
  EXPECT_EQ(RecordSectionName("[x]"), "[x_");
  EXPECT_EQ(RecordSectionName("a;b#c=d.ini"), "a_b_c=d.ini");
  EXPECT_EQ(RecordSectionName(""), "_");
}

TEST(Checkpoints, CountOnlyWhileTimingRunsAndNoReplayPlays) {
  game.replay = ReplayRecorder();
  timingRules = TimingRules();
  game.checkpointCount = 3;
  game.nextCheckpoint = 2;
  game.splits = {4.0f, 9.0f};
  game.stageTime = 0.5f;
  StartTiming();
  EXPECT_EQ(game.nextCheckpoint, 0) << "a run starts from checkpoint 0";
  EXPECT_TRUE(game.splits.empty());
  EXPECT_EQ(game.stageTime, 0.0f);

  game.replay.frames.resize(1);
  game.replay.state = Playing;
  ValidateCheckpoint(1);
  EXPECT_EQ(game.nextCheckpoint, 0) << "not during playback";
  game.replay.state = Idle;
  game.timingRunning = false;
  ValidateCheckpoint(1);
  EXPECT_EQ(game.nextCheckpoint, 0) << "not in the countdown";
  game.timingRunning = true;
  game.stageTime = 2.0f;
  ValidateCheckpoint(1);
  EXPECT_EQ(game.nextCheckpoint, 1);
  EXPECT_EQ(game.splits, std::vector<float>{2.0f});
}

TEST(SlewMode, PenaltiesAndRefusals) {
  game.replay = ReplayRecorder();
  game.messages.entries.clear();
  game.slewMode = false;
  game.checkpointCount = 2;
  // Countdown of a timed stage: refused.
  game.timingRunning = false;
  game.stageTime = -2.0f;
  SetSlewMode(true);
  EXPECT_FALSE(game.slewMode);

  // Running: every entry adds 10000 s; the second shows "Time invalidated".
  game.timingRunning = true;
  game.stageTime = 12.0f;
  SetSlewMode(true);
  EXPECT_TRUE(game.slewMode);
  SetSlewMode(false);
  SetSlewMode(true);
  EXPECT_EQ(game.stageTime, 20012.0f);
  std::vector<std::string> texts;
  for (const HudMessage& m : game.messages.entries)
    texts.push_back(m.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Entered slew mode", "Exited slew mode", "Entered slew mode",
                                             "Time invalidated"}));

  // A reset leaves slew mode.
  ResetTiming();
  EXPECT_FALSE(game.slewMode);
  EXPECT_EQ(game.stageTime, -3.0f);

  // Free roam: always allowed, never penalised, and a reset changes nothing.
  game.checkpointCount = 0;
  game.stageTime = 5.0f;
  SetSlewMode(true);
  EXPECT_TRUE(game.slewMode);
  EXPECT_EQ(game.stageTime, 5.0f);
  game.splits = {1.0f};
  ResetTiming();
  EXPECT_TRUE(game.slewMode);
  EXPECT_EQ(game.stageTime, 5.0f);
  EXPECT_EQ(game.splits.size(), 1u);
}

TEST(TimingOverlay, ShowsSplitAndTotalAndTheDeltasOnlyAgainstABest) {
  testsupport::HeadlessGui gui;
  SetProgramClockSource([] { return 101.0f; });
  TimingOverlay overlay;
  overlay.shownAt = 100.0f; // in the hold
  overlay.split = 12.345f;
  overlay.total = 40.5f;
  overlay.splitDelta = 1.25f;
  overlay.totalDelta = -0.5f;
  overlay.hasNoBest = true;
  const auto draw = [&] { overlay.Draw(); };
  gui.Settle(draw);
  EXPECT_EQ(gui.CaptureText(draw), "Split:  12.35\nTotal:  40.50\n");
  overlay.hasNoBest = false;
  EXPECT_EQ(gui.CaptureText(draw), "Split:  12.35\nTotal:  40.50\nSplitD: +1.25\nTotalD: -0.50\n");
}

} // namespace
