/*
 * Makes temp folders and reads whole files; a folder that cannot be made gives an empty path, a
 * file that cannot be opened an empty string.
 */
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

std::filesystem::path MakeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  char* made = mkdtemp(tmpl.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

} // namespace testsupport
