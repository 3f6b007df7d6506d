#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <imgui.h>

enum FileDialogFlags {
  FileDialogFlags_None = 0,
  FileDialogFlags_Modal = 1,            // a modal popup: the rest of the GUI takes no input
  FileDialogFlags_ConfirmOverwrite = 2, // OK on an existing file asks first
};

struct FileDialogEntry {
  std::string name;
  bool directory = false;
  bool regularFile = false; // only these can be chosen
};

// The dialog's folder listing, filter and path logic, without any window.
class FileDialogModel {
public:
  // Starts in `folder` (created when missing) showing directories and the
  // files whose extension is `filter` (".kvr"; empty shows all files).
  void Open(const std::filesystem::path& folder, const std::string& filter, bool confirmOverwrite);

  // Lists the current folder again: "..", then directories, then files, each sorted by name.
  // False (with Error() set) when the folder cannot be read.
  bool Refresh();

  const std::filesystem::path& Folder() const { return folder; }
  const std::vector<FileDialogEntry>& Entries() const { return entries; }
  const std::string& Error() const { return error; }
  const std::string& Filter() const { return filter; }

  // A click on an entry: a directory (or "..") is entered, a regular file
  // becomes the chosen name; anything else is ignored. True when something changed.
  bool Choose(std::size_t index);
  bool EnterDirectory(const std::string& name);
  bool GoUp();

  // The name typed or chosen, relative to Folder().
  std::string fileName;

  // The path OK would return: Folder()/fileName, with the filter's extension
  // added when the name has none. Empty when there is no name.
  std::filesystem::path ResultPath() const;
  // OK is possible: a name is given and it does not name a directory or another non-regular file.
  bool CanConfirm() const;
  // OK must ask first: overwrite confirmation is on and the result exists.
  bool NeedsOverwriteConfirmation() const;

  bool MatchesFilter(const std::string& name) const;

private:
  std::filesystem::path folder;
  std::string filter;
  bool confirmOverwrite = false;
  std::vector<FileDialogEntry> entries;
  std::string error;
};

// The game's one file dialog, drawn with ImGui: opened under a key, displayed
// every frame by whoever handles that key, closed by that handler.
class FileDialog {
public:
  static FileDialog& Instance();

  // Opens the dialog. While it is open nothing can reopen it or change its
  // key, title, folder or flags: such a call is refused and returns false.
  bool OpenDialog(const std::string& key, const std::string& title, const std::string& filter,
                  const std::string& folder, int maxSelection, int flags);
  // Draws the dialog when it is open under `key`; true once it has ended
  // (OK or Cancel), and on every later call until Close.
  bool Display(const std::string& key, int windowFlags, ImVec2 minSize, ImVec2 maxSize);
  bool IsOk() const { return ended && ok; }
  // The chosen path (the filter's extension added to a name without one).
  std::string GetFilePathName() const;
  void Close();
  bool IsOpened() const { return opened; }

  const std::string& Key() const { return key; }
  int Flags() const { return flags; }
  FileDialogModel& Model() { return model; }

private:
  void Confirm();
  void DrawBody();

  FileDialogModel model;
  std::string key;
  std::string title;
  int flags = 0;
  bool opened = false;
  bool ended = false;
  bool ok = false;
  bool askOverwrite = false;
  bool popupShown = false;
  char nameBuffer[512] = {};
};
