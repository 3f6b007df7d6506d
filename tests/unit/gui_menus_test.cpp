/*
 * Drives the main menu bar, the replay file dialog and the tuning windows through a headless ImGui
 * context and checks what simulated clicks do to files, game globals, log and on-screen messages.
 * GuiMenusTest writes real configuration files into a temporary directory, ties variables to
 * parameter sets and points guiState.files at both, so a click runs the whole way from menu item
 * to disk and back. TuningLayoutTest draws the complete frame GUI and measures the windows it
 * leaves behind. Both work on shared globals, so SetUp has to put the display flags in place
 * before the first frame is drawn.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "config_values.h"
#include "engine.h"
#include "file_dialog.h"
#include "game_state.h"
#include "gui_menus.h"
#include "imgui_headless.h"
#include "log_capture.h"
#include "replay.h"
#include "params.h"
#include "scene.h"
#include "temp_files.h"
#include "texture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HeadlessGui;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The name ImGui itself gives to the window behind BeginMainMenuBar.
constexpr const char* kBar = "##MainMenuBar";
// ImGui names an open menu by its nesting depth and not by its label, so this one name finds the
// items of File, View and Test alike.
constexpr const char* kMenu = "##Menu_00";

// Looks for a part of the text in any message, so a test depends neither on the full wording nor
// on the message's place in the list.
bool Said(const std::string& part) {
  for (const HudMessage& m : game.messages.entries)
    if (m.text.find(part) != std::string::npos) return true;
  return false;
}

// Five small sets over three files, as the start-up builds them: bindings,
// config and start share the configuration file; car and map have their own here
// so that a wrong route shows.
class GuiMenusTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The comment line and the [other] section belong to no parameter set. They are here to show
    // whether a save edits the file or rebuilds it from the set alone.
    ASSERT_TRUE(WriteFile(dir / "config.ini", "; kept\n[graphics]\nfov=75\n[bindings]\nsteer=65\n[start]\n"
                                              "startPosition=1,2,3\n[other]\nkeep=yes\n"));
    ASSERT_TRUE(WriteFile(dir / "car.ini", "; car file\n[car]\nmass=900\nwheelBase=2.5\n"));
    ASSERT_TRUE(WriteFile(dir / "map.ini", "[fog]\ncolor=0.5,0.25,0.125,1\n"));

    // The sets are given addresses, not values: a load writes straight into these globals and a
    // save reads them at that moment.
    configParams.AddFloat(configParams.FindOrAddSection("graphics"), "fov", &gEngine.camera.fov);
    bindings.AddInt(bindings.FindOrAddSection("bindings"), "steer", &steerBinding);
    startParams.AddVec3(startParams.FindOrAddSection("start"), "startPosition", &game.startPosition);
    carParams.AddFloat(carParams.FindOrAddSection("car"), "mass", &game.pcar.mass);
    carParams.AddFloat(carParams.FindOrAddSection("car"), "wheelBase", &game.pcar.wheelBase);
    // AddVec4 is given no section here, unlike the calls above, so currentSection must be set
    // first for color to land in [fog].
    mapParams.currentSection = mapParams.FindOrAddSection("fog");
    mapParams.AddVec4("color", &game.sceneUniforms.inputColor1);

    GuiParamFiles& f = guiState.files;
    // The entries point at the fixture's own registries, so they are valid only as long as the
    // fixture lives; SetUp points them at the new ones for the next test.
    f.bindings = {(dir / "config.ini").string(), &bindings};
    f.config = {(dir / "config.ini").string(), &configParams};
    f.start = {(dir / "config.ini").string(), &startParams};
    f.car = {(dir / "car.ini").string(), &carParams};
    f.map = {(dir / "map.ini").string(), &mapParams};
    game.intro = false;
    game.showGUI = true;
    // The list is global. Messages left by an earlier test could satisfy Said() or break a check
    // that nothing was reported.
    game.messages.entries.clear();
  }
  // One frame of the part under test. DrawMainMenuBar reports a click on Quit through its
  // argument, which the fixture keeps for the test to read.
  void Draw() {
    DrawReplayFileDialog();
    DrawMainMenuBar(quit);
  }

  // Opens "File" (or another menu) on the bar and clicks one of its items.
  void ClickMenuItem(const char* menu, const char* item) {
    // Items are found by their ImGui ID, which is hashed along the ID stack. ImGui pushes
    // "##menubar" inside a menu bar, so the path needs that step before the menu's label.
    auto header = gui.FindItem(kBar, HeadlessGui::ItemId(kBar, {"##menubar", menu}), draw);
    // A failed ASSERT leaves only this helper; the calling test goes on, so its later checks may
    // fail as a consequence.
    ASSERT_TRUE(header.has_value()) << menu;
    gui.Click(*header, draw);
    // The entry can be looked up only now: the menu's window has no items until the click on the
    // header has opened it.
    auto entry = gui.FindItem(kMenu, HeadlessGui::ItemId(kMenu, {item}), draw);
    ASSERT_TRUE(entry.has_value()) << item;
    gui.Click(*entry, draw);
    gui.Settle(draw);
  }

  // Reads the value back from disk without going through the registries. The result is -1 both for
  // an unreadable file and for a missing key, a value that no test here writes as fov.
  float FileFov() const {
    ConfigData data;
    return ConfigFile((dir / "config.ini").string()).Read(data) ? GetConfigFloat(data, "graphics", "fov", -1.0f)
                                                               : -1.0f;
  }

  TempDir dir{"kestravel-menus"};
  ParamRegistry configParams, bindings, startParams, carParams, mapParams;
  int steerBinding = 0;
  bool quit = false;
  HeadlessGui gui;
  std::function<void()> draw = [this] { Draw(); };
};

// Besides the right target, two saves are checked against a wrong one: startPosition must not turn
// up in car.ini, nor mass in config.ini.
TEST_F(GuiMenusTest, EachFileItemReachesItsSetAndFile) {
  const std::string configBefore = ReadFile(dir / "config.ini");

  ClickMenuItem("File", "Load Bindings");
  // steerBinding starts at 0, so 65 can only have come from the file's [bindings] section.
  EXPECT_EQ(steerBinding, 65);

  game.startPosition = glm::vec3(7, 8, 9);
  ClickMenuItem("File", "Save start position");
  std::string config = ReadFile(dir / "config.ini");
  // SetUp wrote this line as "startPosition=1,2,3". The space after the equals sign is the
  // writer's own form, so a match shows that the line was rewritten with the new numbers.
  EXPECT_NE(config.find("startPosition= 7, 8, 9"), std::string::npos) << config;
  EXPECT_NE(config.find("; kept"), std::string::npos) << config;
  EXPECT_NE(config.find("keep=yes"), std::string::npos) << config;
  EXPECT_EQ(ReadFile(dir / "car.ini").find("startPosition"), std::string::npos);

  game.pcar.mass = 1500.0f;
  ClickMenuItem("File", "Save Car Params");
  const std::string carFile = ReadFile(dir / "car.ini");
  EXPECT_NE(carFile.find("mass= 1500"), std::string::npos) << carFile;
  EXPECT_NE(carFile.find("; car file"), std::string::npos) << carFile;
  EXPECT_EQ(ReadFile(dir / "config.ini").find("mass="), std::string::npos);

  game.sceneUniforms.inputColor1 = glm::vec4(0.75f);
  ClickMenuItem("File", "Save Map Params");
  EXPECT_NE(ReadFile(dir / "map.ini").find("color= 0.75"), std::string::npos) << ReadFile(dir / "map.ini");

  // Loading the map set puts its fog on the scene at once.
  ASSERT_TRUE(WriteFile(dir / "map.ini", "[fog]\ncolor=0.5,0.25,0.125,1\n"));
  // game and the scene hold separate copies of the uniforms. The copy in game still has 0.75 from
  // the save above, so 0.5, 0.25, 0.125 can reach either one only through the load.
  Scene* scene = gEngine.CreateScene(4);
  ClickMenuItem("File", "Load Map Params");
  EXPECT_EQ(game.sceneUniforms.inputColor1, glm::vec4(0.5f, 0.25f, 0.125f, 1.0f));
  EXPECT_EQ(scene->sceneUniforms.inputColor1, glm::vec4(0.5f, 0.25f, 0.125f, 1.0f));

  ClickMenuItem("File", "Quit");
  EXPECT_TRUE(quit);
  // Success is silent on screen. entries[0] in the failure text is evaluated only when the check
  // fails, and then the list is not empty.
  EXPECT_TRUE(game.messages.entries.empty()) << game.messages.entries[0].text;
}

TEST_F(GuiMenusTest, LoadCarParamsRecomputesTheBodyMountsAndGearing) {
  btBoxShape shape(btVector3(1, 0.5f, 2));
  // The body starts at 1200 so that the 900 from car.ini is a visible change.
  btRigidBody::btRigidBodyConstructionInfo info(1200.0f, nullptr, &shape);
  btRigidBody body(info);
  game.pcar.body.body = &body;
  car.pcar = &game.pcar;
  // Zeroed so that any positive value afterwards proves that the load computed the gearing.
  car.speedScale = 0.0f;
  // The car set has no key for friction here; the load must still carry this value over to the
  // body.
  car.collisionFriction = 0.8f;

  ClickMenuItem("File", "Load Car Params");
  // The body is a local of this test, so the global must let go of it before the test ends. This
  // is done ahead of the checks.
  game.pcar.body.body = nullptr;

  EXPECT_FLOAT_EQ(game.pcar.mass, 900.0f);
  // Bullet stores the inverse of the mass, here 1/900, so the mass is found by inverting it again.
  EXPECT_FLOAT_EQ(1.0f / body.getInvMass(), 900.0f);
  EXPECT_FLOAT_EQ(body.getFriction(), 0.8f);
  // The front mounts lie half a wheelbase ahead of the centre: 2.5 / 2 = 1.25.
  EXPECT_FLOAT_EQ(game.pcar.wheels[PhysicsCar::FrontLeft].mountPosition.z, 1.25f);
  EXPECT_GT(car.speedScale, 0.0f); // the gearing is computed again

  // A mass that would make the body static is not applied to it.
  ASSERT_TRUE(WriteFile(dir / "car.ini", "[car]\nmass=-5\nwheelBase=2.5\n"));
  // The pointer was cleared above and has to be set again, or the load would have no body to work
  // on. The body still has 900 from the first load, so finding 900 afterwards means that -5 never
  // reached it.
  game.pcar.body.body = &body;
  ClickMenuItem("File", "Load Car Params");
  game.pcar.body.body = nullptr;
  EXPECT_FLOAT_EQ(1.0f / body.getInvMass(), 900.0f);
}

TEST_F(GuiMenusTest, SaveParamsKeepsTheConfiguredFieldOfView) {
  // The set's fov entry points at the live camera, which differs from the configured value while
  // driving. A save must write neither this 56 to the file nor the file's 75 to the camera.
  gEngine.camera.fov = 56.0f; // the driving camera's
  ClickMenuItem("File", "Save params");
  EXPECT_FLOAT_EQ(FileFov(), 75.0f) << ReadFile(dir / "config.ini");
  EXPECT_FLOAT_EQ(gEngine.camera.fov, 56.0f);

  // 80 differs from both the 75 in the file and the 56 in the camera, so the check tells which of
  // the three was written.
  guiState.configuredFov = 80.0f; // set with the "FoV" slider
  ClickMenuItem("File", "Save params");
  EXPECT_FLOAT_EQ(FileFov(), 80.0f) << ReadFile(dir / "config.ini");

  // "Load params" takes the file's value as the configured one and puts the fog on the scene.
  Scene* scene = gEngine.CreateScene(4);
  // The file written below has no fog, so the scene can get these four numbers only from
  // game.sceneUniforms.
  game.sceneUniforms.fogParams = glm::vec4(5, 6, 7, 8);
  ASSERT_TRUE(WriteFile(dir / "config.ini", "[graphics]\nfov=70\n"));
  ClickMenuItem("File", "Load params");
  EXPECT_FLOAT_EQ(gEngine.camera.fov, 70.0f);
  EXPECT_FLOAT_EQ(guiState.configuredFov, 70.0f);
  EXPECT_EQ(scene->sceneUniforms.fogParams, glm::vec4(5, 6, 7, 8));
}

TEST_F(GuiMenusTest, MissingOrUnwritableFilesAreSaidOnScreen) {
  const struct {
    const char* item;
    const char* said;
  } cases[] = {
      {"Save Car Params", "Cannot save car params"},
      {"Load Car Params", "Cannot load car params"},
      {"Save Map Params", "Cannot save map params"},
      {"Load Map Params", "Cannot load map params"},
  };
  // Both files go before the loop, and each save is tried before the load of the same file: a save
  // that created its missing file would make the following load succeed and fail the test.
  fs::remove(dir / "car.ini");
  fs::remove(dir / "map.ini");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // "not found" is expected in all four cases, so a message left from the case before would hide
    // a missing one.
    game.messages.entries.clear();
    ClickMenuItem("File", c.item);
    EXPECT_TRUE(Said(c.said));
    EXPECT_TRUE(Said("not found"));
  }
  EXPECT_FALSE(fs::exists(dir / "car.ini"));
  EXPECT_FALSE(fs::exists(dir / "map.ini"));

  // A write that fails leaves the old file and says so.
  const std::string before = ReadFile(dir / "config.ini");
  game.messages.entries.clear();
  game.startPosition = glm::vec3(4, 5, 6);
  {
    // The limit applies to the inner block only and is lifted before the file is read back. The
    // configuration is about 90 bytes long, so writing it again cannot finish within 16.
    testsupport::FileSizeLimit limit(16);
    ClickMenuItem("File", "Save start position");
  }
  EXPECT_TRUE(Said("Could not save start position")) << (game.messages.entries.empty() ? "" : game.messages.entries[0].text);
  // The old content must survive whole, so the file may not be truncated before its replacement is
  // complete.
  EXPECT_EQ(ReadFile(dir / "config.ini"), before);
}

TEST_F(GuiMenusTest, AnEmptySetNeitherSavesNorLoadsAndSaysSo) {
  // As after a configuration that could not be read at start-up: the start
  // set and the bindings were never registered.
  const std::string text = "[bindings]\nsteer = 70\n[start]\nno equals here\nstartPosition = 1, 2, 3\n";
  // One line has no equals sign and the others have spaces around theirs. Any rewriting would
  // probably disturb this layout, so the text is compared as a whole further down.
  ASSERT_TRUE(WriteFile(dir / "config.ini", text));
  ParamRegistry emptyStart, emptyBindings;
  // Only the set is exchanged; the path still names a readable file with matching keys. A refusal
  // can therefore come only from the set being empty.
  guiState.files.start.set = &emptyStart;
  guiState.files.bindings.set = &emptyBindings;
  testsupport::LogCapture log;

  ClickMenuItem("File", "Save start position");
  EXPECT_TRUE(Said("Cannot save start position"));
  ClickMenuItem("File", "Load Bindings");
  EXPECT_TRUE(Said("Cannot load bindings"));
  // Called directly because a click on the menu does not show the return value.
  EXPECT_FALSE(SaveParamSetFile(guiState.files.start, "start position"));
  EXPECT_FALSE(LoadParamSetFile(guiState.files.bindings, "bindings"));
  EXPECT_FALSE(SaveParamSetFile(guiState.files.bindings, "bindings"));

  EXPECT_EQ(ReadFile(dir / "config.ini"), text);
  // The file says steer = 70, but an empty set has no variable to put it in.
  EXPECT_EQ(steerBinding, 0);
  // A save or load that did nothing must not be logged as done.
  EXPECT_FALSE(log.Contains("Saved start position"));
  EXPECT_FALSE(log.Contains("Loaded bindings"));
  EXPECT_TRUE(log.Contains("Cannot save start position"));
}

TEST_F(GuiMenusTest, ReplayItemsOpenTheDialogAndItsResultLoadsOrSaves) {
  game.replay.frames.clear();
  ReplayFrame frame{};
  frame.rotation[3] = 1.0f;
  game.replay.frames.assign(3, frame);

  // The click only opens the dialog. Its result is picked up by DrawReplayFileDialog, which the
  // fixture's draw calls in each frame, so OK and Cancel take effect while frames are being drawn.
  ClickMenuItem("File", "Save replay");
  FileDialog& dialog = FileDialog::Instance();
  ASSERT_TRUE(dialog.IsOpened());
  // Compared for equality, so an additional flag fails as well as a missing one.
  EXPECT_EQ(dialog.Flags(), FileDialogFlags_Modal | FileDialogFlags_ConfirmOverwrite);
  // The override lasts as long as the dialog is open; OK and Cancel both have to give it back, as
  // checked below.
  EXPECT_TRUE(game.cursorOverride);
  // Another open while it is up changes nothing of the dialog.
  OpenReplayDialog(true);
  EXPECT_EQ(dialog.Flags(), FileDialogFlags_Modal | FileDialogFlags_ConfirmOverwrite);

  // Points the dialog at the temporary directory. The name is given without its extension, and OK
  // must add ".kvr" for the file to be found below.
  dialog.Model().Open(dir.Path(), ".kvr", true);
  dialog.Model().fileName = "run";
  // ImGui hashes a window name only from "###" on, so the save and the load title belong to one
  // and the same window.
  const char* window = "Save Replay###file_dialog";
  auto ok = gui.FindItem(window, HeadlessGui::ItemId(window, {"OK"}), draw);
  ASSERT_TRUE(ok.has_value());
  gui.Click(*ok, draw);
  EXPECT_FALSE(dialog.IsOpened());
  EXPECT_FALSE(game.cursorOverride);
  ASSERT_TRUE(fs::exists(dir / "run.kvr")); // saved though the mode said load
  // A fixed 32 bytes plus 64 for each of the three frames: 224 in all.
  EXPECT_EQ(fs::file_size(dir / "run.kvr"), 32u + 3u * 64u);

  // Emptied first, so the three frames found later must have come from the file.
  game.replay.frames.clear();
  OpenReplayDialog(true);
  dialog.Model().Open(dir.Path(), ".kvr", false);
  dialog.Model().fileName = "run.kvr";
  const char* loadWindow = "Load Replay###file_dialog";
  ok = gui.FindItem(loadWindow, HeadlessGui::ItemId(loadWindow, {"OK"}), draw);
  ASSERT_TRUE(ok.has_value());
  gui.Click(*ok, draw);
  EXPECT_EQ(game.replay.frames.size(), 3u);
  EXPECT_FALSE(game.cursorOverride);

  // Cancel: nothing loaded, the cursor given back.
  game.replay.frames.clear();
  OpenReplayDialog(true);
  auto cancel = gui.FindItem(loadWindow, HeadlessGui::ItemId(loadWindow, {"Cancel"}), draw);
  ASSERT_TRUE(cancel.has_value());
  gui.Click(*cancel, draw);
  EXPECT_TRUE(game.replay.frames.empty());
  EXPECT_FALSE(game.cursorOverride);
  EXPECT_FALSE(dialog.IsOpened());
}

TEST_F(GuiMenusTest, ViewWindowAndTestMenus) {
  ClickMenuItem("View", "Splat Debug");
  EXPECT_TRUE(game.debugLinesF2);
  // The neighbouring flag is checked too, so an item wired to the wrong switch is noticed.
  EXPECT_FALSE(game.debugLinesF1);
  ClickMenuItem("Test", "Push it works!");
  EXPECT_TRUE(Said("It works!!!"));
  ClickMenuItem("Test", "Push random number");
  // The second message is added behind the first instead of replacing it. Its number is random, so
  // only the decimal point can be checked.
  ASSERT_EQ(game.messages.entries.size(), 2u);
  EXPECT_NE(game.messages.entries[1].text.find('.'), std::string::npos);
}

TEST_F(GuiMenusTest, IntroAndHiddenGuiDrawOnlyWhatTheyShould) {
  bool quitFlag = false;
  // Hidden GUI: no menu bar, but an open replay dialog is still drawn.
  game.showGUI = false;
  OpenReplayDialog(true);
  // The fixture's own draw calls the menu bar directly. showGUI and intro are tested through
  // DrawFrameGui instead.
  gui.Settle([&] { DrawFrameGui(quitFlag); });
  // ImGui keeps windows in its list after they stop being drawn, so a null result means that the
  // bar was not drawn in any frame so far.
  EXPECT_EQ(ImGui::FindWindowByName(kBar), nullptr);
  ImGuiWindow* dialogWindow = ImGui::FindWindowByName("Load Replay###file_dialog");
  ASSERT_NE(dialogWindow, nullptr);
  EXPECT_TRUE(dialogWindow->Active);

  // The intro shows its picture alone, even with the GUI switched on.
  Texture intro;
  intro.width = 64;
  intro.height = 32;
  guiState.introTexture = &intro;
  game.intro = true;
  game.showGUI = true;
  gui.Settle([&] { DrawFrameGui(quitFlag); });
  int active = 0;
  // The list still holds the replay dialog from the first half, hence the test for Active.
  // "Debug##Default" is the fallback window that ImGui begins by itself in every frame.
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string(w->Name) != "Debug##Default") {
      ++active;
      EXPECT_STREQ(w->Name, "##CENTER_WINDOW");
    }
  EXPECT_EQ(active, 1);
  game.intro = false;
}

} // namespace

namespace {

// The tuning interface as the first backtick shows it: menu bar and the three windows.
class TuningLayoutTest : public ::testing::Test {
protected:
  // The ImGui demo is switched off to keep the measured layout to the menu bar and the three
  // windows. There is no shared HeadlessGui here, because the tests need different display sizes.
  void SetUp() override {
    game.intro = false;
    game.showGUI = true;
    game.showDriveWindow = game.showTireWindow = game.showEngineWindow = true;
    game.showImGuiDemo = false;
  }
  bool quit = false;
  std::function<void()> draw = [this] { DrawFrameGui(quit); };
};

// A window that does not exist gives an empty rectangle, so the minimum size checks fail for it
// instead of a null pointer being followed.
ImRect RectOf(const char* name) {
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w ? w->Rect() : ImRect();
}

} // namespace

TEST_F(TuningLayoutTest, FirstUseWindowsStandSideBySideBelowTheMenuBar) {
  const ImVec2 displays[] = {{800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}, {640, 480}};
  for (const ImVec2& display : displays) {
    SCOPED_TRACE(testing::Message() << display.x << "x" << display.y);
    // A new context for each size: ImGui remembers where a window was first placed, so a reused
    // one would keep the layout of the previous display.
    HeadlessGui gui(display);
    gui.Settle(draw);
    const ImRect bar = RectOf(kBar);
    const struct {
      const char* name;
      ImRect rect;
    } windows[] = {{"Drive", RectOf("Drive")}, {"Plot", RectOf("Plot")}, {"Corvane", RectOf("Corvane")}};
    for (const auto& w : windows) {
      SCOPED_TRACE(w.name);
      EXPECT_GE(w.rect.Min.y, bar.Max.y) << "under the menu bar";
      EXPECT_TRUE(ImRect(ImVec2(0, 0), display).Contains(w.rect));
      // Without a minimum size, windows could avoid each other simply by shrinking to nothing.
      EXPECT_GE(w.rect.GetWidth(), 190.0f);
      EXPECT_GE(w.rect.GetHeight(), 150.0f);
    }
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = i + 1; j < 3; ++j) {
        ImRect overlap = windows[i].rect;
        // ClipWithFull clamps both corners into the other rectangle, so separate windows leave
        // zero width or height. Windows that only share an edge do the same and count as not
        // overlapping.
        overlap.ClipWithFull(windows[j].rect);
        EXPECT_TRUE(overlap.GetWidth() <= 0.0f || overlap.GetHeight() <= 0.0f)
            << windows[i].name << " over " << windows[j].name;
      }
    // The Drive window must hold the torque editor from 800 pixels up. At 640 only the general
    // minimum of 190 is asked for.
    if (display.x >= 800.0f) {
      EXPECT_GE(windows[0].rect.GetWidth(), TorqueEditorWindowWidth(ImGui::GetStyle()));
    }
  }
}

TEST_F(TuningLayoutTest, AWindowThePlayerMovedStaysWhereItWasPut) {
  HeadlessGui gui(ImVec2(1280, 720));
  gui.Settle(draw);
  const ImVec2 firstUse = RectOf("Plot").Min;
  // Stands in for the player's drag. The calls come after draw(), and the frames that follow run
  // the normal placement code again, which must not win over the new position and size.
  gui.Frame([&] {
    draw();
    ImGui::SetWindowPos("Plot", ImVec2(300, 200));
    ImGui::SetWindowSize("Plot", ImVec2(250, 260));
  });
  gui.Settle(draw);
  // Makes sure that 300 is not where the window stood anyway, in which case the test would prove
  // nothing.
  EXPECT_NE(firstUse.x, 300.0f);
  const ImRect moved = RectOf("Plot");
  EXPECT_EQ(moved.Min.x, 300.0f);
  EXPECT_EQ(moved.Min.y, 200.0f);
  EXPECT_EQ(moved.GetWidth(), 250.0f);
  EXPECT_EQ(moved.GetHeight(), 260.0f);
}

TEST_F(TuningLayoutTest, TheTorqueEditorsLastBarShowsWholeBesideTheScrollbar) {
  HeadlessGui gui(ImVec2(800, 600));
  gui.Settle(draw);
  ImGuiWindow* drive = ImGui::FindWindowByName("Drive");
  ASSERT_NE(drive, nullptr);
  // Opens the two sections by writing 1 to their state, as a click would. "Torque table" is
  // addressed directly under the window, because the header above it adds no level to the ID path.
  drive->StateStorage.SetInt(HeadlessGui::ItemId("Drive", {"Car Parameters"}), 1);
  drive->StateStorage.SetInt(HeadlessGui::ItemId("Drive", {"Torque table"}), 1);
  // The new sections must be drawn before scrolling, since ImGui learns the height of the content
  // only by drawing it.
  gui.Settle(draw);
  // Scrolled to the end: the section is longer than the window, the scrollbar shows.
  ImGui::SetScrollY(drive, 1e6f); // clamped to the end (FLT_MAX means no target)
  gui.Settle(draw);
  // The scrollbar takes its width from the content area; without it the test would miss the case
  // it is about.
  ASSERT_TRUE(drive->ScrollbarY);
  // The button sits below the bars, so its position also gives the height of their row: ten pixels
  // and half a bar further up.
  auto save = gui.FindItem("Drive", HeadlessGui::ItemId("Drive", {"Torque table", "Save Torque Table"}), draw);
  ASSERT_TRUE(save.has_value()) << "the torque editor is not in view";

  // Across the bars' row: where each bar can be hovered, that is, where it is not cut off.
  const float rowY = save->y - kTorqueBarHeight * 0.5f - 10.0f;
  std::vector<int> hoveredWidth(kTorqueBars, 0);
  // The mouse moves one pixel per frame, so the number of frames in which a bar is hovered equals
  // its visible width in pixels.
  for (float x = drive->Pos.x; x < drive->Pos.x + drive->Size.x; x += 1.0f) {
    gui.IO().MousePos = ImVec2(x, rowY);
    gui.Frame(draw);
    for (int i = 0; i < kTorqueBars; ++i)
      if (GImGui->HoveredId == HeadlessGui::ItemId("Drive", {"Torque table", "set1", i, "##v"})) ++hoveredWidth[i];
  }
  // A bar cut off at the right would be hovered in fewer frames than its full width. One pixel of
  // tolerance covers edges that fall between two mouse positions.
  for (int i = 0; i < kTorqueBars; ++i)
    EXPECT_NEAR(hoveredWidth[i], kTorqueBarWidth, 1.0f) << "bar " << i;
}
