#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// A fresh folder under the system temp dir, removed with everything in it
// when the object goes away.
class TempDir {
public:
  explicit TempDir(const std::string& prefix = "kestravel-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path; }
  std::filesystem::path operator/(const std::string& name) const { return path / name; }

private:
  std::filesystem::path path;
};

// Writes the bytes exactly (binary); false when the file cannot be written.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes);

// Lowers the process's file size limit for its lifetime, so that writes past
// it fail with EFBIG (SIGXFSZ ignored) as they would on a full disk.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit previous{};
  void (*previousHandler)(int) = nullptr;
};

} // namespace testsupport
