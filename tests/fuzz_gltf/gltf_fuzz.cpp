// libFuzzer target: any bytes, as a binary or text glTF model, through the
// window-less decoding; every index it hands out must be in range.
#include <cstdint>
#include <cstring>
#include <string>

#include <spdlog/spdlog.h>
#include <tiny_gltf.h>

#include "gltf_reader.h"

namespace {

// The fuzzer's models may name files; none are read.
bool NoFile(const std::string&, void*) {
  return false;
}
bool NoRead(std::vector<unsigned char>*, std::string* err, const std::string&, void*) {
  if (err) *err += "no files while fuzzing\n";
  return false;
}

// Traps instead of using assert, so a broken rule still stops the run when NDEBUG is defined.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static's initialiser runs on the first input only, so logging is switched off once per
  // process.
  static const bool quiet = [] {
    spdlog::set_level(spdlog::level::off);
    return true;
  }();
  (void)quiet;
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks(
      tinygltf::FsCallbacks{NoFile, tinygltf::ExpandFilePath, NoRead, tinygltf::WriteWholeFile, nullptr});
  tinygltf::Model model;
  std::string err, warn;
  // The size test comes first so that memcmp never reads past a shorter input; three bytes "glT"
  // go to the text loader.
  const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
  const bool parsed =
      binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, data, static_cast<unsigned>(size), "")
             : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(data),
                                          static_cast<unsigned>(size), "");
  if (!parsed) return 0;
  GltfModelData out;
  if (!DecodeGltfModel(model, "fuzz", out)) return 0;
  Check(out.meshes.size() == model.meshes.size());
  for (const auto& mesh : out.meshes)
    for (const GltfPrimitiveData& p : mesh)
      for (uint32_t i : p.indices)
        Check(i < p.vertices.size());
  // -1 passes as a node without a mesh. The cast to int matters: compared with an unsigned size,
  // -1 would become huge and trap.
  for (const GltfNodeData& node : out.nodes)
    Check(node.mesh >= -1 && node.mesh < int(out.meshes.size()));
  // Four bytes per pixel, so 2 x 3 needs exactly 24; widening the width first keeps the product
  // out of int overflow.
  for (const GltfImageData& image : out.textures)
    if (image.valid) Check(image.pixels && image.pixels->size() == size_t(image.width) * image.height * 4);
  return 0;
}
