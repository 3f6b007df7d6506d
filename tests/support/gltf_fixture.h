#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testsupport {

std::string Base64(const std::vector<unsigned char>& bytes);

// A 1x1 RGBA PNG of the given bit depth (8 or 16), stored without compression.
std::vector<unsigned char> TinyPng(int bitDepth);

// Packs little-endian values into one buffer and records the glTF views and accessors.
struct BufferBuilder {
  std::vector<unsigned char> bytes;
  nlohmann::json views = nlohmann::json::array();
  nlohmann::json accessors = nlohmann::json::array();

  template <typename T>
  int Add(const std::vector<T>& values, int componentType, const char* type, size_t count) {
    while (bytes.size() % 4)
      bytes.push_back(0);
    const size_t offset = bytes.size();
    bytes.resize(offset + values.size() * sizeof(T));
    std::memcpy(bytes.data() + offset, values.data(), values.size() * sizeof(T));
    views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", values.size() * sizeof(T)}});
    accessors.push_back({{"bufferView", views.size() - 1},
                         {"componentType", componentType},
                         {"type", type},
                         {"count", count}});
    return static_cast<int>(accessors.size() - 1);
  }
};

// A small .gltf text model: mesh "track" with two primitives (a triangle with
// positions, UVs, ushort colours, float splat weights and these ushort indices,
// and one with positions and uint indices), materials "asphalt" (textured) and
// "glass" ("BLEND"), top-level nodes "road" (the mesh, translated) and "start"
// (no mesh), and a child node that is never read. The buffer is embedded; its
// bytes are also handed out when asked for.
nlohmann::json Fixture(const std::vector<uint16_t>& firstIndices = {0, 1, 2},
                       std::vector<unsigned char>* bufferBytes = nullptr);

} // namespace testsupport
