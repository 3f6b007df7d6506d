#include "timing.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "car_controller.h"
#include "config_file.h"
#include "config_values.h"
#include "driving_rules.h"
#include "engine.h"
#include "game_state.h"
#include "messages.h"
#include "physics_callbacks.h"
#include "resets.h"
#include "stage_limits.h"

TimingRules timingRules;

namespace {

void PlayOnce(AudioClip* clip) {
  if (clip && ruleHooks.playClip) ruleHooks.playClip(clip);
}

// A best time the records can hold: a finished run's positive, finite time.
bool UsableBest(float t) {
  return std::isfinite(t) && t > 0.0f;
}

// The stage whose records were kept under the bare map set name before each
// stage had its own section; players' record files still hold them there.
constexpr const char* kShippedStageModel = "maps/dorrow/dorrow.glb";

// Horizontally near the stage's own start: the car put there only settles on
// its springs. Without a car body nothing has left the start.
bool CarStandsAtStageStart() {
  if (!game.pcar.body.body) return true;
  const glm::vec3 d = game.pcar.body.GetPosition() - game.trackStartPosition;
  return d.x * d.x + d.z * d.z <= kStageStartTolerance * kStageStartTolerance;
}

// Why this run can be no record, for the player; empty when it counts.
std::string WhyRunIsNotCounted() {
  if (timingRules.slewInvalidated) return "slew mode was used";
  if (timingRules.poseFromReplay) return "started from a replay's pose";
  if (timingRules.startedAwayFromStart) return "not from the stage's start";
  return {};
}

// The message log writes it to the log too.
void SayRunIsNotCounted(const std::string& why) {
  game.messages.Push("Run not counted: " + why);
}

// The split display of checkpoint `nextCheckpoint`, against the best splits held.
void UpdateOverlay() {
  TimingOverlay& o = game.timingOverlay;
  const std::vector<float>& s = game.splits;
  const std::vector<float>& b = game.bestSplits;
  const int k = game.nextCheckpoint;
  const int count = static_cast<int>(s.size());
  if (k < 1 || k > count) return; // only a broken counter gets here
  auto best = [&](int i) { return i >= 0 && i < static_cast<int>(b.size()) ? b[i] : 0.0f; };
  o.split = k == 1 ? s[0] : s[k - 1] - s[k - 2];
  const float bestSplit = b.empty() ? 0.0f : (k == 1 ? best(0) : best(k - 1) - best(k - 2));
  o.splitDelta = o.split - bestSplit;
  o.total = s[k - 1];
  o.totalDelta = o.total - (static_cast<int>(b.size()) >= k ? b[k - 1] : 0.0f);
  o.hasNoBest = b.empty();
  o.shownAt = ProgramClock();
}

// A record section whose splits are not one per checkpoint of this stage was
// kept by another stage (before each stage had its own section, every stage
// of a map set wrote the same one): its number of splits, else -1.
int ForeignRecordSplits(const ConfigData& data, const std::string& section) {
  const std::string* splits = FindConfigValue(data, section, "splits");
  if (!splits) return -1;
  const int count = static_cast<int>(SplitStringToVector(*splits, ',').size());
  return count == game.checkpointCount ? -1 : count;
}

} // namespace

bool StageIsTimed() {
  return game.checkpointCount >= 2;
}

std::string RecordMapKey(const std::string& mapSetPath, const std::string& stageModelPath) {
  namespace fs = std::filesystem;
  const std::string file = fs::path(mapSetPath).filename().string();
  const fs::path model = fs::path(stageModelPath).lexically_normal();
  if (model == fs::path(kShippedStageModel)) return file;
  return file + ":" + model.generic_string();
}

std::string RecordSectionName(const std::string& mapKey) {
  std::string name = mapKey;
  for (char& c : name)
    if (c == ']' || c == '\r' || c == '\n' || c == '\0' || c == ';' || c == '#') c = '_';
  TrimConfigText(name);
  if (name.empty()) return std::string(1, '_');
  return name;
}

void StartTiming() {
  game.stageTime = 0.0f;
  game.nextCheckpoint = 0;
  game.splits.clear();
  game.finishedAt = 0.0f;
  // A run that starts in slew mode is no run.
  timingRules.slewInvalidated = game.slewMode;
  timingRules.startedAwayFromStart = !CarStandsAtStageStart();
  PlayOnce(game.goClip);
  spdlog::info("Started timing!");
  game.timingRunning = true;
  // Said now too: from where the car stands the finish may lie out of reach.
  if (const std::string why = WhyRunIsNotCounted(); !why.empty()) SayRunIsNotCounted(why);
}

void ValidateCheckpoint(int n) {
  if (game.replay.IsPlaying()) return;
  // Touching a trigger in the countdown, in free roam or after a replay stopped
  // the clock is no part of a run.
  if (!game.timingRunning) return;
  game.nextCheckpoint += 1;
  if (game.nextCheckpoint == 0) spdlog::error("Validated Chk is 0");
  game.splits.push_back(game.stageTime);

  bool newBest = false;
  if (n == game.checkpointCount) {
    game.finishedAt = ProgramClock();
    spdlog::info("ENDED! total: {}", game.stageTime);
    game.lastTime = game.stageTime;
    const std::string notCounted = WhyRunIsNotCounted();
    timingRules.lastRunCounts = StageIsTimed() && notCounted.empty() && UsableBest(game.stageTime);
    newBest = timingRules.lastRunCounts && (game.bestTime == 0.0f || game.bestTime > game.stageTime);
    if (newBest) game.bestTime = game.stageTime;
    PlayOnce(game.finishClip);
    if (!notCounted.empty()) {
      centerText.Set("Run not counted");
      SayRunIsNotCounted(notCounted);
    } else if (newBest) {
      if (SaveRecords()) {
        centerText.Set("New best time!");
      } else {
        game.messages.Push("Could not save the best time");
      }
    }
  } else {
    spdlog::info("Validated chk {}, time: {}", n, game.stageTime);
    PlayOnce(game.checkpointClip);
  }

  // The finish of a new best still compares against the previous best.
  UpdateOverlay();
  // Kept now: a replay started before the next reset empties the splits.
  if (newBest) game.bestSplits = game.splits;
}

void ResetTiming() {
  if (!StageIsTimed()) return;
  if (game.slewMode && !game.replay.IsPlaying()) {
    game.slewMode = false;
    game.messages.Push("Exited slew mode");
  }
  if (game.nextCheckpoint >= game.checkpointCount && game.bestTime == game.lastTime &&
      timingRules.lastRunCounts)
    game.bestSplits = game.splits;
  timingRules.lastRunCounts = false;
  timingRules.slewInvalidated = game.slewMode;
  game.nextCheckpoint = 0;
  game.finishedAt = 0.0f;
  game.stageTime = -3.0f;
  game.splits.clear();
  game.timingRunning = false;
}

void ResetCarToStart() {
  PlaceCarAtStart(game.pcar, game.startPosition, game.startRotation);
  ResetTiming();
}

void RestartStage() {
  ResetCarToStart();
  // The car stands at the start again: what it drives from here is a run.
  timingRules.poseFromReplay = false;
  car.engineSpeed = 0.2f;
  car.driveshaftSpeed = 0.0f;
  car.ShiftToGear(CarController::kFirst);
  if (game.pcar.body.body) game.pcar.body.ClearVelocities();
  ResetMovingObjects();
  if (game.autoRecordReplay) {
    game.replay.frames.clear();
    game.replay.state = Recording;
  }
}

void RestartStageAfresh() {
  ResetDrivingInputs();
  game.pcar.ForgetMotion();
  car.ForgetMotion();
  RestartStage();
  // Last, with every body at its start pose: the broadphase is rebuilt from where they stand.
  gEngine.physics.ForgetHistory();
}

void SetSlewMode(bool on) {
  if (game.replay.IsPlaying() || on == game.slewMode) return;
  if (!on) {
    game.slewMode = false;
    game.messages.Push("Exited slew mode");
    return;
  }
  if (StageIsTimed() && game.nextCheckpoint < game.checkpointCount && !game.timingRunning) return;
  game.slewMode = true;
  game.messages.Push("Entered slew mode");
  if (game.timingRunning) {
    if (game.stageTime > 9000.0f) game.messages.Push("Time invalidated");
    game.stageTime += kSlewPenalty;
    timingRules.slewInvalidated = true;
  }
}

void LoadRecords() {
  if (!StageIsTimed()) return;
  ConfigFile file(timingRules.recordPath);
  ConfigData data;
  if (!file.Read(data)) return;
  const std::string section = RecordSectionName(game.mapKey);
  if (!data.Has(section)) return;
  if (const int splitCount = ForeignRecordSplits(data, section); splitCount >= 0) {
    spdlog::warn("The record [{}] in {} holds {} splits, this stage has {} checkpoints: it is another stage's "
                 "record and is not used",
                 section, timingRules.recordPath, splitCount, game.checkpointCount);
    return;
  }
  float best = GetConfigFloat(data, section, "best", 0.0f);
  if (best != 0.0f && !UsableBest(best)) {
    spdlog::warn("Best time {} in {} is not a time, keeping no best", best, timingRules.recordPath);
    best = 0.0f;
  }
  game.bestTime = best;
  if (const std::string* splits = FindConfigValue(data, section, "splits")) {
    game.bestSplits.assign(static_cast<size_t>(game.checkpointCount), 0.0f);
    ParseFloatList(*splits, game.bestSplits.data(), game.checkpointCount);
  }
}

bool SaveRecords() {
  if (!StageIsTimed()) return false;
  ConfigFile file(timingRules.recordPath);
  ConfigData data;
  file.Read(data); // a missing file starts empty
  const std::string name = RecordSectionName(game.mapKey);
  if (ForeignRecordSplits(data, name) >= 0) {
    // Kept whole beside this stage's record rather than overwritten.
    std::string kept = name + " (old record)";
    for (int n = 2; data.Has(kept); ++n)
      kept = name + " (old record " + std::to_string(n) + ")";
    const ConfigSection old = *data.Find(name);
    data[kept] = old;
    data[name].clear();
    const std::string* best = old.Find("best");
    spdlog::info("The record [{}] in {} (best {}, splits {}) is another stage's: moved to [{}]", name,
                 timingRules.recordPath, best ? *best : "none", *old.Find("splits"), kept);
  }
  ConfigSection& section = data[name];
  section["car"] = game.carDisplayName;
  section["best"] = FloatToConfigText(game.bestTime);
  section["splits"] = FloatListToConfigText(game.splits.data(), static_cast<int>(game.splits.size()));
  if (!file.Write(data, true)) {
    spdlog::error("Could not write the best time into {}", timingRules.recordPath);
    return false;
  }
  return true;
}

void TimingOverlay::Draw() {
  const float t = ProgramClock() - shownAt;
  const float fadeIn = std::clamp(t / fadeInTime, 0.0f, 1.0f);
  const float fadeOut = std::clamp(1.0f - (t - holdTime) / fadeOutTime, 0.0f, 1.0f);
  const float alpha = std::min(fadeIn, fadeOut);
  ImGui::SetNextWindowBgAlpha(alpha * 0.35f);
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, alpha);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::SetNextWindowPos(ImVec2(position.x, position.y), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
  if (ImGui::Begin("timing_shit", nullptr, OverlayWindowFlags())) {
    ImGui::SetWindowFontScale(2.0f);
    ImGui::Text("Split:  %.2f", split);
    ImGui::Text("Total:  %.2f", total);
    if (!hasNoBest) {
      const ImVec4 red(1.0f, 0.2f, 0.2f, 1.0f), green(0.2f, 1.0f, 0.2f, 1.0f);
      ImGui::TextColored(splitDelta > 0.0f ? red : green, "%s%s%.2f",
                         "SplitD: ", splitDelta > 0.0f ? "+" : "", splitDelta);
      ImGui::TextColored(totalDelta > 0.0f ? red : green, "%s%s%.2f",
                         "TotalD: ", totalDelta > 0.0f ? "+" : "", totalDelta);
    }
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
}
