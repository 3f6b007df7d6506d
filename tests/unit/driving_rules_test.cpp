#include <functional>
#include <string>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "car_audio.h"
#include "driving_rules.h"
#include "engine.h"
#include "fake_input.h"
#include "file_dialog.h"
#include "imgui_headless.h"
#include "game_state.h"
#include "input_bindings.h"
#include "messages.h"

using testsupport::ScopedInputDevice;

namespace {

float FixedClock() {
  return 100.0f;
}

// The driving rules on the engine's input with a fake device, one frame per call.
class DrivingRulesTest : public ::testing::Test {
protected:
  Input& input = gEngine.input;
  ScopedInputDevice fake{gEngine.input};
  testsupport::FakeInputDevice& device = fake.device;
  RulesFrame frame;
  bool guiTakesKeyboard = false; // what the last GUI frame left

  void SetUp() override {
    SetProgramClockSource(FixedClock);
    input.Update();
    game.intro = false;
    game.paused = false;
    game.timeScale = 1.0f;
    game.checkpointCount = 0; // free roam unless a test says otherwise
    game.timingRunning = false;
    game.stageTime = 3.0f;
    game.messages.entries.clear();
    game.replay = ReplayRecorder();
    game.replay.messages = &game.messages;
    car.gear = 2;
    car.autoShifting = true;
  }

  // Presses (and releases) the keys in one frame, then runs the rules of that frame.
  void Frame(std::initializer_list<int> presses = {}, float dt = 0.016f) {
    for (int key : presses) {
      device.QueueKey(key, GLFW_PRESS);
      device.QueueKey(key, GLFW_RELEASE);
    }
    input.Update();
    frame = RulesFrame();
    frame.dt = dt;
    frame.scaledDt = dt * game.timeScale;
    frame.guiTakesKeyboard = guiTakesKeyboard;
    if (game.intro)
      UpdateIntroState(input);
    else
      UpdateDrivingState(input, frame);
    ApplyPauseTimeScale();
  }

  std::string LastMessage() const {
    return game.messages.entries.empty() ? "" : game.messages.entries.back().text;
  }
};

TEST_F(DrivingRulesTest, IntroWaitsForEnterOnly) {
  game.intro = true;
  game.checkpointCount = 3;
  car.gear = 1;
  Frame({GLFW_KEY_ESCAPE, GLFW_KEY_TAB, GLFW_KEY_F5, GLFW_KEY_PERIOD});
  EXPECT_TRUE(game.intro);
  EXPECT_FALSE(game.paused);
  EXPECT_TRUE(game.showHUD);
  EXPECT_EQ(game.replay.state, Idle);
  EXPECT_EQ(car.gear, 1);

  Frame({GLFW_KEY_ENTER});
  EXPECT_FALSE(game.intro);
  EXPECT_EQ(car.gear, 2); // neutral into first
  EXPECT_EQ(game.stageTime, -3.0f);
  EXPECT_EQ(game.replay.state, Recording);
  EXPECT_TRUE(car.autoShifting); // the gearbox key waits for the driving state
}

// A shader that failed to build is named once, when the drive starts (the
// intro shows no message log); with none failed nothing is said.
TEST_F(DrivingRulesTest, TheDriveStartNamesTheFailedShaders) {
  std::vector<Shader>& shaders = gEngine.assetManager.shaders;
  const size_t count = shaders.size();
  shaders.emplace_back("standard", ShaderSource{}).usesFallback = true;
  shaders.emplace_back("car", ShaderSource{});
  shaders.emplace_back("fb_pass", ShaderSource{}).usesFallback = true;
  game.intro = true;
  Frame({GLFW_KEY_ENTER});
  shaders.resize(count);
  ASSERT_EQ(game.messages.entries.size(), 1u);
  EXPECT_EQ(LastMessage(), "Failed shaders (see log.txt): standard, fb_pass");

  game.messages.entries.clear();
  game.intro = true;
  Frame({GLFW_KEY_ENTER});
  EXPECT_TRUE(game.messages.entries.empty()) << LastMessage();
}

TEST_F(DrivingRulesTest, KeysOfTheDrivingState) {
  struct Case {
    const char* name;
    int key;
    std::function<bool()> happened;
  };
  const Case cases[] = {
      {"gear up", GLFW_KEY_PERIOD, [] { return car.gear == 3; }},
      {"gear down", GLFW_KEY_COMMA, [] { return car.gear == 1; }},
      {"neutral", GLFW_KEY_N, [] { return car.gear == 1; }},
      {"gearbox", GLFW_KEY_ENTER, [this] { return !car.autoShifting && LastMessage() == "Gearbox: Manual"; }},
      {"headlights", GLFW_KEY_L, [] { return car.headlightsOn; }},
      {"camera", GLFW_KEY_C, [] { return game.cameraMode == Helicopter; }},
      {"handbrake", GLFW_KEY_SPACE, [] { return centerText.text == "Oh no, the handbrake is broken!!"; }},
      {"GUI", GLFW_KEY_GRAVE_ACCENT, [] { return game.showGUI; }},
      {"HUD", GLFW_KEY_TAB, [] { return !game.showHUD; }},
      {"F1", GLFW_KEY_F1, [] { return game.debugLinesF1; }},
      {"F2", GLFW_KEY_F2, [] { return game.debugLinesF2; }},
      {"F3", GLFW_KEY_F3, [] { return game.debugRaycastF3; }},
      {"freeze", GLFW_KEY_P, [] { return game.timeScale == 0.0f && !game.paused; }},
      {"record", GLFW_KEY_F5, [this] { return game.replay.state == Recording && LastMessage() == "Recording replay"; }},
      {"stop", GLFW_KEY_F6,
       [this] { return game.replay.state == Idle && LastMessage() == "Stopped recording, frames: 0"; }},
  };
  for (const Case& c : cases) {
    SetUp();
    car.headlightsOn = false;
    game.cameraMode = Chase;
    game.showGUI = false;
    game.showHUD = true;
    game.debugLinesF1 = game.debugLinesF2 = game.debugRaycastF3 = false;
    centerText.text.clear();
    if (c.key == GLFW_KEY_F6) game.replay.state = Recording;
    Frame({c.key});
    EXPECT_TRUE(c.happened()) << c.name;
  }
}

TEST_F(DrivingRulesTest, PauseMenuKeysSeeThePauseOfTheSameFrame) {
  Frame({GLFW_KEY_ESCAPE});
  EXPECT_TRUE(game.paused);
  EXPECT_EQ(game.timeScale, 0.0f);
  EXPECT_FALSE(frame.quit);

  // P does nothing in the menu; Escape resumes at full speed.
  Frame({GLFW_KEY_P});
  EXPECT_TRUE(game.paused);
  Frame({GLFW_KEY_ESCAPE});
  EXPECT_FALSE(game.paused);
  EXPECT_EQ(game.timeScale, 1.0f);

  // Escape and Enter in one frame: the menu opens and Enter quits from it.
  Frame({GLFW_KEY_ESCAPE, GLFW_KEY_ENTER});
  EXPECT_TRUE(frame.quit);

  // Space pressed together with the Escape that closes the menu is the handbrake, not a restart.
  SetUp();
  Frame({GLFW_KEY_ESCAPE});
  centerText.text.clear();
  Frame({GLFW_KEY_ESCAPE, GLFW_KEY_SPACE});
  EXPECT_FALSE(game.paused);
  EXPECT_EQ(centerText.text, "Oh no, the handbrake is broken!!");
}

TEST_F(DrivingRulesTest, KeysThePauseMenuTakesReachNoBinding) {
  // Enter quits from the menu and leaves the gearbox as it was, whether the
  // menu opened in an earlier frame or with Escape in the same one.
  for (bool sameFrame : {false, true}) {
    SetUp();
    if (sameFrame) {
      Frame({GLFW_KEY_ESCAPE, GLFW_KEY_ENTER});
    } else {
      Frame({GLFW_KEY_ESCAPE});
      Frame({GLFW_KEY_ENTER});
    }
    EXPECT_TRUE(frame.quit) << sameFrame;
    EXPECT_TRUE(car.autoShifting) << sameFrame;
    EXPECT_EQ(LastMessage(), "") << sameFrame;
  }

  // Bindings laid on the menu's keys: silent while the menu takes them, live
  // again once Escape has closed it (Escape itself is always the menu's).
  InputBindings& b = inputBindings;
  const InputBindings kept = b;
  b.changeCamera = GLFW_KEY_R;
  b.toggleHUD = GLFW_KEY_SPACE;
  b.gearUp = GLFW_KEY_ENTER;
  b.toggleHeadlights = GLFW_KEY_ESCAPE;
  SetUp();
  game.cameraMode = Chase;
  game.showHUD = true;
  car.headlightsOn = false;
  Frame({GLFW_KEY_ESCAPE});
  EXPECT_FALSE(car.headlightsOn);
  Frame({GLFW_KEY_R});
  EXPECT_TRUE(game.paused) << "no replay held: R stays in the menu";
  EXPECT_EQ(game.cameraMode, Chase);
  Frame({GLFW_KEY_ESCAPE});
  EXPECT_FALSE(car.headlightsOn);
  Frame({GLFW_KEY_ESCAPE});
  Frame({GLFW_KEY_SPACE});
  EXPECT_FALSE(game.paused) << "Space restarts from the menu";
  EXPECT_TRUE(game.showHUD);
  EXPECT_EQ(car.gear, 2);
  Frame({GLFW_KEY_R, GLFW_KEY_SPACE, GLFW_KEY_ENTER});
  EXPECT_EQ(game.cameraMode, Helicopter);
  EXPECT_FALSE(game.showHUD);
  EXPECT_EQ(car.gear, 3);
  EXPECT_FALSE(frame.quit);
  EXPECT_FALSE(car.headlightsOn);
  b = kept;
}

TEST_F(DrivingRulesTest, ReplayKeyInThePauseMenuWithoutAReplayStaysInTheMenu) {
  game.checkpointCount = 3;
  game.timingRunning = true;
  game.stageTime = 12.0f;
  Frame({GLFW_KEY_ESCAPE});
  Frame({GLFW_KEY_R});
  EXPECT_TRUE(game.paused);
  EXPECT_EQ(game.stageTime, -3.0f);
  EXPECT_EQ(LastMessage(), "No replay recorded");
}

TEST_F(DrivingRulesTest, BeforeTheStartTheCarIsHeldAndGearsWait) {
  game.checkpointCount = 3;
  game.stageTime = -2.0f;
  device.keys[inputBindings.throttle] = GLFW_PRESS;
  Frame({GLFW_KEY_PERIOD});
  EXPECT_EQ(car.gear, 2);
  EXPECT_EQ(car.brakeInput, 1.0f);
  EXPECT_EQ(car.clutchInput, 0.0f);
  EXPECT_GT(car.throttleInput, 0.0f); // the throttle may rev the engine

  // Once the clock passes 0 the timing starts and the gears answer.
  game.stageTime = 0.0f;
  Frame({GLFW_KEY_PERIOD});
  EXPECT_TRUE(game.timingRunning);
  EXPECT_EQ(car.gear, 3);
  EXPECT_LT(car.brakeInput, 1.0f);
}

TEST_F(DrivingRulesTest, WhileTheFileDialogIsOpenTypingDoesNotDrive) {
  device.keys[inputBindings.throttle] = GLFW_PRESS;
  device.QueueKey(GLFW_KEY_L, GLFW_PRESS);
  input.Update();
  frame = RulesFrame();
  frame.scaledDt = 0.1f;
  frame.guiTakesKeyboard = true;
  UpdateDrivingState(input, frame);
  EXPECT_EQ(car.throttleInput, 0.0f);
  EXPECT_FALSE(car.headlightsOn);
}

TEST_F(DrivingRulesTest, PlaybackRestoresTheRecordedInputsAndScalesTheFrame) {
  ReplayFrame f{};
  f.rotation[3] = 1.0f;
  f.throttle = 255;
  f.brake = 51;
  f.clutch = 255;
  f.steer = -127;
  f.smoothedSteer = -0.5f;
  f.engineSpeed = 0.4f;
  f.driveshaftSpeed = 0.3f;
  f.gear = 4;
  f.flags = 1;
  game.replay.frames = {f};
  game.replay.state = Playing;
  game.replay.playbackSpeed = 0.5f;
  Frame({}, 0.02f);
  EXPECT_EQ(car.gear, 4);
  EXPECT_EQ(car.throttleInput, 1.0f);
  EXPECT_NEAR(car.brakeInput, 0.2f, 1e-6f);
  EXPECT_EQ(car.steerInput, -1.0f);
  EXPECT_EQ(game.pcar.visualSteer, -0.5f);
  EXPECT_EQ(car.engineSpeed, 0.4f);
  EXPECT_TRUE(car.headlightsOn);
  EXPECT_NEAR(frame.scaledDt, 0.01f, 1e-7f);
}

// A tuning window with a text field and a menu bar with a "File" menu, as the GUI draws them.
void DrawTuningGui() {
  static char brake[16] = "";
  if (ImGui::BeginMainMenuBar()) {
    if (ImGui::BeginMenu("File")) {
      ImGui::MenuItem("Save params");
      ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
  }
  ImGui::SetNextWindowPos(ImVec2(100.0f, 100.0f));
  ImGui::SetNextWindowSize(ImVec2(300.0f, 120.0f));
  ImGui::Begin("Tuning");
  ImGui::InputText("Brake", brake, sizeof(brake));
  ImGui::End();
}

// While the GUI keeps the keyboard (a field takes typing, a menu is open) no
// key of the driving state acts and the held pedal reads as released; Escape
// closes the menu instead of pausing. The same keys act once the GUI lets go.
TEST_F(DrivingRulesTest, WhileTheGuiTakesTheKeyboardTheKeysDoNotDrive) {
  const bool showHUD = game.showHUD, headlights = car.headlightsOn;
  game.showGUI = true;
  testsupport::HeadlessGui gui;
  gui.IO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard; // as the engine sets it
  const InputBindings& b = inputBindings;
  const struct {
    const char* name;
    int key;
  } keys[] = {{".", b.gearUp},   {",", b.gearDown},         {"Enter", b.toggleAutoShifting},
              {"Tab", b.toggleHUD}, {"N", b.gearNeutral}, {"L", b.toggleHeadlights},
              {"C", b.changeCamera}, {"F", b.unflip},     {"Escape", GLFW_KEY_ESCAPE},
              {"W", b.throttle}};

  // One game frame: ImGui's frame (which sees Escape too), then the rules
  // with what the frame before left, then what this frame leaves.
  auto gameFrame = [&](int key, bool escapeToGui) {
    guiTakesKeyboard = GuiTakesKeyboard();
    gui.IO().KeysDown[ImGuiKey_Escape] = escapeToGui;
    gui.Frame(DrawTuningGui);
    gui.IO().KeysDown[ImGuiKey_Escape] = false;
    if (key == b.throttle) device.keys[key] = GLFW_PRESS;
    Frame({key});
    device.keys[key] = GLFW_RELEASE;
  };
  auto expectNothingActed = [&](const char* state, const char* key) {
    SCOPED_TRACE(std::string(state) + ", key " + key);
    EXPECT_EQ(car.gear, 2);
    EXPECT_TRUE(car.autoShifting);
    EXPECT_EQ(game.showHUD, showHUD);
    EXPECT_EQ(car.headlightsOn, headlights);
    EXPECT_FALSE(game.paused);
    EXPECT_EQ(car.throttleInput, 0.0f);
    EXPECT_TRUE(game.messages.entries.empty()) << LastMessage(); // gearbox, camera
  };

  // A field that takes text: clicked, then typed into.
  const ImGuiID field = testsupport::HeadlessGui::ItemId("Tuning", {"Brake"});
  const std::optional<ImVec2> at = gui.FindItem("Tuning", field, DrawTuningGui);
  ASSERT_TRUE(at);
  gui.Click(*at, DrawTuningGui);
  gui.Type("20.5", DrawTuningGui);
  for (const auto& k : keys) {
    gameFrame(k.key, false);
    expectNothingActed("typing", k.name);
  }
  ASSERT_TRUE(GuiTakesKeyboard()) << "the field lost the typing";

  // The "File" menu open: click on its title in the menu bar.
  gui.Click(ImVec2(400.0f, 400.0f), DrawTuningGui); // leaves the field
  ASSERT_FALSE(GuiTakesKeyboard());
  const ImGuiID file = testsupport::HeadlessGui::ItemId("##MainMenuBar", {"##menubar", "File"});
  const std::optional<ImVec2> menu = gui.FindItem("##MainMenuBar", file, DrawTuningGui);
  ASSERT_TRUE(menu);
  for (const auto& k : keys) {
    if (!ImGui::IsPopupOpen(ImGuiID(0), ImGuiPopupFlags_AnyPopup)) gui.Click(*menu, DrawTuningGui);
    ASSERT_TRUE(ImGui::IsPopupOpen(ImGuiID(0), ImGuiPopupFlags_AnyPopup)) << k.name;
    gameFrame(k.key, k.key == GLFW_KEY_ESCAPE);
    expectNothingActed("menu open", k.name);
  }
  // Escape with the menu open goes to ImGui: it closes the menu and does not
  // pause; then the keys act again and the next Escape pauses.
  gameFrame(GLFW_KEY_ESCAPE, true);
  EXPECT_FALSE(game.paused);
  EXPECT_FALSE(ImGui::IsPopupOpen(ImGuiID(0), ImGuiPopupFlags_AnyPopup));
  gameFrame(b.gearUp, false);
  EXPECT_EQ(car.gear, 3);
  gameFrame(GLFW_KEY_ESCAPE, true);
  EXPECT_TRUE(game.paused);
}

} // namespace
