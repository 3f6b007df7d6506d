/*
 * Reads INI-style settings into ConfigData and writes them back while keeping the layout of an
 * existing file. Reading goes from a checked descriptor through SplitConfigLines to
 * ParseLinesInto, which can also keep the lines it accepted. Writing either generates a new file
 * or reads the old one again and merges the data into its kept lines. Parsing and merging both
 * classify lines with ParseLineView, so they agree on what a key or header is. Both ways of
 * writing end in WriteFileAtomically, which puts the finished text in place with a rename.
 */
#include "config_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

namespace {

// The six blanks " \t\n\r\f\v" (tab to carriage return are 9 to 13).
bool IsBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
// ASCII only and independent of the locale, so the bytes of UTF-8 names pass through unchanged.
bool IsUpperAscii(char c) {
  return c >= 'A' && c <= 'Z';
}

// The result points into the input, even when it is empty; TrimConfigText relies on this to work
// out offsets.
std::string_view TrimView(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin]))
    ++begin;
  while (end > begin && IsBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

// Key line syntax: the first "=" that is not escaped as "\=" splits key and value.
std::size_t FindKeySeparator(std::string_view line, bool* escaped = nullptr) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // For a\=b=c the "=" at index 2 is skipped and index 4 is returned. The flag is set only by an
    // escape before the separator, as the scan stops there.
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '=') {
      if (escaped) *escaped = true;
      ++i;
      continue;
    }
    if (line[i] == '=') return i;
  }
  return std::string_view::npos;
}

std::string EscapeKey(const std::string& key) {
  std::string escaped = key;
  ReplaceAllText(escaped, "=", "\\=");
  return escaped;
}

// The value is trimmed because parsing would drop its outer blanks anyway.
std::string FormatKeyLine(const std::string& key, std::string_view value, bool pretty) {
  std::string line = EscapeKey(key);
  line += pretty ? " = " : "=";
  line += TrimView(value);
  return line;
}

void AppendSectionLines(std::vector<std::string>& out, const std::string& name, const ConfigSection& section,
                        bool pretty) {
  out.push_back("[" + name + "]");
  for (const auto& [key, value] : section)
    out.push_back(FormatKeyLine(key, value, pretty));
}

// Rebuilds a changed key line: everything up to the old value stays as written.
std::string ReplaceKeyLineValue(const std::string& raw, std::string_view value, bool pretty) {
  std::size_t eq = FindKeySeparator(raw);
  if (eq == std::string::npos) return raw;
  std::size_t start = eq + 1;
  while (start < raw.size() && IsBlank(raw[start]))
    ++start;
  // With pretty set, a=1 changed to 2 becomes "a= 2", while "a = 1" keeps its own spacing and
  // becomes "a = 2". A line without an old value gets no added blank.
  bool oldValueEmpty = start == raw.size();
  std::string line = raw.substr(0, start);
  if (pretty && !oldValueEmpty && start == eq + 1) line += ' ';
  line += TrimView(value);
  return line;
}

std::string ErrnoText(int err) {
  return std::strerror(err);
}

// Follows symbolic links to the file they finally name (which may not exist yet).
std::filesystem::path ResolveLinks(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  fs::path current = path;
  // The limit ends a chain of links that loops back on itself.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
    fs::path target = fs::read_symlink(current, ec);
    if (ec) return current;
    // A relative target counts from the link's own folder, not from the working directory: /x/a
    // linking to b means /x/b.
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current;
}

// write may take only part of the text, so the loop goes on with the rest and retries after a
// signal. On failure errno is left for the caller.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

} // namespace

void TrimConfigText(std::string& text) {
  std::string_view trimmed = TrimView(text);
  if (trimmed.size() == text.size()) return;
  // The offset is taken before any erase, since trimmed points into text. The tail goes first so
  // that begin still holds for the second erase.
  std::size_t begin = static_cast<std::size_t>(trimmed.data() - text.data());
  text.erase(begin + trimmed.size());
  text.erase(0, begin);
}

void LowerConfigText(std::string& text) {
  for (char& c : text)
    if (IsUpperAscii(c)) c = static_cast<char>(c - 'A' + 'a');
}

void ReplaceAllText(std::string& text, std::string_view from, std::string_view to) {
  // An empty pattern matches at every position, so the search would never run out.
  if (from.empty()) return;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Skips what was just inserted: when "=" becomes "\=", searching from the same place would
    // find the new "=" forever.
    pos += to.size();
  }
}

std::uint64_t configdetail::NameHashSeed() {
  std::random_device device;
  // Two draws of the device fill the upper and the lower 32 bits.
  return (std::uint64_t(device()) << 32) ^ device();
}

// The view stays valid only until the next call on the same thread, so copy it before normalizing
// a second name.
std::string_view configdetail::NormalizeInScratch(std::string_view name) {
  // Look-ups run per line in big files: reuse one buffer instead of allocating each time.
  thread_local std::string scratch;
  scratch.assign(TrimView(name));
  LowerConfigText(scratch);
  return scratch;
}

// True exactly when NormalizeInScratch would return the same text; the empty name counts as
// normalized.
bool configdetail::IsNormalizedName(std::string_view name) {
  if (!name.empty() && (IsBlank(name.front()) || IsBlank(name.back()))) return false;
  for (char c : name)
    if (IsUpperAscii(c)) return false;
  return true;
}

namespace {

// One classified line as views into it; the key is still escaped.
struct LineView {
  // first holds a section name or a key and second a key's value; other kinds leave both empty.
  // The views must not outlive the line they were parsed from.
  ConfigLineKind kind = ConfigLineKind::Empty;
  std::string_view first;
  std::string_view second;
  bool escapedKey = false;
};

LineView ParseLineView(std::string_view line) {
  LineView view;
  std::string_view text = TrimView(line);
  if (text.empty()) return view;
  view.kind = ConfigLineKind::Comment;
  if (text.front() == ';' || text.front() == '#') return view;
  if (text.front() == '[') {
    // Comments are cut before the bracket search, so "[a] ; x]" gives the name a. If neither sign
    // occurs, substr keeps the whole text.
    text = text.substr(0, text.find(';'));
    text = text.substr(0, text.find('#'));
    // The last bracket closes the header, so "[a]b]" names the section "a]b".
    std::size_t close = text.rfind(']');
    if (close != std::string_view::npos) {
      view.kind = ConfigLineKind::Section;
      view.first = TrimView(text.substr(1, close - 1));
      return view;
    }
  }
  // A line with "[" but no "]" also arrives here, already cut at its comment sign: "[a=1;b" gives
  // key "[a" and value "1". On other lines the value keeps such signs, so a=1;b has the value
  // "1;b".
  std::size_t eq = FindKeySeparator(text, &view.escapedKey);
  if (eq == std::string_view::npos) {
    view.kind = ConfigLineKind::Unknown;
    return view;
  }
  view.kind = ConfigLineKind::KeyValue;
  view.first = TrimView(text.substr(0, eq));
  view.second = TrimView(text.substr(eq + 1));
  return view;
}

// Undoes EscapeKey; the replacement pass runs only when the parser saw an escape.
void AssignKey(const LineView& view, std::string& key) {
  key.assign(view.first);
  if (view.escapedKey) ReplaceAllText(key, "\\=", "=");
}

} // namespace

// Both outputs are overwritten for every kind of line, with empty text where the kind has no such
// part.
ConfigLineKind ParseConfigLine(std::string_view line, std::string& first, std::string& second) {
  LineView view = ParseLineView(line);
  if (view.kind == ConfigLineKind::KeyValue)
    AssignKey(view, first);
  else
    first.assign(view.first);
  second.assign(view.second);
  return view.kind;
}

// Text ending in a newline yields a last empty line: "a\n" becomes "a" and "". JoinConfigLines
// relies on this to bring back the final line break.
std::vector<std::string> SplitConfigLines(std::string_view bytes) {
  std::vector<std::string> lines;
  if (bytes.empty()) return lines;
  std::size_t pos = 0;
  while (true) {
    std::size_t newline = bytes.find('\n', pos);
    std::string_view piece =
        bytes.substr(pos, newline == std::string_view::npos ? bytes.npos : newline - pos);
    // Carriage returns and NUL bytes are dropped wherever they stand; a piece without them is
    // copied in one go.
    bool clean = true;
    for (char c : piece)
      clean = clean && c != '\r' && c != '\0';
    if (clean) {
      lines.emplace_back(piece);
    } else {
      std::string& line = lines.emplace_back();
      for (char c : piece)
        if (c != '\r' && c != '\0') line += c;
    }
    if (newline == std::string_view::npos) break;
    pos = newline + 1;
  }
  return lines;
}

namespace {

// Fills data and, if kept is given, collects the lines a later merge may start from. With
// MoveLines the input strings are moved out, so the caller must not read them afterwards.
template <bool MoveLines, typename Lines>
void ParseLinesInto(Lines& lines, ConfigData& data, std::vector<std::string>* kept) {
  ConfigSection* section = nullptr; // no section is added between two headers, so this stays valid
  for (auto& line : lines) {
    LineView view = ParseLineView(line);
    if (view.kind == ConfigLineKind::Section) {
      section = &data[std::string(view.first)];
    } else if (view.kind == ConfigLineKind::KeyValue) {
      // A key before the first header belongs to no section: it is neither stored nor kept.
      if (!section) continue;
      std::string key;
      AssignKey(view, key);
      (*section)[std::move(key)].assign(view.second);
    } else if (view.kind == ConfigLineKind::Unknown) {
      // Unknown lines are not kept either, so they vanish when the file is next updated.
      continue;
    }
    if (!kept) continue;
    if constexpr (MoveLines)
      kept->push_back(std::move(line)); // the views are not used past this point
    else
      kept->push_back(line);
  }
}

} // namespace

void ParseConfigLines(const std::vector<std::string>& lines, ConfigData& data,
                      std::vector<std::string>* kept) {
  ParseLinesInto<false>(lines, data, kept);
}

bool ConfigFile::Read(ConfigData& data) const {
  // Cleared before anything can fail, so after a false return the caller holds no stale settings.
  data.clear();
  if (path.empty()) return false;
  ConfigReader reader(path, false);
  return reader.Read(data);
}

bool ConfigFile::Write(const ConfigData& data, bool pretty) const {
  if (path.empty()) {
    spdlog::error("Unable to write a configuration file without a path");
    return false;
  }
  return ConfigWriter(path, pretty).Write(data);
}

ConfigReader::ConfigReader(const std::string& path, bool keepLines) : path(path) {
  if (keepLines) lines = std::make_shared<std::vector<std::string>>();
  // Non-blocking so that a FIFO cannot stall the open; anything but a regular
  // file is refused before a byte is read.
  int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (opened < 0) return;
  struct stat st {};
  // The check is made on the open descriptor, so it describes the very file that will be read,
  // even if the path is replaced meanwhile.
  if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(opened);
    return;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxConfigFileBytes) {
    spdlog::error("Unable to read {}: {} bytes, more than the {} a settings file may have", path,
                  static_cast<long long>(st.st_size), kMaxConfigFileBytes);
    ::close(opened);
    return;
  }
  // Set only once every check has passed; the refusals above close their descriptor themselves.
  fd = opened;
}

ConfigReader::~ConfigReader() {
  Close();
}

void ConfigReader::Close() {
  if (fd >= 0) ::close(fd);
  // Marks the descriptor as gone, so the destructor does not close it again after LoadLines has.
  fd = -1;
}

// Works once per reader: the descriptor is closed at the end, and a second call returns false with
// out empty.
bool ConfigReader::LoadLines(std::vector<std::string>& out) {
  out.clear();
  if (fd < 0) return false;
  struct stat st {};
  std::string bytes;
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    bytes.reserve(std::min(static_cast<std::size_t>(st.st_size), kMaxConfigFileBytes));
  char buffer[65536];
  bool ok = true;
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // The file may have grown since it was opened.
    if (static_cast<std::size_t>(n) > kMaxConfigFileBytes - bytes.size()) {
      // bytes never grows past the limit, so the subtraction in this test cannot wrap around.
      spdlog::error("Unable to read {}: more than the {} bytes a settings file may have", path,
                    kMaxConfigFileBytes);
      ok = false;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  Close();
  // Lines are handed over only after a complete read; an error midway leaves out empty.
  if (ok) out = SplitConfigLines(bytes);
  return ok;
}

// A failed read and an empty file both give an empty list; use Read where the difference matters.
std::vector<std::string> ConfigReader::ReadLines() {
  std::vector<std::string> out;
  LoadLines(out);
  return out;
}

// Adds to data without clearing it, and leaves it untouched if loading fails.
bool ConfigReader::Read(ConfigData& data) {
  std::vector<std::string> fileLines;
  if (!LoadLines(fileLines)) return false;
  ParseLinesInto<true>(fileLines, data, lines.get());
  return true;
}

std::vector<std::string> ConfigGenerator::GenerateLines(const ConfigData& data) const {
  std::vector<std::string> out;
  bool firstSection = true;
  for (const auto& [name, section] : data) {
    if (pretty && !firstSection) out.emplace_back();
    AppendSectionLines(out, name, section, pretty);
    firstSection = false;
  }
  return out;
}

bool ConfigGenerator::Write(const ConfigData& data) const {
  return WriteFileAtomically(path, JoinConfigLines(GenerateLines(data)));
}

bool ConfigWriter::Write(const ConfigData& data) const {
  std::error_code ec;
  bool exists = std::filesystem::exists(path, ec);
  // A missing file is no error here; ec is set when the path cannot be examined, and then nothing
  // is written.
  if (ec) {
    spdlog::error("Unable to write {}: {}", path, ec.message());
    return false;
  }
  if (!exists) return ConfigGenerator(path, pretty).Write(data);
  ConfigReader reader(path, true);
  ConfigData previous;
  // Without the old lines a merge would lose the file's comments and order, so a file that cannot
  // be read is left alone.
  if (!reader.Read(previous)) {
    spdlog::error("Unable to read {} to update it; the file was not written", path);
    return false;
  }
  return WriteFileAtomically(path, JoinConfigLines(MergeLines(*reader.Lines(), data, previous)));
}

// Walks the old lines and keeps comments and order. Sections and keys that data lacks are dropped,
// changed values are replaced in place, new keys go after their section's last key and new
// sections at the end. previous must come from the same lines, as it decides what counts as new.
std::vector<std::string> ConfigWriter::MergeLines(const std::vector<std::string>& lines,
                                                  const ConfigData& data, const ConfigData& previous) const {
  std::vector<std::string> out;
  out.reserve(lines.size());
  std::string section;
  bool parsingSection = false;
  bool continueToNextSection = false;
  bool discardNextEmpty = false;
  bool writeNewKeys = false;
  // Index in out just past the open section's header or last kept key, where its new keys will be
  // inserted.
  std::size_t lastKeyLine = 0;
  const ConfigSection* values = data.Find(section); // the data's current section
  std::string key;

  // No increment here: a header that closes a section is visited twice, first to add that
  // section's new keys and then to open its own.
  for (std::size_t i = 0; i < lines.size();) {
    const std::string& raw = lines[i];
    bool skipNewKeys = false;
    if (!writeNewKeys) {
      LineView view = ParseLineView(raw);
      switch (view.kind) {
      case ConfigLineKind::Section:
        if (parsingSection) {
          // Close the open section first: its new keys go before this header.
          writeNewKeys = true;
          parsingSection = false;
        } else {
          section.assign(view.first);
          values = data.Find(section);
          if (values) {
            parsingSection = true;
            continueToNextSection = false;
            discardNextEmpty = false;
            out.push_back(raw);
            lastKeyLine = out.size();
          } else {
            // The whole section is gone from data: its header and keys are dropped, and so is the
            // first empty line met, to avoid a doubled gap. Its comments stay.
            continueToNextSection = true;
            discardNextEmpty = true;
            skipNewKeys = true;
          }
        }
        break;
      case ConfigLineKind::KeyValue: {
        if (continueToNextSection) {
          skipNewKeys = true;
          break;
        }
        const std::string* value = nullptr;
        // Only an escaped key needs a copy to unescape; other keys are looked up straight from the
        // view.
        if (values && view.escapedKey) {
          AssignKey(view, key);
          value = values->Find(key);
        } else if (values) {
          value = values->Find(view.first);
        }
        if (value) {
          // An unchanged value keeps its line exactly as written, spacing included.
          out.push_back(*value == view.second ? raw : ReplaceKeyLineValue(raw, *value, pretty));
          lastKeyLine = out.size();
        }
        break;
      }
      default:
        if (discardNextEmpty && raw.empty())
          discardNextEmpty = false;
        else if (view.kind != ConfigLineKind::Unknown)
          out.push_back(raw);
        break;
      }
    }

    // New keys are due when the next header shows up or at the last line, where no header follows
    // to trigger them.
    if (!skipNewKeys && (writeNewKeys || i + 1 == lines.size())) {
      const ConfigSection* old = previous.Find(section);
      if (values && old) {
        std::vector<std::string> added;
        for (const auto& [key, value] : *values)
          if (!old->Has(key)) added.push_back(FormatKeyLine(key, value, pretty));
        // For "[a]", "x=1", "", "[b]" lastKeyLine is 2 when "[b]" is reached, so a new y lands
        // right after x and before the blank line.
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(lastKeyLine), added.begin(), added.end());
      }
      if (writeNewKeys) {
        writeNewKeys = false;
        continue; // handle the header again, now as the start of its section
      }
    }
    ++i;
  }

  for (const auto& [name, keys] : data) {
    if (previous.Has(name)) continue;
    // A file that ended in a line break already has an empty last line, which then serves as the
    // gap.
    if (pretty && !out.empty() && !out.back().empty()) out.emplace_back();
    AppendSectionLines(out, name, keys, pretty);
  }
  return out;
}

std::string JoinConfigLines(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  // The 2 is for the line break; the last line gets none, so the reserve is slightly generous.
  for (const std::string& line : lines)
    size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Breaks go between lines only, so the text ends in one just when the last line is empty.
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

bool WriteFileAtomically(const std::string& path, std::string_view text) {
  namespace fs = std::filesystem;
  // Resolved first so that the rename replaces the file a link names and not the link itself.
  fs::path target = ResolveLinks(path);
  fs::path folder = target.parent_path();
  // A bare file name has no parent path, but the temporary file and the folder sync need a real
  // folder.
  if (folder.empty()) folder = ".";

  struct stat old {};
  bool hadFile = ::stat(target.c_str(), &old) == 0;
  // Only "no such file" means a new file; any other failure leaves the target's state unknown.
  if (!hadFile && errno != ENOENT) {
    spdlog::error("Unable to write {}: {}", path, ErrnoText(errno));
    return false;
  }
  if (hadFile && !S_ISREG(old.st_mode)) {
    spdlog::error("Unable to write {}: not a regular file", path);
    return false;
  }
  // The rename needs only the folder to be writable: a read-only file must stay as it is.
  if (hadFile) {
    // Opened without O_TRUNC, so the probe leaves the contents alone.
    int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) {
      spdlog::error("Unable to write {}: {}", path, ErrnoText(errno));
      return false;
    }
    ::close(probe);
  }

  // O_EXCL with a fresh name: never reuse a file someone else created.
  std::string tempPath;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    tempPath = (folder / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                          std::to_string(attempt)))
                   .string();
    fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // A taken name moves on to the next number; other errors would only repeat, so the loop stops.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    spdlog::error("Unable to write {}: cannot create a temporary file in {}: {}", path, folder.string(),
                  ErrnoText(errno));
    return false;
  }

  bool ok = WriteAll(fd, text);
  // errno is saved at once, as the later calls, close and unlink among them, may overwrite it.
  int err = ok ? 0 : errno;
  // Best effort: only root may give the file away; the mode is set after, as chown clears set-id bits.
  if (ok && hadFile) (void)!::fchown(fd, old.st_uid, old.st_gid);
  if (ok && hadFile && ::fchmod(fd, old.st_mode & 07777) != 0) {
    ok = false;
    err = errno;
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  // Closed whatever happened before, but its error counts only if no earlier one is held.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  // The switch is one step: other programs opening the path get either the old file or the
  // complete new one.
  if (ok && ::rename(tempPath.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  // Every failure that leads here came before the target was replaced, so only the temporary file
  // has to go.
  if (!ok) {
    ::unlink(tempPath.c_str());
    spdlog::error("Unable to write {}: {}", path, ErrnoText(err));
    return false;
  }
  // Make the rename itself durable; a failure here no longer risks the data.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}
