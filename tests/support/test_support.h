#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh, empty folder under the system temp dir; removed by the caller if wanted.
std::filesystem::path MakeTempDir(const std::string& prefix);

std::string ReadFile(const std::filesystem::path& path);

} // namespace testsupport
