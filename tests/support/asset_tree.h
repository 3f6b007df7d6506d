#pragma once

// Asset folders on disk for the asset loader's tests.

#include <filesystem>
#include <memory>
#include <string>

class AssetManager;
struct Texture;

namespace testsupport {

// A 4x4 PNG of one colour.
void WritePng(const std::filesystem::path& path, unsigned char r, unsigned char g = 0, unsigned char b = 0);
void WriteWav(const std::filesystem::path& path, float seconds = 0.05f);
// "t3.png" and the like.
std::string Numbered(const char* prefix, int i, const char* extension);
// The small tree most loader tests walk: duplicates, broken files, a shader, sounds.
void MakeTree(const std::filesystem::path& root);
// A manager that has loaded `root` (expects success).
std::unique_ptr<AssetManager> Loaded(const std::filesystem::path& root, bool threads = true,
                                     int textureCapacity = 64);
// First byte of the texture's pixels (0 without any).
unsigned char RedOf(const Texture* t);

} // namespace testsupport
