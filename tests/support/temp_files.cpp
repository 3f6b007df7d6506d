/*
 * Gives tests temporary folders, exact file writes and a simulated full disk. TempDir and
 * FileSizeLimit make their change in the constructor and undo it in the destructor, so leaving the
 * scope cleans up even when a test returns early.
 */
#include "temp_files.h"

#include <csignal>
#include <fstream>
#include <system_error>

#include "test_support.h"

namespace testsupport {

TempDir::TempDir(const std::string& prefix) : path(MakeTempDir(prefix)) {}

TempDir::~TempDir() {
  if (path.empty()) return;
  std::error_code ec;
  // Tests may leave read-only folders behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Links are skipped because setting permissions would follow them and change a folder outside
    // this one. The change comes before the iterator steps into the folder.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ec);
  std::filesystem::remove_all(path, ec);
}

bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  // The signal would end the process by default, so it is ignored before the limit takes effect.
  previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limited = previous;
  // Only the soft limit is lowered, so the destructor can raise it again without privileges.
  limited.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
}

} // namespace testsupport
