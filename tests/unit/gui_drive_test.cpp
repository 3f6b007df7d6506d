/*
 * Drives the ImGui "Drive" window headlessly and checks what typing, clicking and hovering do to
 * the global game, car, engine and GUI state. The fixture keeps a list of wanted sections, and its
 * draw callback reads that list on every frame. Tests pass the callback to HeadlessGui, which runs
 * frames with it to find items, send input and capture text. A frame has to run before nested node
 * flags are set, because those live in the ImGui window itself. Tests about saving point the GUI
 * at a config.ini in a temporary directory and parse the result back.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "config_values.h"
#include "default_car.h"
#include "engine.h"
#include "game_state.h"
#include "gui_drive.h"
#include "gui_menus.h"
#include "imgui_headless.h"
#include "log_capture.h"
#include "params.h"
#include "stage_limits.h"
#include "temp_files.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::GuiIdPart;
using testsupport::CountOf;
using testsupport::HeadlessGui;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr const char* kWindow = "Drive";
// These strings are hashed into the header ids, so they must match the labels the window draws. A
// section left out of this list would keep its own open state and ignore Open().
constexpr const char* kSections[] = {"Inputs",   "Car Parameters", "Start Position", "Car Outputs",
                                     "Tire Outputs", "Surfaces",   "Rendering",      "Particles",
                                     "Shadow Blob",  "Camera",     "Timing"};

// The "Drive" window at a fixed place and size with one section open.
class DriveWindowTest : public ::testing::Test {
protected:
  // Replaces the previous selection instead of adding to it. Nothing is drawn here; the change
  // shows from the next frame on.
  void Open(std::initializer_list<const char*> sections) { open.assign(sections.begin(), sections.end()); }

  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(520, 1500), ImGuiCond_Always);
    HeadlessGui::OpenNodes(kWindow, {});
    // The result is used unchecked, so the window has to exist once OpenNodes has returned.
    ImGuiWindow* w = ImGui::FindWindowByName(kWindow);
    for (const char* s : kSections) {
      const bool wanted = std::find(open.begin(), open.end(), std::string(s)) != open.end();
      // Written on every frame, closed sections included, so a header toggled by a stray click is
      // put back before the next draw. Only the top-level headers are touched: flags of nested
      // nodes, such as "Torque table", survive from frame to frame.
      w->StateStorage.SetInt(HeadlessGui::ItemId(kWindow, {s}), wanted ? 1 : 0);
    }
    DrawDriveWindow();
  }

  // Ctrl+click the widget, type the text, Enter.
  void TypeInto(std::initializer_list<GuiIdPart> path, const char* text) {
    // The id is built from the path below the window, and the lookup runs frames, so the section
    // must already be selected with Open(). A failed ASSERT leaves only this helper; the calling
    // test goes on to its own expectations.
    auto pos = gui.FindItem(kWindow, HeadlessGui::ItemId(kWindow, path), draw);
    ASSERT_TRUE(pos.has_value()) << text;
    gui.Click(*pos, draw, true);
    gui.Type(text, draw);
    gui.PressKey(ImGuiKey_Enter, draw);
  }

  // Where the open torque table's bars stand: found by hovering the fifth
  // one, right above the "Save Torque Table" button.
  struct TorqueBars {
    float x4 = 0.0f, top = 0.0f, bottom = 0.0f; // bar 4's probe column and its last hovered rows
    ImVec2 save;
    // Both rows are inclusive, hence the extra 1: top 100 and bottom 259 make 160 rows.
    float Height() const { return bottom + 1.0f - top; }
    // Where bar `i` draws (and a click sets) `value`: inside its 2-pixel
    // padding, half a grab from the ends; the bars are 18 pixels wide, touching.
    ImVec2 At(int i, float value) const {
      // Worked through for a height of 160 and a grab of 10: usable is 146, so value 1 lands at
      // top + 7 and value 0 at top + 153. Values outside 0 to 1 are drawn at the nearer end. Bar 7
      // lies 54 pixels to the right of x4.
      const float grab = ImGui::GetStyle().GrabMinSize;
      const float usable = Height() - 4.0f - grab;
      return ImVec2(x4 + 18.0f * static_cast<float>(i - 4),
                    top + 2.0f + grab * 0.5f + (1.0f - std::clamp(value, 0.0f, 1.0f)) * usable);
    }
  };
  // Returns nothing when the save button or the fifth bar can't be found, so callers must test the
  // result before they use any coordinate.
  std::optional<TorqueBars> OpenTorqueBars() {
    Open({"Car Parameters"});
    gui.Settle(draw);
    // Needs the Settle above, which gives the window its first frames. Draw() doesn't reset this
    // flag, so the table stays open for the rest of the test.
    ImGui::FindWindowByName(kWindow)->StateStorage.SetInt(HeadlessGui::ItemId(kWindow, {"Torque table"}), 1);
    auto save = gui.FindItem(kWindow, HeadlessGui::ItemId(kWindow, {"Torque table", "Save Torque Table"}), draw);
    if (!save) return std::nullopt;
    const ImGuiID bar = HeadlessGui::ItemId(kWindow, {"Torque table", "set1", 4, "##v"});
    // HoveredId describes the last frame drawn, so a frame has to run after each mouse move before
    // it is read.
    auto hovered = [&](float x, float y) {
      gui.IO().MousePos = ImVec2(x, y);
      gui.Frame(draw);
      return GImGui->HoveredId == bar;
    };
    TorqueBars b;
    b.save = *save;
    // With bars about 160 rows tall, this line crosses them well away from either end. The search
    // then moves right in steps of 2, too small to jump over an 18-pixel bar, and stops at the
    // window's width of 520.
    const float probeY = save->y - 90.0f;
    while (b.x4 < 520.0f && !hovered(b.x4, probeY)) b.x4 += 2.0f;
    if (b.x4 >= 520.0f) return std::nullopt;
    // From the probe row, walk one pixel at a time up and then down until the bar is no longer
    // hovered.
    b.top = b.bottom = probeY;
    while (hovered(b.x4, b.top - 1.0f)) b.top -= 1.0f;
    while (hovered(b.x4, b.bottom + 1.0f)) b.bottom += 1.0f;
    return b;
  }

  // Searches all queued messages, old ones too, so tests clear the queue before the action they
  // want to check.
  bool Said(const std::string& part) const {
    for (const HudMessage& m : game.messages.entries)
      if (m.text.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> open;
  HeadlessGui gui{ImVec2(600, 1600)};
  // Captures the fixture, not a copy of the list, so one callback serves all later Open() calls.
  std::function<void()> draw = [this] { Draw(); };
};

TEST_F(DriveWindowTest, TypedValuesThatDivideOrIndexAreClamped) {
  const struct {
    const char* section;
    const char* label;
    const char* typed;
    // A getter, because the value must be read after the typing, and integer settings have to
    // compare as floats.
    std::function<float()> value;
    float expected;
  } cases[] = {
      {"Car Outputs", "Gear", "99", [] { return static_cast<float>(car.gear); }, 7.0f},
      {"Car Outputs", "Gear", "-4", [] { return static_cast<float>(car.gear); }, 0.0f},
      {"Rendering", "Blur Steps", "20", [] { return static_cast<float>(game.wheelMotionBlurSteps); }, 8.0f},
      {"Rendering", "Blur Steps", "0", [] { return static_cast<float>(game.wheelMotionBlurSteps); }, 1.0f},
      {"Camera", "FoV", "500", [] { return gEngine.camera.fov; }, 179.0f},
      {"Camera", "FoV", "0", [] { return gEngine.camera.fov; }, 1.0f},
      {"Particles", "Emit per frame", "1000", [] { return static_cast<float>(game.particles.emitPerFrame); }, 100.0f},
      {"Particles", "particles.startLifetime", "0", [] { return game.particles.startLifetime; }, 0.001f},
      {"Particles", "particles.collisionLifetime", "-1", [] { return game.particles.collisionLifetime; }, 0.001f},
      {"Shadow Blob", "Blob fade size", "0", [] { return game.blobFadeSize; }, 0.001f},
      {"Shadow Blob", "Blob fade height", "-3", [] { return game.blobFadeHeight; }, 0.001f},
      {"Car Parameters", "Engine inertia", "0", [] { return car.engineInertia; }, 0.001f},
      {"Car Parameters", "Drive inertia", "-1", [] { return car.driveInertia; }, 0.001f},
      {"Car Parameters", "Wheelbase", "-2", [] { return game.pcar.wheelBase; }, 0.0f},
  };
  // The cases run in order on the same globals, and the checks after the loop rely on it: FoV was
  // last typed as 0 and held at 1, and the wheelbase case comes last.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " <- " + c.typed);
    Open({c.section});
    TypeInto({c.label}, c.typed);
    EXPECT_FLOAT_EQ(c.value(), c.expected);
  }
  // The projection was rebuilt with the clamped value, and it is the configured one now.
  EXPECT_FLOAT_EQ(guiState.configuredFov, 1.0f);
  // In a perspective matrix this entry is 1 / tan(fov / 2): about 114.6 at 1 degree, but not
  // finite at 0.
  EXPECT_TRUE(std::isfinite(gEngine.camera.projection[1][1]));
  // The wheel mounts followed the wheelbase at once.
  EXPECT_FLOAT_EQ(game.pcar.wheels[PhysicsCar::FrontLeft].mountPosition.z, 0.0f);
}

TEST_F(DriveWindowTest, BlurStepFieldsFollowTheStepCount) {
  Open({"Rendering"});
  game.wheelMotionBlurSteps = 8;
  gui.Settle(draw);
  std::string text = gui.CaptureText(draw);
  // Labels count from zero, so 8 steps give "step 0" to "step 7", and a single step must leave no
  // "step 1" behind.
  for (int i = 0; i < 8; ++i)
    EXPECT_NE(text.find("step " + std::to_string(i)), std::string::npos) << i << text;
  game.wheelMotionBlurSteps = 1;
  text = gui.CaptureText(draw);
  EXPECT_NE(text.find("step 0"), std::string::npos);
  EXPECT_EQ(text.find("step 1"), std::string::npos);
}

TEST_F(DriveWindowTest, NamesShowWholeAndSplitFieldsHaveTheirOwnIds) {
  std::map<std::string, SurfaceInfo> surfaces;
  // The names hold "%" and "##" on purpose. Used as a printf format, "%s" or "%n" would be read as
  // a conversion, and an ImGui label hides everything after "##".
  surfaces["mud"].name = "mud 100% ##wet";
  std::vector<SplatDefinition> splats(1);
  splats[0].id = "splat %s";
  splats[0].channelSurfaceNames = {"a%n", "b", "c", "d"};
  guiState.configSurfaces = &surfaces;
  guiState.splatDefinitions = &splats;
  game.splits = {10.0f, 20.0f};
  game.bestSplits = {9.0f, 19.0f};
  Open({"Surfaces", "Timing", "Tire Outputs"});
  auto drawOpen = [this] {
    Draw();
  };
  gui.Settle(drawOpen);
  ImGuiWindow* w = ImGui::FindWindowByName(kWindow);
  for (const char* node : {"Map-based", "Splats list", "Hardcoded"})
    w->StateStorage.SetInt(HeadlessGui::ItemId(kWindow, {node}), 1);
  const std::string text = gui.CaptureText(drawOpen);
  EXPECT_NE(text.find("Surface: mud 100% ##wet"), std::string::npos) << text;
  EXPECT_NE(text.find("splat %s"), std::string::npos) << text;
  EXPECT_NE(text.find("0: a%n"), std::string::npos) << text;
  // One match comes from the single entry in the surfaces map; the other eight are listed besides
  // it.
  EXPECT_EQ(CountOf(text, "Surface: "), 1u + 8u) << text;
  for (const char* wheel : {"FL", "FR", "RL", "RR"})
    EXPECT_NE(text.find(wheel), std::string::npos) << wheel;

  // The four split fields are four items: the last best split is typed into alone.
  Open({"Timing"});
  // Two splits and two best splits make ids 0 to 3, so id 3 is bestSplits[1]. The neighbours are
  // checked to show that the edit reaches no other field.
  TypeInto({3, ""}, "42");
  EXPECT_FLOAT_EQ(game.bestSplits[1], 42.0f);
  EXPECT_FLOAT_EQ(game.splits[1], 20.0f);
  EXPECT_FLOAT_EQ(game.bestSplits[0], 9.0f);
}

TEST_F(DriveWindowTest, TorqueTableSavesIntoTheCarSetsFile) {
  TempDir dir("kestravel-torque");
  ASSERT_TRUE(WriteFile(dir / "config.ini", "; mine\n[car]\nmass=900\n"));
  guiState.files.car = {(dir / "config.ini").string(), nullptr};
  car.engine_torque.fill(0.5f);
  // A last point that differs from the rest shows that all 20 values are written and keep their
  // order.
  car.engine_torque[19] = 0.25f;
  game.messages.entries.clear();
  Open({"Car Parameters"});
  gui.Settle(draw);
  ImGui::FindWindowByName(kWindow)->StateStorage.SetInt(HeadlessGui::ItemId(kWindow, {"Torque table"}), 1);
  auto save = gui.FindItem(kWindow, HeadlessGui::ItemId(kWindow, {"Torque table", "Save Torque Table"}), draw);
  ASSERT_TRUE(save.has_value());
  gui.Click(*save, draw);
  const std::string file = ReadFile(dir / "config.ini");
  // The comment and the unrelated key must survive: saving the table edits the file and doesn't
  // rewrite it from scratch.
  EXPECT_NE(file.find("; mine"), std::string::npos) << file;
  EXPECT_NE(file.find("mass=900"), std::string::npos) << file;
  // The list key the car set reads, so the next start drives this curve.
  ConfigData data;
  ASSERT_TRUE(ConfigFile((dir / "config.ini").string()).Read(data));
  float read[20] = {};
  ASSERT_NE(FindConfigValue(data, "car", "engine_torque"), nullptr) << file;
  ASSERT_TRUE(ParseFloatList(*FindConfigValue(data, "car", "engine_torque"), read, 20)) << file;
  EXPECT_FLOAT_EQ(read[0], 0.5f);
  EXPECT_FLOAT_EQ(read[19], 0.25f);
  // A successful save stays silent, so the message expected further down can only come from the
  // failed one.
  EXPECT_TRUE(game.messages.entries.empty());

  // With the file gone the save has to fail with a message, and must not create a new file holding
  // nothing but the table. The layout hasn't changed, so the button position found earlier still
  // holds.
  fs::remove(dir / "config.ini");
  gui.Click(*save, draw);
  ASSERT_FALSE(game.messages.entries.empty());
  EXPECT_NE(game.messages.entries.back().text.find("torque table"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "config.ini"));
}

TEST_F(DriveWindowTest, TorqueBarEditsTheValueItShowsAndSaveKeepsTheOtherPoints) {
  const auto shipped = defaultcar::engineTorque;
  car.engine_torque = shipped;
  TempDir dir("kestravel-torque-bar");
  ASSERT_TRUE(WriteFile(dir / "config.ini", "[car]\nmass=900\n"));
  guiState.files.car = {(dir / "config.ini").string(), nullptr};
  const auto bars = OpenTorqueBars();
  ASSERT_TRUE(bars.has_value()) << "the fifth bar is not under the probe line";
  EXPECT_NEAR(bars->Height(), 160.0f, 1.0f);
  auto at = [&](float value) { return bars->At(4, value); };
  const ImVec2* save = &bars->save;

  gui.Click(at(0.3f), draw);
  // A click can only hit whole pixels. With about 146 usable rows, one row is worth about 0.007,
  // so the tolerance allows roughly two rows.
  EXPECT_NEAR(car.engine_torque[4], 0.3f, 0.015f);
  // Back to where the shipped value is drawn: the bar edits what it shows.
  gui.Click(at(shipped[4]), draw);
  EXPECT_NEAR(car.engine_torque[4], shipped[4], 0.015f);
  gui.Click(*save, draw);

  ConfigData data;
  ASSERT_TRUE(ConfigFile((dir / "config.ini").string()).Read(data));
  const std::string* saved = FindConfigValue(data, "car", "engine_torque");
  ASSERT_NE(saved, nullptr) << ReadFile(dir / "config.ini");
  float read[20] = {};
  ASSERT_TRUE(ParseFloatList(*saved, read, 20)) << *saved;
  for (size_t i = 0; i < shipped.size(); ++i) {
    // Point 4 went through two clicks and may be a pixel off the shipped value, so it is compared
    // with what the car holds now.
    if (i == 4)
      EXPECT_NEAR(read[i], car.engine_torque[4], 1e-6f); // saved with six decimals
    else
      EXPECT_FLOAT_EQ(read[i], shipped[i]) << "point " << i;
  }
}

TEST_F(DriveWindowTest, AnOldPlayersTorqueTableShowsAsItIsAndAClickChangesOnlyThatBar) {
  // A play folder's config.ini from before the curve peaked at 1.
  TempDir dir("kestravel-old-torque");
  std::string list;
  std::array<float, 20> old{};
  for (size_t i = 0; i < old.size(); ++i) {
    // Runs from 1.6 at point 0 to 3.12 at point 19, with a bump to 2.64 at point 12. All points
    // lie above 1, where unscaled bars would all stand at the top.
    old[i] = 1.6f + 0.08f * static_cast<float>(i) + (i == 12 ? 0.08f : 0.0f);
    list += (i ? ", " : "") + std::to_string(old[i]);
  }
  ASSERT_TRUE(WriteFile(dir / "config.ini", "[car]\npowerMult = 0.205\nengine_torque = " + list + "\n"));
  RegisterAllParams();
  LoadParamSet(game.carParams, (dir / "config.ini").string());
  // The baseline for the rest of the test. Loading may rescale the curve as long as torque times
  // powerMult stays the same: point 0 must still give 1.6 * 0.205 = 0.328.
  const auto loaded = car.engine_torque;
  for (size_t i = 0; i < old.size(); ++i)
    ASSERT_NEAR(loaded[i] * car.powerMult, old[i] * 0.205f, 1e-6f) << "the same car, point " << i;

  guiState.files.car = {(dir / "config.ini").string(), nullptr};
  const auto bars = OpenTorqueBars();
  ASSERT_TRUE(bars.has_value());
  // Every bar stands where its value is: a click at the drawn height keeps it.
  for (const int i : {0, 4, 12, 19}) {
    gui.Click(bars->At(i, loaded[static_cast<size_t>(i)]), draw);
    EXPECT_NEAR(car.engine_torque[static_cast<size_t>(i)], loaded[static_cast<size_t>(i)], 0.015f) << "bar " << i;
    // A click may shift the value by a pixel's worth, so the table is restored before the next bar
    // is tried.
    car.engine_torque = loaded;
  }
  // One click on bar 7 sets it to where it was clicked and no other point.
  gui.Click(bars->At(7, 0.5f), draw);
  EXPECT_NEAR(car.engine_torque[7], 0.5f, 0.015f);
  for (size_t i = 0; i < loaded.size(); ++i) {
    if (i != 7) {
      // Compared exactly, since a point that wasn't clicked must not even be rounded.
      EXPECT_EQ(car.engine_torque[i], loaded[i]) << "point " << i;
    }
  }
}

TEST_F(DriveWindowTest, SpringAndDampStayWithinWhatTheCarsMassCarries) {
  ApplyDefaultCar(game.pcar, car);
  TempDir dir("kestravel-suspension");
  ASSERT_TRUE(WriteFile(dir / "config.ini", "[car]\n"));
  RegisterAllParams();
  game.messages.entries.clear();
  const struct {
    const char* label;
    const char* typed;
    // Also tells the check below which bound applies, by comparing addresses.
    float* value;
  } cases[] = {
      {"Damp", "300000", &game.pcar.dampMult},
      {"Spring", "1e12", &game.pcar.springMult},
      {"Damp", "1e30", &game.pcar.dampMult},
  };
  // The cases build on each other, because each bound depends on the other value: spring is capped
  // against the damping just held, and damping is then capped again against that new spring.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " <- " + c.typed);
    game.messages.entries.clear();
    Open({"Car Parameters"});
    TypeInto({c.label}, c.typed);
    EXPECT_TRUE(CarSuspensionStable(game.pcar.mass, game.pcar.springMult, game.pcar.dampMult));
    EXPECT_GT(*c.value, 0.9f * (c.value == &game.pcar.dampMult
                                    ? MaximumStableDampMult(game.pcar.mass, game.pcar.springMult)
                                    : MaximumStableSpringMult(game.pcar.mass, game.pcar.dampMult)))
        << "held at the bound, not sent back to 0";
    EXPECT_TRUE(Said(std::string(c.label) + " held at"));
  }
  // Values inside the bound are taken as typed.
  TypeInto({"Damp"}, "3000");
  EXPECT_EQ(game.pcar.dampMult, 3000.0f);
  // What the window leaves is what Save writes, and it loads back unrefused.
  const ParamFile file{(dir / "config.ini").string(), &game.carParams};
  ASSERT_TRUE(file.Save());
  const float spring = game.pcar.springMult;
  // Overwrites both values, so the comparisons after Load() can't pass on what was left in memory.
  ApplyDefaultCar(game.pcar, car);
  testsupport::LogCapture log;
  ASSERT_TRUE(file.Load());
  EXPECT_FALSE(log.Contains("Refused"));
  // An exact match, so the spring value held near its bound must come back from the text with no
  // digits lost.
  EXPECT_EQ(game.pcar.springMult, spring);
  EXPECT_EQ(game.pcar.dampMult, 3000.0f);
}

TEST_F(DriveWindowTest, StartPositionsOffTheStageAreRefused) {
  game.startPosition = {1, 2, 3};
  game.messages.entries.clear();
  Open({"Start Position"});
  // The index picks the component, 0 for x and 2 for z. A refused value leaves the whole position
  // as it was and posts one message, whereas -4500 is accepted.
  TypeInto({"start position", 0, ""}, "60000");
  EXPECT_EQ(game.startPosition, glm::vec3(1, 2, 3));
  EXPECT_TRUE(Said("refused"));
  EXPECT_EQ(game.messages.entries.size(), 1u);
  TypeInto({"start position", 2, ""}, "-4500");
  EXPECT_EQ(game.startPosition, glm::vec3(1, 2, -4500));

  // The button takes the car's pose only when it lies on the stage.
  btBoxShape shape(btVector3(1, 1, 1));
  // Bullet takes a body's starting transform from its motion state, so the pose is set without a
  // physics world. Only x is off the stage.
  btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), btVector3(60000, 4, 5)));
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, &motion, &shape);
  btRigidBody body(info);
  game.pcar.body.body = &body;
  // Drops the refusal from the typed value, so that Said() can only find the one from the button.
  game.messages.entries.clear();
  auto button = gui.FindItem(kWindow, HeadlessGui::ItemId(kWindow, {"Set start position"}), draw);
  ASSERT_TRUE(button.has_value());
  gui.Click(*button, draw);
  EXPECT_EQ(game.startPosition, glm::vec3(1, 2, -4500));
  EXPECT_TRUE(Said("refused"));
  // The body lives on this function's stack, so the global pointer to it is cleared before the
  // body is destroyed.
  game.pcar.body.body = nullptr;
}

TEST_F(DriveWindowTest, SetStartPositionTakesTheCarsPose) {
  btBoxShape shape(btVector3(1, 1, 1));
  btDefaultMotionState motion(btTransform(btQuaternion(btVector3(0, 1, 0), 0.5f), btVector3(3, 4, 5)));
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, &motion, &shape);
  btRigidBody body(info);
  game.pcar.body.body = &body;
  Open({"Start Position"});
  auto button = gui.FindItem(kWindow, HeadlessGui::ItemId(kWindow, {"Set start position"}), draw);
  ASSERT_TRUE(button.has_value());
  gui.Click(*button, draw);
  EXPECT_EQ(game.startPosition, glm::vec3(3, 4, 5));
  // The rotation is stored as angles in radians: a turn of 0.5 about y reads back as 0.5, where
  // the quaternion's y component would be sin(0.25), about 0.247.
  EXPECT_NEAR(game.startRotation.y, 0.5f, 1e-5f);
  EXPECT_NEAR(game.startRotation.x, 0.0f, 1e-5f);
}

TEST_F(DriveWindowTest, OneSliderPerJoystickAxisAtMostSixteen) {
  Input& input = gEngine.input;
  // All axes hold 0.25, so counting "0.250" in the captured text counts the sliders. There are
  // just 16 values, so a reported count of 40 must not be used as an index limit.
  input.joystickAxes.assign(16, 0.25f);
  Open({"Inputs"});
  const struct {
    int count;
    int shown;
  } cases[] = {{-1, 0}, {0, 0}, {3, 3}, {40, 16}};
  for (const auto& c : cases) {
    input.joystickAxisCount = c.count;
    gui.Settle(draw);
    const std::string text = gui.CaptureText(draw);
    EXPECT_EQ(CountOf(text, "0.250"), static_cast<size_t>(c.shown)) << c.count << text;
    EXPECT_NE(text.find("Save bindings"), std::string::npos);
  }
  // The engine input is global, so the axis count is put back for later tests.
  input.joystickAxisCount = 0;
}

TEST_F(DriveWindowTest, RaycastLinesWithoutAHit) {
  // No section is opened here, so these lines have to appear while all the headers are closed.
  // Without a hit, the three indexes read -1 and the missing surface is reported as text instead
  // of being dereferenced.
  game.debugRaycastF3 = true;
  gui.Settle(draw);
  const std::string text = gui.CaptureText(draw);
  EXPECT_NE(text.find("Build: 2847"), std::string::npos) << text;
  EXPECT_NE(text.find("Hit mesh userIndexes: -1, -1, -1"), std::string::npos) << text;
  EXPECT_NE(text.find("Surface pointer is nullptr"), std::string::npos) << text;
  game.debugRaycastF3 = false;
}

} // namespace
