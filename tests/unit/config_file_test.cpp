/*
 * Checks the INI code from single strings up to files on disk. Text is split into lines, each line
 * is classified, and the results go into ConfigData tables, which look names up without regard to
 * case and keep their order. For writing, the lines kept from the old file are merged with the new
 * data, so comments and layout survive, and the result replaces the file. The file tests work in a
 * TempDir and look at contents, mode, owner and leftover files after both success and failure.
 * Some tests depend on the user: they skip or take another path when run as root.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include <filesystem>
#include <string>
#include <vector>

#include "config_file.h"
#include "log_capture.h"
#include "temp_files.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::FileSizeLimit;
using testsupport::LogCapture;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Takes the same split and parse steps as file contents but needs no file. Pass `kept` to also get
// the lines that MergeLines later works on; null drops them.
ConfigData ParseText(const std::string& text, std::vector<std::string>* kept = nullptr) {
  ConfigData data;
  ParseConfigLines(SplitConfigLines(text), data, kept);
  return data;
}

// The iterator leaves out "." and ".." and gives no fixed order, so the result can be compared
// directly only while a single name is expected.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

} // namespace

TEST(ConfigText, TrimLowerAndReplace) {
  // Covers six kinds of white space at both ends; the blank between the words has to stay.
  std::string text = " \t\r\n\f\vMiXeD Case\v\f\n\r\t ";
  TrimConfigText(text);
  EXPECT_EQ(text, "MiXeD Case");
  LowerConfigText(text);
  EXPECT_EQ(text, "mixed case");

  // Bytes at or above 0x80 pass through unchanged; only ASCII letters are lowered.
  std::string utf8 = "\xC3\x84X\xFF\x80Z";
  LowerConfigText(utf8);
  EXPECT_EQ(utf8, "\xC3\x84x\xFF\x80z");

  std::string escaped = "a\\=b\\=c";
  ReplaceAllText(escaped, "\\=", "=");
  EXPECT_EQ(escaped, "a=b=c");
  std::string growing = "aa";
  ReplaceAllText(growing, "a", "aa"); // the inserted text is never rescanned
  EXPECT_EQ(growing, "aaaa");
  std::string same = "abc";
  // An empty search text matches at every position, so it has to be a special case that changes
  // nothing.
  ReplaceAllText(same, "", "x");
  EXPECT_EQ(same, "abc");
}

TEST(ConfigTable, NamesAreNormalisedAndOrderIsKept) {
  ConfigData data;
  data["CAR"]["Mass"] = "5";
  // Names are trimmed and lowered before the lookup, so this adds to the section that "CAR"
  // created instead of starting another one.
  data[" car "]["grip "] = "2";
  data["\xC3\x84Nother"]["K"] = "1";
  EXPECT_TRUE(data.Has("Car"));
  EXPECT_TRUE(data["car"].Has("MASS "));
  EXPECT_FALSE(data.Has("missing"));
  EXPECT_EQ(data.size(), 2u); // Has created nothing
  EXPECT_TRUE(data.Has("\xC3\x84NOTHER"));
  // Find returns a pointer to the stored entry, here first to the section and then to its value.
  EXPECT_EQ(data.Find("\xC3\x84nother")->Find("k")->c_str(), std::string("1"));

  std::vector<std::string> keys;
  for (const auto& [key, value] : *data.Find("car"))
    keys.push_back(key + "=" + value);
  EXPECT_EQ(keys, (std::vector<std::string>{"mass=5", "grip=2"}));
  data["car"]["mass"] = "6"; // an existing key keeps its place
  // Insertion order makes car the first section and mass its first key, although mass was assigned
  // again after grip was added.
  EXPECT_EQ(data.begin()->second.begin()->second, "6");
}

// Enough entries to make the table grow many times. Order, lookup by name and independence of
// copies must all survive that.
TEST(ConfigTable, ManyEntriesAndCopies) {
  ConfigSection section;
  for (int i = 0; i < 5000; ++i)
    section["Key" + std::to_string(i)] = std::to_string(i);
  // Becomes key17, which exists already, so the value changes and the count stays at 5000.
  section["KEY17"] = "again";
  ConfigSection copy = section;
  // Changed after the copy was taken: the copy must still hold "0", which shows that the two share
  // no entries.
  section["key0"] = "changed";
  ASSERT_EQ(copy.size(), 5000u);
  int position = 0;
  for (const auto& [key, value] : copy) {
    EXPECT_EQ(key, "key" + std::to_string(position));
    ++position;
  }
  for (int i = 0; i < 5000; ++i) {
    ASSERT_NE(copy.Find("key" + std::to_string(i)), nullptr) << i;
    EXPECT_EQ(*copy.Find(" KEY" + std::to_string(i)), i == 17 ? "again" : std::to_string(i));
  }
  EXPECT_FALSE(copy.Has("key5000"));
  EXPECT_EQ(*section.Find("key0"), "changed");
  EXPECT_EQ(*copy.Find("key0"), "0");
  // Clearing has to empty the name lookup as well as the entries, or key1 would still be found;
  // the section must then take new keys.
  copy.clear();
  EXPECT_FALSE(copy.Has("key1"));
  copy["a"] = "1";
  EXPECT_EQ(copy.size(), 1u);
}

TEST(ConfigReader, ParseConfigLineKinds) {
  struct Case {
    std::string line;
    ConfigLineKind kind;
    std::string first;
    std::string second;
  };
  // The bracket rows fix what counts as a header: the name runs to the last "]" in front of any
  // ";". So "[a]b]" gives "a]b" and "[sec] ; note]" gives "sec", while "[a;b]" has no "]" before
  // the ";" and no "=" either, which makes it Unknown. An escaped "\=" never separates; it is
  // unescaped in a key but left as written in a value.
  const std::vector<Case> cases = {
      {"", ConfigLineKind::Empty, "", ""},
      {" \t\f\v", ConfigLineKind::Empty, "", ""},
      {"; k = 1", ConfigLineKind::Comment, "", ""},
      {"  # note", ConfigLineKind::Comment, "", ""},
      {"[CAR]", ConfigLineKind::Section, "CAR", ""},
      {"[ Car Setup ]", ConfigLineKind::Section, "Car Setup", ""},
      {"[a]b]", ConfigLineKind::Section, "a]b", ""},
      {"[sec] trailing", ConfigLineKind::Section, "sec", ""},
      {"[sec] ; note]", ConfigLineKind::Section, "sec", ""},
      {"[]", ConfigLineKind::Section, "", ""},
      {"[a=b;c", ConfigLineKind::KeyValue, "[a", "b"},
      {"[abc", ConfigLineKind::Unknown, "", ""},
      {"[a;b]", ConfigLineKind::Unknown, "", ""},
      {"Mass = 5", ConfigLineKind::KeyValue, "Mass", "5"},
      {"  k=v  ", ConfigLineKind::KeyValue, "k", "v"},
      {"a\\=b = c", ConfigLineKind::KeyValue, "a=b", "c"},
      {"k = x\\=y", ConfigLineKind::KeyValue, "k", "x\\=y"},
      {"k = 1 ; note", ConfigLineKind::KeyValue, "k", "1 ; note"},
      {"k = a = b", ConfigLineKind::KeyValue, "k", "a = b"},
      {"= 5", ConfigLineKind::KeyValue, "", "5"},
      {"key =", ConfigLineKind::KeyValue, "key", ""},
      {"no separator", ConfigLineKind::Unknown, "", ""},
      {"a\\= b", ConfigLineKind::Unknown, "", ""},
      {"\xC3\x84 = \xFF", ConfigLineKind::KeyValue, "\xC3\x84", "\xFF"},
  };
  // Both outputs start with old text and are reused for each row, so a kind that yields no name or
  // value must clear them, not just leave them alone.
  std::string first = "stale";
  std::string second = "stale";
  for (const Case& c : cases) {
    EXPECT_EQ(ParseConfigLine(c.line, first, second), c.kind) << c.line;
    EXPECT_EQ(first, c.first) << c.line;
    EXPECT_EQ(second, c.second) << c.line;
  }
}

// A line feed separates lines, while carriage returns and zero bytes are dropped wherever they
// stand. Text that ends in a line feed therefore yields a last empty line, which is how the final
// line end survives a rewrite. No bytes at all give no lines, but a single "\r" gives one empty
// line.
TEST(ConfigReader, SplitsLines) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  using namespace std::string_literals;
  // The s suffix on the row with zero bytes makes a string of the literal's full length; without
  // it the text would end at the first zero.
  const std::vector<Case> cases = {
      {"", {}},
      {"\n", {"", ""}},
      {"a", {"a"}},
      {"a\n", {"a", ""}},
      {"[s]\r\nk=1", {"[s]", "k=1"}},
      {"[s]\r\nk=1\r\n\r\n", {"[s]", "k=1", "", ""}},
      {"a\r\rb\n\rc", {"ab", "c"}},
      {"a\0b\0\nc"s, {"ab", "c"}},
      {"\r", {""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitConfigLines(c.bytes), c.lines) << c.bytes;
}

TEST(ConfigReader, ReadsSectionsKeysAndKeptLines) {
  std::vector<std::string> kept;
  ConfigData data = ParseText("top = 0\n"
                              "[CAR]\n"
                              "Mass = 5\n"
                              "garbage\n"
                              "; comment\n"
                              "\n"
                              "[empty]\n"
                              "[car]\n"
                              "mass = 7\n"
                              "grip = 2\n",
                              &kept);
  // The [CAR] and [car] headers feed one section, which is why only two sections are counted
  // below.
  ASSERT_TRUE(data.Has(" Car "));
  const ConfigSection& car = *data.Find("car");
  EXPECT_EQ(*car.Find("MASS "), "7"); // the last value, at the first position
  EXPECT_EQ(car.begin()->first, "mass");
  EXPECT_EQ(*car.Find("grip"), "2");
  EXPECT_TRUE(data.Has("empty"));
  // A header without keys still creates its section, so data can hold a section that is empty.
  EXPECT_TRUE(data.Find("empty")->empty());
  EXPECT_EQ(data.size(), 2u);
  // Keys before the first header and unknown lines are neither read nor kept.
  EXPECT_EQ(kept, (std::vector<std::string>{"[CAR]", "Mass = 5", "; comment", "", "[empty]", "[car]",
                                            "mass = 7", "grip = 2", ""}));
}

// Two levels differ here: ConfigReader::Read adds to the data it is given, whereas
// ConfigFile::Read empties it first.
TEST(ConfigReader, FileReadClearsAndReaderAdds) {
  TempDir dir;
  WriteFile(dir / "a.ini", "[s]\r\nk=1");
  ConfigData data;
  data["old"]["x"] = "1";

  ConfigReader reader((dir / "a.ini").string(), false);
  EXPECT_TRUE(reader.Read(data));
  EXPECT_TRUE(data.Has("old"));
  EXPECT_EQ(*data.Find("s")->Find("k"), "1");
  // This reader was opened with false, so it has no kept lines to hand out.
  EXPECT_EQ(reader.Lines(), nullptr);

  EXPECT_FALSE(reader.Read(data)); // the file was read once and closed

  WriteFile(dir / "lines.ini", "[s]\r\nk=1\r\n\r\n");
  ConfigReader lines((dir / "lines.ini").string(), false);
  EXPECT_EQ(lines.ReadLines(), (std::vector<std::string>{"[s]", "k=1", "", ""}));
  EXPECT_FALSE(lines.IsOpen());

  EXPECT_TRUE(ConfigFile((dir / "a.ini").string()).Read(data));
  EXPECT_FALSE(data.Has("old"));
  EXPECT_TRUE(data.Has("s"));

  // A failed read clears the data too: section s from the read before is gone afterwards. Callers
  // that need the old values must read into a separate ConfigData.
  EXPECT_FALSE(ConfigFile("").Read(data));
  EXPECT_TRUE(data.empty());

  WriteFile(dir / "empty.ini", "");
  // Indexing alone creates the section, so there is something to clear. An empty file counts as a
  // successful read, unlike a missing one.
  data["old"];
  EXPECT_TRUE(ConfigFile((dir / "empty.ini").string()).Read(data));
  EXPECT_TRUE(data.empty());
}

TEST(ConfigReader, RefusesPathsThatAreNotReadableRegularFiles) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  // An ordinary blocking open of a FIFO waits for a writer, and none ever comes here, so a reader
  // that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  WriteFile(dir / "target.ini", "[s]\nk=1");
  fs::create_symlink(dir / "target.ini", dir / "link.ini");

  for (const std::string name : {"folder", "fifo", "missing.ini"}) {
    ConfigData data;
    ConfigReader reader((dir / name).string(), true);
    EXPECT_FALSE(reader.IsOpen()) << name;
    EXPECT_FALSE(reader.Read(data)) << name;
    EXPECT_TRUE(reader.ReadLines().empty()) << name;
    EXPECT_FALSE(ConfigFile((dir / name).string()).Read(data)) << name;
  }
  ConfigData data;
  // A symbolic link is accepted when it leads to a regular file; what counts is the target, not
  // the link.
  EXPECT_TRUE(ConfigFile((dir / "link.ini").string()).Read(data));
  EXPECT_TRUE(data.Has("s"));
}

TEST(ConfigReader, UnreadableFileFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files regardless of their mode";
  TempDir dir;
  WriteFile(dir / "locked.ini", "[s]\nk=1");
  fs::permissions(dir / "locked.ini", fs::perms::none);
  ConfigData data;
  EXPECT_FALSE(ConfigFile((dir / "locked.ini").string()).Read(data));
}

TEST(ConfigWriter, MergeLines) {
  struct Case {
    // dataText goes through ParseText, so new names reach the file in lower case: "Grip=2" is
    // written as "grip = 2". Lines that exist already keep their own spelling.
    const char* what;
    std::string oldBytes;
    std::string dataText;
    std::string expected;
    bool pretty = true;
  };
  // Rows to know before changing the merge: a deleted section loses its first truly empty line, so
  // a line of two blanks stays and the empty one behind it goes. The last empty line of
  // "[car]\nmass = 5\n" serves as the gap before a new section, so no second one is added. With a
  // section present twice, a new key is written after both parts, and each line of a repeated key
  // gets the new value.
  const std::vector<Case> cases = {
      {"unchanged LF file comes back with CRLF and its final line end", "[car]\nMass = 5\n", "[car]\nmass=5",
       "[car]\r\nMass = 5\r\n"},
      {"no final line end stays without one", "[car]\nMass = 5", "[car]\nmass=5", "[car]\r\nMass = 5"},
      {"changed value keeps the key's casing and spacing", "[Car]\n  Mass   =  5\n", "[car]\nmass=6",
       "[Car]\r\n  Mass   =  6\r\n"},
      {"value right behind the separator gets a blank when pretty", "[car]\nMass=5", "[car]\nmass=6",
       "[car]\r\nMass= 6"},
      {"value right behind the separator, not pretty", "[car]\nMass=5", "[car]\nmass=6", "[car]\r\nMass=6",
       false},
      {"empty old value gets no blank", "[car]\nMass =\nGrip=", "[car]\nmass=6\ngrip=6",
       "[car]\r\nMass =6\r\nGrip=6"},
      {"a comment on a changed line goes", "[car]\nMass = 5 ; heavy", "[car]\nmass=6", "[car]\r\nMass = 6"},
      {"a comment on an unchanged line stays", "[car]\nMass = 5 ; heavy", "[car]\nmass=5 ; heavy",
       "[car]\r\nMass = 5 ; heavy"},
      {"escaped key keeps its text", "[car]\na\\=b = 1", "[car]\na\\=b = 2", "[car]\r\na\\=b = 2"},
      {"deleted key goes, the comment after it stays", "[car]\nmass = 5\n; about grip\ngrip = 2\n",
       "[car]\ngrip = 2", "[car]\r\n; about grip\r\ngrip = 2\r\n"},
      {"deleted section loses header, keys and first empty line", "[old]\n\nk = 1\n; note\n\n[car]\nmass = 5",
       "[car]\nmass = 5", "; note\r\n\r\n[car]\r\nmass = 5"},
      {"deleted section: a blank-only line is no empty line", "[old]\n  \n\n[car]\nmass = 5",
       "[car]\nmass = 5", "  \r\n[car]\r\nmass = 5"},
      {"new keys after the last key line, before trailing comments",
       "[car]\nmass = 5\n; trailing comment\n\n[audio]\nvol = 1\n", "[car]\nmass=5\nGrip=2\n[audio]\nvol=1",
       "[car]\r\nmass = 5\r\ngrip = 2\r\n; trailing comment\r\n\r\n[audio]\r\nvol = 1\r\n"},
      {"new keys right after a header without keys", "[car]\n; c\n", "[car]\ngrip=2",
       "[car]\r\ngrip = 2\r\n; c\r\n"},
      {"new keys, not pretty, with escaped key", "[car]\nmass=5", "[car]\nmass=5\na\\=b=1",
       "[car]\r\nmass=5\r\na\\=b=1", false},
      {"new section follows a trailing empty line directly", "[car]\nmass = 5\n", "[car]\nmass=5\n[New]\na=1",
       "[car]\r\nmass = 5\r\n\r\n[new]\r\na = 1"},
      {"new section after a last key line gets one empty line", "[car]\nmass = 5",
       "[car]\nmass=5\n[new]\na=1", "[car]\r\nmass = 5\r\n\r\n[new]\r\na = 1"},
      {"new section, not pretty", "[car]\nmass=5", "[car]\nmass=5\n[new]\na=1",
       "[car]\r\nmass=5\r\n[new]\r\na=1", false},
      {"new section into an empty file", "", "[new]\na=1\n[other]", "[new]\r\na = 1\r\n\r\n[other]"},
      {"a section twice gets the new keys after each occurrence",
       "[car]\nmass = 5\n[other]\nx = 1\n[car]\ngrip = 1\n", "[car]\nmass=5\ngrip=1\nnew=3\n[other]\nx=1",
       "[car]\r\nmass = 5\r\nnew = 3\r\n[other]\r\nx = 1\r\n[car]\r\ngrip = 1\r\nnew = 3\r\n"},
      {"a key twice is rewritten on both lines", "[car]\nmass = 5\nmass = 7\n", "[car]\nmass=6",
       "[car]\r\nmass = 6\r\nmass = 6\r\n"},
      {"keys before the first header and unknown lines are dropped", "top = 1\ngarbage\n[car]\nmass = 5",
       "[car]\nmass=5", "[car]\r\nmass = 5"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> kept;
    // The kept lines and the previous values must come from the same bytes: the merge needs the
    // old values to tell a changed line, which is rewritten, from an unchanged one, which keeps
    // its text and comment.
    ConfigData previous = ParseText(c.oldBytes, &kept);
    ConfigData data = ParseText(c.dataText);
    // MergeLines works on the lines and tables passed to it, so the path does not matter here.
    ConfigWriter writer("unused.ini", c.pretty);
    EXPECT_EQ(JoinConfigLines(writer.MergeLines(kept, data, previous)), c.expected) << c.what;
  }
}

TEST(ConfigWriter, GeneratesNewFiles) {
  TempDir dir;
  ConfigData data;
  data["car"]["mass"] = "1";
  data["car"]["accelMult"] = " 20 ";
  data["car audio"]["turboClip"] = "turbine";
  data["empty"];

  EXPECT_TRUE(ConfigFile((dir / "pretty.ini").string()).Write(data, true));
  // Sections and keys come out in insertion order with lower-case names, the blanks around 20 are
  // gone, and no line end follows the last line.
  EXPECT_EQ(ReadFile(dir / "pretty.ini"),
            "[car]\r\nmass = 1\r\naccelmult = 20\r\n\r\n[car audio]\r\nturboclip = turbine\r\n\r\n[empty]");
  EXPECT_TRUE(ConfigFile((dir / "plain.ini").string()).Write(data, false));
  EXPECT_EQ(ReadFile(dir / "plain.ini"),
            "[car]\r\nmass=1\r\naccelmult=20\r\n[car audio]\r\nturboclip=turbine\r\n[empty]");

  ConfigData none;
  // Empty data is a valid thing to write and leaves a file of zero bytes, not an error.
  EXPECT_TRUE(ConfigFile((dir / "none.ini").string()).Write(none, true));
  EXPECT_TRUE(fs::is_regular_file(dir / "none.ini"));
  EXPECT_EQ(fs::file_size(dir / "none.ini"), 0u);

  // A generated file reads back as the same data.
  ConfigData back;
  ASSERT_TRUE(ConfigFile((dir / "pretty.ini").string()).Read(back));
  EXPECT_EQ(*back.Find("car")->Find("accelmult"), "20");
  EXPECT_EQ(*back.Find("car audio")->Find("turboclip"), "turbine");
}

TEST(ConfigWriter, RewriteKeepsModeAndLeavesNoTemporaryFiles) {
  TempDir dir;
  fs::path path = dir / "config.ini";
  WriteFile(path, "; mine\n[car]\nmass = 5\n");
  // Mode 0640 is neither the 0644 a new file gets under umask 022 nor the 0600 usual for temporary
  // files, so a rewrite that did not carry the mode over would show.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  ConfigData data = ParseText("[car]\nmass=6");
  EXPECT_TRUE(ConfigFile(path.string()).Write(data, true));
  EXPECT_EQ(ReadFile(path), "; mine\r\n[car]\r\nmass = 6\r\n");
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A temporary file left beside the target would appear as a second name.
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"config.ini"});

  // A new file gets the usual mode for the process's umask.
  mode_t oldMask = umask(022);
  EXPECT_TRUE(ConfigFile((dir / "new.ini").string()).Write(data, true));
  // The umask belongs to the whole process, so it is put back before the checks; otherwise later
  // tests would create their files under 022.
  umask(oldMask);
  // 0666 without the bits in 022 leaves 0644.
  EXPECT_EQ(fs::status(dir / "new.ini").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(ConfigWriter, WritesThroughSymbolicLinks) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory(dir / "links");
  WriteFile(dir / "real" / "config.ini", "[car]\nmass = 5");
  // A relative target counts from the folder that holds the link, not from the working directory.
  // Together with the chain link below, the write must follow two hops to reach real/config.ini.
  fs::create_symlink("../real/config.ini", dir / "links" / "config.ini");
  fs::create_symlink("config.ini", dir / "links" / "chain.ini");

  ConfigData data = ParseText("[car]\nmass=6");
  EXPECT_TRUE(ConfigFile((dir / "links" / "chain.ini").string()).Write(data, true));
  // Renaming a new file over the link's own path would turn the link into a regular file and leave
  // the real one with its old contents.
  EXPECT_TRUE(fs::is_symlink(dir / "links" / "config.ini"));
  EXPECT_TRUE(fs::is_symlink(dir / "links" / "chain.ini"));
  EXPECT_EQ(ReadFile(dir / "real" / "config.ini"), "[car]\r\nmass = 6");

  // A dangling link: the file it names is created, the link stays.
  fs::create_symlink("../real/fresh.ini", dir / "links" / "fresh.ini");
  EXPECT_TRUE(ConfigFile((dir / "links" / "fresh.ini").string()).Write(data, true));
  EXPECT_TRUE(fs::is_symlink(dir / "links" / "fresh.ini"));
  EXPECT_EQ(ReadFile(dir / "real" / "fresh.ini"), "[car]\r\nmass = 6");
}

TEST(ConfigWriter, FailedWriteKeepsTheOldFileAndReportsIt) {
  TempDir dir;
  fs::path path = dir / "config.ini";
  const std::string old = "[car]\nmass = 5\n";
  WriteFile(path, old);
  // Bigger than the limit, which stays far above what the log file needs.
  ConfigData data = ParseText("[car]\nmass = 6\ngrip = " + std::string(2 << 20, '7'));
  {
    LogCapture log;
    // The value is 2 MiB and the limit 1 MiB, so the write breaks off midway. The limit is
    // declared after the log capture and is thus destroyed first, and the block ends before the
    // file is compared.
    FileSizeLimit limit(1 << 20);
    EXPECT_FALSE(ConfigFile(path.string()).Write(data, true));
    EXPECT_FALSE(log.Messages(spdlog::level::err).empty());
  }
  EXPECT_EQ(ReadFile(path), old);
  // The half-written output has to be removed as well, not only kept away from the target.
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"config.ini"});

  // A fresh capture, so that the count below covers just these three calls: a folder as target, an
  // empty path and a missing parent folder. Each must log exactly one error.
  LogCapture log;
  fs::create_directory(dir / "folder.ini");
  EXPECT_FALSE(ConfigFile((dir / "folder.ini").string()).Write(data, true));
  EXPECT_FALSE(ConfigFile("").Write(data, true));
  EXPECT_FALSE(ConfigFile((dir / "no" / "such" / "folder.ini").string()).Write(data, true));
  EXPECT_EQ(log.Messages(spdlog::level::err).size(), 3u);
  EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
}

TEST(ConfigWriter, ReadOnlyFolderFailsCleanly) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempDir dir;
  fs::path path = dir / "config.ini";
  WriteFile(path, "[car]\nmass = 5");
  // Read and execute rights still let the old file be opened, but nothing can be created, renamed
  // or removed in the folder, so a replacement file cannot be put in place.
  fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  LogCapture log;
  EXPECT_FALSE(ConfigFile(path.string()).Write(ParseText("[car]\nmass=6"), true));
  EXPECT_TRUE(log.Contains("Unable to write"));
  EXPECT_EQ(ReadFile(path), "[car]\nmass = 5");
}

TEST(ConfigReader, RefusesFilesAboveTheSizeLimit) {
  TempDir dir;
  struct Case {
    const char* name;
    off_t size;
  };
  const Case cases[] = {
      {"just_over.ini", off_t(kMaxConfigFileBytes) + 1},
      {"terabyte.ini", off_t(1) << 40}, // sparse: reserving it all used to abort the program
  };
  for (const Case& c : cases) {
    const fs::path path = dir / c.name;
    ASSERT_TRUE(WriteFile(path, "[car]\nmass = 5\n"));
    // Extends the file without writing data: the added range reads as zero bytes and takes up next
    // to no disk space.
    if (::truncate(path.c_str(), c.size) != 0) {
      ADD_FAILURE() << "cannot make the sparse file " << c.name;
      // An ASSERT would leave the whole test; this way the other size is still tried.
      continue;
    }
    LogCapture log;
    ConfigData data;
    EXPECT_FALSE(ConfigFile(path.string()).Read(data)) << c.name;
    // The file starts with a valid section, so data that is not empty would mean that part of it
    // was parsed before the refusal.
    EXPECT_TRUE(data.empty()) << c.name;
    EXPECT_TRUE(log.Contains("Unable to read")) << c.name;
    // The lower-level reader must refuse the file by itself and not count on a check in
    // ConfigFile.
    ConfigReader reader(path.string(), true);
    EXPECT_TRUE(reader.ReadLines().empty()) << c.name;
  }
  // At the limit a file is still read.
  const fs::path atLimit = dir / "at_limit.ini";
  ASSERT_TRUE(WriteFile(atLimit, "[car]\nmass = 5\n"));
  ASSERT_EQ(::truncate(atLimit.c_str(), off_t(kMaxConfigFileBytes)), 0);
  ConfigData data;
  EXPECT_TRUE(ConfigFile(atLimit.string()).Read(data));
  // The zero bytes that fill the file up to the limit are dropped by the line splitter, so they
  // leave just one empty line behind the key and do not disturb the value.
  EXPECT_EQ(*data.Find("car")->Find("mass"), "5");
}

namespace {

// FNV-1a without seed or mixing, only the low bits that a table of 2^18 slots uses.
constexpr std::uint64_t kLowMask = (std::uint64_t(1) << 18) - 1;
std::uint64_t PlainFnvStep(std::uint64_t h, std::string_view s) {
  for (unsigned char c : s)
    h = (h ^ c) * 1099511628211ull;
  // Carries in a product move only upwards, and XOR works bit by bit, so the low 18 bits of the
  // result depend on just the low 18 bits of the input. Masking between blocks therefore gives the
  // same slot as hashing the whole name and masking once.
  return h & kLowMask;
}

// 2^stages names of one length whose plain FNV-1a agrees in the low 18 bits:
// at each stage two blocks that lead to the same low state are chained, and
// the low bits of later steps depend on nothing else.
std::vector<std::string> PlainFnvCollidingNames(int stages) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::uint64_t state = 14695981039346656037ull & kLowMask;
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int stage = 0; stage < stages; ++stage) {
    // Holds, for each low state, the number of the first block that led there, or -1. There are 36
    // * 36 * 36 = 46,656 blocks for 262,144 states, enough to expect two that meet if they spread
    // at all evenly.
    std::vector<int> seen(kLowMask + 1, -1);
    bool found = false;
    for (size_t i = 0; i < letters.size() * letters.size() * letters.size() && !found; ++i) {
      // The block number is written in base 36, lowest digit first: 1297 gives the digits 1, 0, 1
      // and so the block "bab".
      const std::string block{letters[i % 36], letters[(i / 36) % 36], letters[i / 1296]};
      const std::uint64_t next = PlainFnvStep(state, block);
      if (seen[next] >= 0) {
        const size_t j = size_t(seen[next]);
        // Only the number was stored, so the earlier block is rebuilt from it with the same digit
        // order; the two must stay in step.
        pairs.emplace_back(std::string{letters[j % 36], letters[(j / 36) % 36], letters[j / 1296]}, block);
        // Both blocks of the pair end in this state, so the next stage has one starting point
        // whichever of them a name uses.
        state = next;
        found = true;
      } else {
        seen[next] = int(i);
      }
    }
    // The caller notices the empty list through its check of the number of names.
    if (!found) return {};
  }
  // Bit `stage` of n picks the block: n = 5, binary 101, takes the second block in stages 0 and 2
  // and the first in all others. The blocks of a pair differ, so all names do too.
  std::vector<std::string> names(size_t(1) << stages);
  for (size_t n = 0; n < names.size(); ++n)
    for (int stage = 0; stage < stages; ++stage)
      names[n] += (n >> stage) & 1 ? pairs[stage].second : pairs[stage].first;
  return names;
}

} // namespace

// Sixteen stages give 65,536 names of 48 characters. The test first proves that they share one
// plain FNV slot, then that HashName scatters them, and last that a real section holds them all.
TEST(ConfigTable, NamesBuiltToCollideInPlainFnvSpreadOverTheTable) {
  const std::vector<std::string> names = PlainFnvCollidingNames(16);
  ASSERT_EQ(names.size(), 65536u);
  std::set<std::uint64_t> plainSlots, slots;
  for (const std::string& name : names) {
    plainSlots.insert(PlainFnvStep(14695981039346656037ull, name));
    slots.insert(configdetail::HashName(name) & kLowMask);
  }
  ASSERT_EQ(plainSlots.size(), 1u); // the names do collide for plain FNV-1a
  // Random slots would give about 58,000 distinct ones.
  EXPECT_GT(slots.size(), 50000u);

  ConfigSection section;
  for (size_t i = 0; i < names.size(); ++i)
    section[names[i]] = std::to_string(i);
  ASSERT_EQ(section.size(), names.size());
  // Finding the right value shows that entries are told apart by their full names and not by the
  // hash alone.
  EXPECT_EQ(*section.Find(names[12345]), "12345");
}

namespace {

// Runs `body` in a child process as the unprivileged user; its return value is the exit code.
template <typename F> int RunAsNobody(F body) {
  // The child gets a copy of the test's memory, so a failed EXPECT in `body` would not reach the
  // parent; results must travel in the exit code. It leaves through _exit, which skips exit
  // handlers and does not flush the copied output buffers a second time.
  const pid_t child = ::fork();
  if (child == 0) {
    // The order matters: groups and group id are changed while the process is still root, because
    // after giving up the user id it would no longer be allowed to. A `body` must not return 99,
    // which stands for a failed switch.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0)
      ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal has no exit code and gives -1, which also fails the caller's
  // comparison with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(ConfigWriter, ReadOnlyTargetIsNotReplaced) {
  TempDir dir;
  const fs::path path = dir / "config.ini";
  const std::string old = "[car]\nmass = 5";
  ASSERT_TRUE(WriteFile(path, old));
  const ConfigData data = ParseText("[car]\nmass=6");
  if (geteuid() == 0) {
    // Root may write any file: a user who may replace the file (the folder is
    // open to all) but not write it tries instead.
    fs::permissions(dir.Path(), fs::perms::all);
    // Mode 0644 lets the other user read the file but not write it, while the open folder would
    // permit a rename over it. The refusal must therefore come from the file's own rights.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    const int code = RunAsNobody([&] {
      // Both calls are made before the result is formed, so the merging write and the raw one are
      // each tried even if the first succeeds.
      bool written = ConfigFile(path.string()).Write(data, true);
      bool raw = WriteFileAtomically(path.string(), "replaced");
      return written || raw ? 1 : 0;
    });
    // Separates a broken setup from a real result: had the switch failed, no write would have been
    // tried at all.
    ASSERT_NE(code, 99) << "cannot switch to the unprivileged user";
    EXPECT_EQ(code, 0);
  } else {
    // The owner may only read the file but can still write in the folder, so the replacement would
    // be possible here too and has to be refused.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    LogCapture log;
    EXPECT_FALSE(ConfigFile(path.string()).Write(data, true));
    EXPECT_FALSE(WriteFileAtomically(path.string(), "replaced"));
    EXPECT_TRUE(log.Contains("Unable to write"));
  }
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"config.ini"});
}

TEST(ConfigWriter, RewriteByRootKeepsTheFilesOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  const fs::path path = dir / "record.ini";
  ASSERT_TRUE(WriteFile(path, "[car]\nmass = 5"));
  // Without carrying the owner over, a file newly created by root and renamed into place would
  // belong to root, and its former owner might no longer be able to write it.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  EXPECT_TRUE(ConfigFile(path.string()).Write(ParseText("[car]\nmass=6"), true));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(ReadFile(path), "[car]\r\nmass = 6");
}
