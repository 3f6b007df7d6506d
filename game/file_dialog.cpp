/*
 * Runs a file picker in two layers: a model that holds the folder, its listing, the filter and the
 * name, and a window that draws this model with ImGui and tracks how the dialog ends. OpenDialog
 * resets both, and each Display call then draws one frame in which clicks and typing change the
 * model. OK or Cancel sets ended; from then on Display returns true without drawing until Close.
 * Disk queries take an error_code, so a missing or unreadable folder gives a message or false, not
 * an exception.
 */
#include "file_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is defined for unsigned char values and EOF, while a plain char may be
           // negative for the bytes of a UTF-8 name.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

// "/a/b/" and "/a/b" are one folder; only the second has the right parent.
fs::path CleanFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path p = fs::absolute(folder, ec);
  if (ec) p = folder;
  // Works on the text alone: "/a/x/../b/" becomes "/a/b/", and the next step drops the trailing
  // slash.
  p = p.lexically_normal();
  if (p.filename().empty() && p.has_relative_path()) p = p.parent_path();
  return p;
}

} // namespace

// ---- FileDialogModel ---------------------------------------------------------

void FileDialogModel::Open(const fs::path& start, const std::string& filterExt, bool askBeforeOverwrite) {
  folder = CleanFolder(start);
  filter = filterExt;
  confirmOverwrite = askBeforeOverwrite;
  fileName.clear();
  std::error_code ec;
  if (!fs::exists(folder, ec) && !ec) {
    fs::create_directories(folder, ec);
    if (ec) spdlog::warn("Cannot create folder {}: {}", folder.string(), ec.message());
  }
  Refresh();
}

bool FileDialogModel::MatchesFilter(const std::string& name) const {
  if (filter.empty()) return true;
  // Only the last extension counts: with the filter ".kvr", "run.KVR" is shown and "run.kvr.bak"
  // is not. The filter has to include its dot.
  return EqualNoCase(fs::path(name).extension().string(), filter);
}

bool FileDialogModel::Refresh() {
  entries.clear();
  error.clear();
  if (folder.has_relative_path()) entries.push_back({"..", true, false});

  std::vector<FileDialogEntry> dirs, files;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  // A failing increment sets ec and ends the loop; the entries read before it are still listed,
  // together with the error.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code statusEc;
    const fs::file_status st = it->status(statusEc); // follows links; a broken one is neither kind
    FileDialogEntry entry;
    entry.name = it->path().filename().string();
    // An entry of neither kind is still listed when it passes the filter, but DrawBody disables it
    // and Choose refuses it.
    entry.directory = !statusEc && fs::is_directory(st);
    entry.regularFile = !statusEc && fs::is_regular_file(st);
    if (entry.directory)
      dirs.push_back(std::move(entry));
    else if (MatchesFilter(entry.name))
      files.push_back(std::move(entry));
  }
  if (ec) {
    error = "Cannot read folder " + folder.string() + ": " + ec.message();
    spdlog::warn("{}", error);
  }
  // Compares bytes, so capitals come first: "Zeta" stands before "alpha".
  const auto byName = [](const FileDialogEntry& a, const FileDialogEntry& b) { return a.name < b.name; };
  std::sort(dirs.begin(), dirs.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  entries.insert(entries.end(), dirs.begin(), dirs.end());
  entries.insert(entries.end(), files.begin(), files.end());
  return error.empty();
}

bool FileDialogModel::Choose(std::size_t index) {
  if (index >= entries.size()) return false;
  // Refers into entries, which GoUp and EnterDirectory refill, so it must not be read after either
  // call.
  const FileDialogEntry& entry = entries[index];
  if (entry.name == "..") return GoUp();
  if (entry.directory) return EnterDirectory(entry.name);
  if (!entry.regularFile) return false;
  fileName = entry.name;
  return true;
}

// The name may be a string inside entries, as it is when Choose calls, so it is used up before
// Refresh clears the list. True means the folder changed, even when reading it then failed;
// Error() tells that.
bool FileDialogModel::EnterDirectory(const std::string& name) {
  if (name == "..") return GoUp();
  const fs::path next = CleanFolder(folder / name);
  std::error_code ec;
  if (!fs::is_directory(next, ec)) return false;
  folder = next;
  Refresh();
  return true;
}

bool FileDialogModel::GoUp() {
  if (!folder.has_relative_path()) return false; // at the root
  folder = folder.parent_path();
  Refresh();
  return true;
}

fs::path FileDialogModel::ResultPath() const {
  if (IsBlank(fileName)) return {};
  fs::path name(fileName);
  const fs::path last = name.filename();
  // A name such as "sub/" ends in an empty part; like "." and "..", it gives no file name to
  // return.
  if (last.empty() || last == "." || last == "..") return {};
  const fs::path ext = name.extension();
  // With the filter ".kvr", "run" and "run." both become "run.kvr", while "run.txt" keeps its own
  // extension.
  if ((ext.empty() || ext == ".") && !filter.empty()) name.replace_extension(filter);
  return folder / name;
}

bool FileDialogModel::CanConfirm() const {
  const fs::path result = ResultPath();
  if (result.empty()) return false;
  std::error_code ec;
  const fs::file_status st = fs::status(result, ec);
  // A path where nothing exists passes, as saving a new file needs, so a caller that loads must
  // handle a missing file itself.
  return !fs::exists(st) || fs::is_regular_file(st);
}

bool FileDialogModel::NeedsOverwriteConfirmation() const {
  if (!confirmOverwrite || !CanConfirm()) return false;
  std::error_code ec;
  return fs::exists(ResultPath(), ec);
}

// ---- FileDialog --------------------------------------------------------------

FileDialog& FileDialog::Instance() {
  static FileDialog dialog;
  return dialog;
}

bool FileDialog::OpenDialog(const std::string& dialogKey, const std::string& dialogTitle, const std::string& filter,
                            const std::string& folder, int /*maxSelection: one file at most*/, int dialogFlags) {
  if (opened) {
    spdlog::warn("File dialog \"{}\" is already open; \"{}\" not opened", title, dialogTitle);
    return false;
  }
  key = dialogKey;
  title = dialogTitle;
  flags = dialogFlags;
  opened = true;
  ended = false;
  ok = false;
  askOverwrite = false;
  model.Open(folder, filter, (flags & FileDialogFlags_ConfirmOverwrite) != 0);
  nameBuffer[0] = '\0';
  return true;
}

std::string FileDialog::GetFilePathName() const {
  return model.ResultPath().string();
}

// Leaves key and title as they are, because Display still builds the popup's id from them to take
// it down.
void FileDialog::Close() {
  opened = false;
  ended = false;
  ok = false;
  askOverwrite = false;
}

// An existing file takes two calls when confirmation is on: the first raises askOverwrite and
// stops, the one from the "Overwrite" button finds it raised and finishes. CanConfirm is asked
// both times, since the disk may change in between.
void FileDialog::Confirm() {
  if (!model.CanConfirm()) return;
  if (!askOverwrite && model.NeedsOverwriteConfirmation()) {
    askOverwrite = true;
    return;
  }
  askOverwrite = false;
  ended = true;
  ok = true;
}

void FileDialog::DrawBody() {
  ImGui::TextUnformatted(model.Folder().string().c_str());
  if (!model.Error().empty()) ImGui::TextColored(ImVec4(1, 0.3f, 0.3f, 1), "%s", model.Error().c_str());

  const ImGuiStyle& style = ImGui::GetStyle();
  const float footer = ImGui::GetFrameHeightWithSpacing() * 2.0f + style.ItemSpacing.y;
  ImGui::BeginChild("##entries", ImVec2(0, -footer), true);
  const std::vector<FileDialogEntry> entries = model.Entries(); // a choice may refill the model's list
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FileDialogEntry& entry = entries[i];
    const bool choosable = entry.directory || entry.regularFile;
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginDisabled(!choosable);
    const float x = ImGui::GetCursorPosX();
    const bool selected = entry.regularFile && entry.name == model.fileName;
    // The name is drawn as plain text, so "##" or "%" in it shows as it is.
    if (ImGui::Selectable("##entry", selected, ImGuiSelectableFlags_AllowDoubleClick)) {
      const bool twice = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
      // The entry belongs to the copy, so it is still valid after Choose. Entering a directory
      // also returns true but must leave the name box alone.
      if (model.Choose(i) && entry.regularFile) {
        std::snprintf(nameBuffer, sizeof(nameBuffer), "%s", model.fileName.c_str());
        if (twice) Confirm();
      }
    }
    ImGui::SameLine(x);
    if (entry.directory) {
      ImGui::Text("[Dir] %s", entry.name.c_str());
    } else {
      ImGui::TextUnformatted(entry.name.c_str());
    }
    ImGui::EndDisabled();
    ImGui::PopID();
  }
  ImGui::EndChild();

  if (ImGui::InputText("File name", nameBuffer, sizeof(nameBuffer))) model.fileName = nameBuffer;
  ImGui::BeginDisabled(!model.CanConfirm());
  if (ImGui::Button("OK")) Confirm();
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Cancel")) {
    ended = true;
    ok = false;
  }

  // Opened here and not in Confirm, because a double click calls Confirm inside the child window
  // and a row's PushID, where the popup would get a different id from the one BeginPopupModal
  // looks for.
  if (askOverwrite && !ImGui::IsPopupOpen("Overwrite?")) ImGui::OpenPopup("Overwrite?");
  if (ImGui::BeginPopupModal("Overwrite?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text("%s already exists. Overwrite it?", model.ResultPath().filename().string().c_str());
    if (ImGui::Button("Overwrite")) Confirm();
    ImGui::SameLine();
    if (ImGui::Button("Keep")) askOverwrite = false;
    if (!askOverwrite) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

bool FileDialog::Display(const std::string& displayKey, int windowFlags, ImVec2 minSize, ImVec2 maxSize) {
  // ImGui takes the id from "###" onwards, so the key alone identifies the window, whatever the
  // title says.
  const std::string windowId = title + "###" + key;
  if (!opened) {
    // Closed from outside while ImGui still holds the popup: take it down.
    if (popupShown && ImGui::IsPopupOpen(windowId.c_str())) {
      if (ImGui::BeginPopupModal(windowId.c_str())) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
      }
    }
    popupShown = false;
    return false;
  }
  if (displayKey != key) return false;
  if (ended) return true;

  ImGui::SetNextWindowSizeConstraints(minSize, maxSize);
  if (flags & FileDialogFlags_Modal) {
    // Reopened whenever something else took it down, so it stays in front until it ends.
    if (!ImGui::IsPopupOpen(windowId.c_str())) ImGui::OpenPopup(windowId.c_str());
    if (ImGui::BeginPopupModal(windowId.c_str(), nullptr, windowFlags)) {
      popupShown = true;
      DrawBody();
      if (ended) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
  } else {
    if (ImGui::Begin(windowId.c_str(), nullptr, windowFlags)) DrawBody();
    ImGui::End();
  }
  return ended;
}
