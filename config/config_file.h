#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text helpers shared by the reader, the writer and the typed values.
// Both are ASCII-only on purpose: the window system changes LC_CTYPE, and
// names must compare the same before and after that.
void TrimConfigText(std::string& text);
void LowerConfigText(std::string& text);
// Every occurrence, left to right; the inserted text is never rescanned.
void ReplaceAllText(std::string& text, std::string_view from, std::string_view to);

namespace configdetail {

// Random per process, so a file cannot be built to collide in a known table.
std::uint64_t NameHashSeed();

// FNV-1a from a per-process seed, then mixed: the table masks to the low bits,
// and plain FNV-1a low bits only depend on low bits, so names are cheap to
// collide there. Names are short; this stays much cheaper than the library's hash.
inline std::uint64_t HashName(std::string_view s) {
  static const std::uint64_t seed = NameHashSeed();
  std::uint64_t h = 14695981039346656037ull ^ seed;
  for (unsigned char c : s)
    h = (h ^ c) * 1099511628211ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// True when the name already is in stored form, so it can be looked up without a copy.
bool IsNormalizedName(std::string_view name);
// The stored form of `name` in a per-thread buffer, valid until the next call on this thread.
std::string_view NormalizeInScratch(std::string_view name);

} // namespace configdetail

// Ordered table of named entries: insertion order is kept, names are unique
// and stored normalised. References returned by operator[] stay valid only
// until the next insertion. The index is an open-addressing hash table of
// positions into the pairs, so copies need no fix-up.
template <typename V> class ConfigTable {
public:
  using Pair = std::pair<std::string, V>;

  V& operator[](std::string name) {
    if (!configdetail::IsNormalizedName(name)) {
      TrimConfigText(name);
      LowerConfigText(name);
    }
    std::size_t slot = FindSlot(name);
    if (!slots.empty() && slots[slot] != 0) return pairs[slots[slot] - 1].second;
    if ((pairs.size() + 1) * 2 > slots.size()) {
      Rehash(slots.empty() ? 16 : slots.size() * 2);
      slot = FindSlot(name);
    }
    pairs.emplace_back(std::move(name), V{});
    slots[slot] = pairs.size();
    return pairs.back().second;
  }

  bool Has(std::string_view name) const { return Find(name) != nullptr; }

  // Looks up without creating anything; null when absent.
  const V* Find(std::string_view name) const {
    if (configdetail::IsNormalizedName(name)) return FindNormalized(name);
    return FindNormalized(configdetail::NormalizeInScratch(name));
  }
  V* Find(std::string_view name) { return const_cast<V*>(std::as_const(*this).Find(name)); }

  void clear() {
    pairs.clear();
    slots.clear();
  }
  bool empty() const { return pairs.empty(); }
  std::size_t size() const { return pairs.size(); }
  auto begin() const { return pairs.begin(); }
  auto end() const { return pairs.end(); }
  // Values may be changed through these; names must not be.
  auto begin() { return pairs.begin(); }
  auto end() { return pairs.end(); }

  bool operator==(const ConfigTable& other) const { return pairs == other.pairs; }

private:
  // The slot holding `name`, or the empty slot where it would go. Needs a non-empty table.
  std::size_t FindSlot(std::string_view name) const {
    if (slots.empty()) return 0;
    std::size_t mask = slots.size() - 1;
    std::size_t slot = static_cast<std::size_t>(configdetail::HashName(name)) & mask;
    while (slots[slot] != 0 && pairs[slots[slot] - 1].first != name)
      slot = (slot + 1) & mask;
    return slot;
  }

  void Rehash(std::size_t size) {
    slots.assign(size, 0);
    for (std::size_t i = 0; i < pairs.size(); ++i)
      slots[FindSlot(pairs[i].first)] = i + 1;
  }

  const V* FindNormalized(std::string_view name) const {
    if (slots.empty()) return nullptr;
    std::size_t position = slots[FindSlot(name)];
    return position == 0 ? nullptr : &pairs[position - 1].second;
  }

  std::vector<Pair> pairs;
  std::vector<std::size_t> slots; // position + 1 of a pair, 0 for an empty slot; size a power of two
};

// Key -> value text of one section.
using ConfigSection = ConfigTable<std::string>;
// Section name -> section: a whole parsed file.
using ConfigData = ConfigTable<ConfigSection>;

enum class ConfigLineKind { Empty = 0, Comment = 1, Section = 2, KeyValue = 3, Unknown = 4 };

// Classifies one line; `first` gets the section name or key, `second` the value.
ConfigLineKind ParseConfigLine(std::string_view line, std::string& first, std::string& second);

// Splits file bytes into lines: "\n" ends a line, "\r" and NUL bytes are dropped,
// the piece after the last "\n" is always a line; no bytes give no lines.
std::vector<std::string> SplitConfigLines(std::string_view bytes);

// Adds the lines' sections and keys to `data`; when `kept` is given, appends
// the lines a rewrite keeps (all but unknown lines and keys before the first header).
void ParseConfigLines(const std::vector<std::string>& lines, ConfigData& data,
                      std::vector<std::string>* kept);

// An INI file by path; owns no data.
class ConfigFile {
public:
  ConfigFile() = default;
  explicit ConfigFile(std::string path) : path(std::move(path)) {}

  // Clears `data`, then reads the file into it; false when the path is empty
  // or the file cannot be read (or is larger than kMaxConfigFileBytes).
  bool Read(ConfigData& data) const;
  // Stores `data`: a missing file is generated whole, an existing one is
  // merged line by line. The file is replaced atomically; false (with an
  // error logged) when anything fails, and then the old file is untouched.
  bool Write(const ConfigData& data, bool pretty) const;

  std::string path;
};

// Larger files are refused as unreadable: no settings file comes near this.
constexpr std::size_t kMaxConfigFileBytes = std::size_t(16) << 20;

class ConfigReader {
public:
  ConfigReader(const std::string& path, bool keepLines);
  ~ConfigReader();
  ConfigReader(const ConfigReader&) = delete;
  ConfigReader& operator=(const ConfigReader&) = delete;

  bool IsOpen() const { return fd >= 0; }
  // Adds the file's sections and keys to `data`; false when the file is not
  // open or could not be read.
  bool Read(ConfigData& data);
  // The whole file split into lines; closes the file. Empty on a read error.
  std::vector<std::string> ReadLines();
  // The kept raw lines; null unless created with keepLines.
  std::shared_ptr<std::vector<std::string>> Lines() const { return lines; }

private:
  bool LoadLines(std::vector<std::string>& out);
  void Close();

  int fd = -1;
  std::string path;
  std::shared_ptr<std::vector<std::string>> lines;
};

// Generates a whole new file from a data.
class ConfigGenerator {
public:
  ConfigGenerator(std::string path, bool pretty) : path(std::move(path)), pretty(pretty) {}
  bool Write(const ConfigData& data) const;
  std::vector<std::string> GenerateLines(const ConfigData& data) const;

private:
  std::string path;
  bool pretty;
};

// Rewrites an existing file, keeping every line it does not need to change.
class ConfigWriter {
public:
  ConfigWriter(std::string path, bool pretty) : path(std::move(path)), pretty(pretty) {}
  bool Write(const ConfigData& data) const;
  std::vector<std::string> MergeLines(const std::vector<std::string>& lines, const ConfigData& data,
                                      const ConfigData& previous) const;

private:
  std::string path;
  bool pretty;
};

// Lines joined by "\r\n", none after the last.
std::string JoinConfigLines(const std::vector<std::string>& lines);

// Replaces the file at `path` (or the file a symbolic link there points to)
// with `text`: temp file in the same folder, fsync, rename over, old mode (and
// owner and group, where the process may set them) kept. An existing file that
// cannot be opened for writing is left as it is and false comes back.
bool WriteFileAtomically(const std::string& path, std::string_view text);
