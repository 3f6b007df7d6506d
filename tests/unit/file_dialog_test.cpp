/*
 * Tests a file dialog in two layers: a model that lists a folder, follows choices and turns a
 * typed name into a result path, and the ImGui window on top of it. The model tests need no GUI
 * and work on a temporary folder of directories, files, links and a pipe. The window tests drive
 * the shared dialog instance through a headless GUI, finding items by ID and then clicking or
 * typing. An open dialog refuses another OpenDialog until Close is called, even after the user has
 * confirmed or cancelled.
 */
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "file_dialog.h"
#include "imgui_headless.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HeadlessGui;
using testsupport::TempDir;
using testsupport::WriteFile;

// Keeps the model's order, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> Names(const FileDialogModel& model) {
  std::vector<std::string> names;
  for (const FileDialogEntry& e : model.Entries())
    names.push_back(e.name);
  return names;
}

// Returns a pointer into the model's own list, to be used before the next Open or folder change;
// null when the name is not listed.
const FileDialogEntry* Find(const FileDialogModel& model, const std::string& name) {
  for (const FileDialogEntry& e : model.Entries())
    if (e.name == name) return &e;
  return nullptr;
}

// A replay folder with the kinds of entries a dialog meets.
class FileDialogModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(dir / "zeta");
    fs::create_directories(dir / "alpha");
    // A directory that carries the filtered extension: it must be listed among the directories and
    // never be taken for a replay.
    fs::create_directories(dir / "dir.kvr");
    ASSERT_TRUE(WriteFile(dir / "b.kvr", "x"));
    ASSERT_TRUE(WriteFile(dir / "a.kvr", "x"));
    ASSERT_TRUE(WriteFile(dir / "C.KVR", "x"));
    ASSERT_TRUE(WriteFile(dir / "notes.txt", "x"));
    ASSERT_TRUE(WriteFile(dir / "alpha" / "inner.kvr", "x"));
    // A named pipe matches the extension and exists, but is not a regular file, so it may be shown
    // and must not be chosen.
    ASSERT_EQ(mkfifo((dir / "pipe.kvr").c_str(), 0600), 0);
    fs::create_symlink(dir / "a.kvr", dir / "link.kvr");
    // The target is never created, so this link has a matching name and nothing behind it.
    fs::create_symlink(dir / "gone", dir / "broken.kvr");
  }

  TempDir dir{"kestravel-dialog"};
  FileDialogModel model;
};

TEST_F(FileDialogModelTest, ListsUpDirectoriesThenFilteredFilesByName) {
  model.Open(dir.Path(), ".kvr", false);
  EXPECT_TRUE(model.Error().empty());
  // The extension filter ignores case, since "C.KVR" passes ".kvr", but the sort does not: 'C'
  // comes before 'a' in byte order. Directories skip the filter, while "notes.txt" is dropped by
  // it.
  EXPECT_EQ(Names(model), (std::vector<std::string>{"..", "alpha", "dir.kvr", "zeta", "C.KVR", "a.kvr", "b.kvr",
                                                    "broken.kvr", "link.kvr", "pipe.kvr"}));
  // Only regular files (a link to one included) can be chosen.
  EXPECT_TRUE(Find(model, "a.kvr")->regularFile);
  EXPECT_TRUE(Find(model, "link.kvr")->regularFile);
  EXPECT_FALSE(Find(model, "pipe.kvr")->regularFile);
  EXPECT_FALSE(Find(model, "broken.kvr")->regularFile);
  EXPECT_TRUE(Find(model, "dir.kvr")->directory);

  model.Open(dir.Path(), "", false);
  EXPECT_NE(Find(model, "notes.txt"), nullptr);
}

TEST_F(FileDialogModelTest, ChoosingEntersDirectoriesGoesUpAndPicksRegularFiles) {
  model.Open(dir / "alpha" / "..", ".kvr", false); // the start folder is cleaned
  EXPECT_EQ(model.Folder(), dir.Path());

  // Looks the position up anew on each call, because entering a folder replaces the list. An
  // unknown name gives the list's size, an index Choose refuses.
  const auto index = [&](const std::string& name) {
    const auto& e = model.Entries();
    for (size_t i = 0; i < e.size(); ++i)
      if (e[i].name == name) return i;
    return e.size();
  };
  EXPECT_FALSE(model.Choose(index("pipe.kvr")));
  EXPECT_FALSE(model.Choose(index("broken.kvr")));
  // The two refused choices must leave the name field untouched, not filled with something that
  // cannot be opened.
  EXPECT_TRUE(model.fileName.empty());
  EXPECT_TRUE(model.Choose(index("b.kvr")));
  EXPECT_EQ(model.fileName, "b.kvr");
  EXPECT_FALSE(model.Choose(model.Entries().size()));

  // Choose also returns true for a directory, but there it changes the folder and the listing
  // instead of filling in a name.
  ASSERT_TRUE(model.Choose(index("alpha")));
  EXPECT_EQ(model.Folder(), dir / "alpha");
  EXPECT_EQ(Names(model), (std::vector<std::string>{"..", "inner.kvr"}));
  ASSERT_TRUE(model.Choose(index("..")));
  EXPECT_EQ(model.Folder(), dir.Path());
  EXPECT_FALSE(model.EnterDirectory("a.kvr"));
  EXPECT_EQ(model.Folder(), dir.Path());

  // The root has no parent, so there is neither a step up nor a ".." row.
  model.Open("/", ".kvr", false);
  EXPECT_FALSE(model.GoUp());
  EXPECT_EQ(Find(model, ".."), nullptr);
}

TEST_F(FileDialogModelTest, ResultPathAddsTheExtensionOnlyWhenMissing) {
  model.Open(dir.Path(), ".kvr", true);
  // The path and the permission to confirm are separate answers. "a" becomes "a.kvr", which
  // exists, so it can be confirmed but asks first; "run." counts as having no extension and gives
  // "run.kvr"; "run.txt" keeps its own. "dir.kvr" and "pipe.kvr" yield a path that cannot be
  // confirmed, because something other than a regular file already has that name.
  const struct {
    const char* typed;
    const char* result; // relative to the folder; null: no result
    bool canConfirm;
    bool asksOverwrite;
  } cases[] = {
      {"", nullptr, false, false},
      {"   ", nullptr, false, false},
      {"..", nullptr, false, false},
      {"sub/", nullptr, false, false},
      {"run", "run.kvr", true, false},
      {"run.", "run.kvr", true, false},
      {"run.kvr", "run.kvr", true, false},
      {"run.txt", "run.txt", true, false},
      {"a", "a.kvr", true, true},
      {"C.KVR", "C.KVR", true, true},
      {"zeta", "zeta.kvr", true, false}, // a directory's name is a new file name
      {"dir.kvr", "dir.kvr", false, false},
      {"pipe.kvr", "pipe.kvr", false, false},
      {"alpha/inner", "alpha/inner.kvr", true, true},
  };
  for (const auto& c : cases) {
    model.fileName = c.typed;
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(model.ResultPath(), c.result ? dir / c.result : fs::path());
    EXPECT_EQ(model.CanConfirm(), c.canConfirm);
    EXPECT_EQ(model.NeedsOverwriteConfirmation(), c.asksOverwrite);
  }
  // The last argument of Open switches the overwrite question on. With false, the existing "a.kvr"
  // raises none, as suits loading.
  model.Open(dir.Path(), ".kvr", false);
  model.fileName = "a.kvr";
  EXPECT_FALSE(model.NeedsOverwriteConfirmation());
}

TEST_F(FileDialogModelTest, MissingFolderIsCreatedAndAnUnreadableOneReported) {
  // Two levels are missing, so the model has to create the parents as well.
  const fs::path fresh = dir / "replays" / "deep";
  model.Open(fresh, ".kvr", false);
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_TRUE(model.Error().empty());
  EXPECT_EQ(Names(model), (std::vector<std::string>{".."}));

  model.Open(dir / "notes.txt", ".kvr", false); // not a folder: no listing, no throw
  EXPECT_FALSE(model.Error().empty());
  // The ".." row survives the failed listing, which leaves the user a way out of the bad folder.
  EXPECT_EQ(Names(model), (std::vector<std::string>{".."}));
}

// ---- the ImGui dialog ---------------------------------------------------------

class FileDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFile(dir / "old.kvr", "x"));
    fs::create_directories(dir / "sub");
  }

  void Draw() {
    // A fixed centre, with moving and resizing disabled, keeps an item where it was found until
    // the click lands.
    ImGui::SetNextWindowPos(ImVec2(640, 512), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const ImVec2 size(1080, 600);
    // Display keeps returning true on later frames until the dialog is closed, so tests expect at
    // least one end and not exactly one.
    if (dialog.Display("file_dialog", ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove, size, size)) ++ended;
  }

  // The ID of row `index` in the listing, inside the listing's child window.
  static std::pair<std::string, ImGuiID> RowId(const char* window, int index) {
    ImGuiWindow* parent = ImGui::FindWindowByName(window);
    // ImGui builds a child window's name from its parent's name, its label and an ID, so the child
    // is matched by parent and by part of its name. It exists only after the dialog has been drawn
    // once; before that the result is an empty name and ID 0.
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->ParentWindow == parent && std::string(w->Name).find("##entries") != std::string::npos)
        return {w->Name, HeadlessGui::ItemId(w->Name, {index, "##entry"})};
    return {"", 0};
  }

  TempDir dir{"kestravel-dialog"};
  FileDialog& dialog = FileDialog::Instance();
  HeadlessGui gui;
  int ended = 0;
  std::function<void()> draw = [this] { Draw(); };
};

TEST_F(FileDialogTest, OpenIsRefusedWhileOpen) {
  ASSERT_TRUE(dialog.OpenDialog("file_dialog", "Load Replay", ".kvr", dir.Path().string(), 1, FileDialogFlags_Modal));
  EXPECT_FALSE(dialog.OpenDialog("other", "Save Replay", ".kvr", "/", 1,
                                 FileDialogFlags_Modal | FileDialogFlags_ConfirmOverwrite));
  // The refused call must not leave traces: key, flags and folder are still those of the first.
  EXPECT_EQ(dialog.Key(), "file_dialog");
  EXPECT_EQ(dialog.Flags(), FileDialogFlags_Modal);
  EXPECT_EQ(dialog.Model().Folder(), dir.Path());
  dialog.Close();
  EXPECT_FALSE(dialog.IsOpened());
  EXPECT_TRUE(dialog.OpenDialog("other", "Save Replay", ".kvr", dir.Path().string(), 1, 0));
}

TEST_F(FileDialogTest, SavingOverAFileAsksFirstAndTypedNamesGetTheExtension) {
  // ImGui takes the window's ID from "###" onwards, so the title can say Save or Load while the ID
  // stays tied to the key.
  const char* window = "Save Replay###file_dialog";
  ASSERT_TRUE(dialog.OpenDialog("file_dialog", "Save Replay", ".kvr", dir.Path().string(), 1,
                                FileDialogFlags_Modal | FileDialogFlags_ConfirmOverwrite));
  gui.Settle(draw);
  EXPECT_TRUE(ImGui::IsPopupOpen(ImGuiID(0), ImGuiPopupFlags_AnyPopupId));
  // No name yet: OK cannot be pressed.
  const ImGuiID okId = HeadlessGui::ItemId(window, {"OK"});
  auto ok = gui.FindItem(window, okId, draw);
  ASSERT_TRUE(ok.has_value());
  // FindItem leaves the mouse over the button, so ImGui's hover state tells whether that button is
  // disabled. This has to be read before the mouse goes elsewhere.
  EXPECT_TRUE(GImGui->HoveredIdDisabled);
  gui.Click(*ok, draw);
  EXPECT_EQ(ended, 0);

  // Rows: "..", "sub", "old.kvr". Choosing the file fills the name; OK asks.
  auto [list, row] = RowId(window, 2);
  auto pos = gui.FindItem(list.c_str(), row, draw);
  ASSERT_TRUE(pos.has_value());
  gui.Click(*pos, draw);
  EXPECT_EQ(dialog.Model().fileName, "old.kvr");
  ok = gui.FindItem(window, okId, draw);
  ASSERT_TRUE(ok.has_value());
  EXPECT_FALSE(GImGui->HoveredIdDisabled);
  gui.Click(*ok, draw);
  gui.Settle(draw);
  EXPECT_EQ(ended, 0);
  // Keep closes only the question; the dialog stays open and has not ended.
  auto keep = gui.FindItem("Overwrite?", HeadlessGui::ItemId("Overwrite?", {"Keep"}), draw);
  ASSERT_TRUE(keep.has_value());
  gui.Click(*keep, draw);
  gui.Settle(draw);
  EXPECT_EQ(ended, 0);

  // A typed name without extension saves under it with ".kvr", no question asked.
  auto name = gui.FindItem(window, HeadlessGui::ItemId(window, {"File name"}), draw);
  ASSERT_TRUE(name.has_value());
  gui.Click(*name, draw);
  gui.PressKey(ImGuiKey_End, draw);
  // "old.kvr" has 7 characters, so eight presses surely empty the field; the extra one does
  // nothing.
  for (int i = 0; i < 8; ++i)
    gui.PressKey(ImGuiKey_Backspace, draw);
  gui.Type("fresh", draw);
  // The model holds the name as typed. The extension appears only in the result path.
  EXPECT_EQ(dialog.Model().fileName, "fresh");
  ok = gui.FindItem(window, okId, draw);
  ASSERT_TRUE(ok.has_value());
  gui.Click(*ok, draw);
  EXPECT_GE(ended, 1);
  EXPECT_TRUE(dialog.IsOk());
  EXPECT_EQ(fs::path(dialog.GetFilePathName()), dir / "fresh.kvr");
  gui.Settle(draw);
  EXPECT_FALSE(ImGui::IsPopupOpen(ImGuiID(0), ImGuiPopupFlags_AnyPopupId));
  dialog.Close();
  // Once closed, the dialog must draw nothing and report no further end.
  ended = 0;
  gui.Settle(draw);
  EXPECT_EQ(ended, 0);
}

TEST_F(FileDialogTest, CancelEndsWithoutAPathAndTheOverwriteAnswerIsTaken) {
  const char* window = "Load Replay###file_dialog";
  ASSERT_TRUE(dialog.OpenDialog("file_dialog", "Load Replay", ".kvr", dir.Path().string(), 1, FileDialogFlags_Modal));
  // While it is open no other window takes the mouse.
  int pressed = 0;
  // The dialog is 1080 by 600 around (640, 512), so it starts at x = 100, y = 212 and leaves the
  // corner at (0, 0) uncovered. If the button cannot be found there, the modal dialog is blocking
  // it, not hiding it.
  const auto withOther = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("Other");
    if (ImGui::Button("Press")) ++pressed;
    ImGui::End();
    Draw();
  };
  EXPECT_FALSE(gui.FindItem("Other", HeadlessGui::ItemId("Other", {"Press"}), withOther).has_value());
  EXPECT_EQ(pressed, 0);
  auto cancel = gui.FindItem(window, HeadlessGui::ItemId(window, {"Cancel"}), draw);
  ASSERT_TRUE(cancel.has_value());
  gui.Click(*cancel, draw);
  EXPECT_GE(ended, 1);
  EXPECT_FALSE(dialog.IsOk());
  EXPECT_TRUE(dialog.IsOpened()); // until the handler closes it
  dialog.Close();
  gui.Settle(draw);
  EXPECT_FALSE(ImGui::IsPopupOpen(ImGuiID(0), ImGuiPopupFlags_AnyPopupId));

  // Overwrite answered yes.
  ended = 0;
  ASSERT_TRUE(dialog.OpenDialog("file_dialog", "Save Replay", ".kvr", dir.Path().string(), 1,
                                FileDialogFlags_Modal | FileDialogFlags_ConfirmOverwrite));
  // Sets the name without the GUI. "old" resolves to the existing "old.kvr", so OK must raise the
  // question before the dialog can end.
  dialog.Model().fileName = "old";
  const char* saveWindow = "Save Replay###file_dialog";
  auto ok = gui.FindItem(saveWindow, HeadlessGui::ItemId(saveWindow, {"OK"}), draw);
  ASSERT_TRUE(ok.has_value());
  gui.Click(*ok, draw);
  auto yes = gui.FindItem("Overwrite?", HeadlessGui::ItemId("Overwrite?", {"Overwrite"}), draw);
  ASSERT_TRUE(yes.has_value());
  gui.Click(*yes, draw);
  EXPECT_GE(ended, 1);
  EXPECT_TRUE(dialog.IsOk());
  EXPECT_EQ(fs::path(dialog.GetFilePathName()), dir / "old.kvr");
}

} // namespace
