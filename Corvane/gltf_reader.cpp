/*
 * Turns a ".gltf" or ".glb" file into textures, materials, meshes and scene objects, in three
 * stages. LoadGltfFile reads and parses the file, DecodeGltfModel checks the parsed model and
 * copies what the engine needs into plain lists, and GLTFReader::LoadDecoded hands those lists to
 * the asset manager and the scene. Load runs the stages in one go, while PreloadGltfFile does the
 * first two ahead of time and LoadPreloaded finishes the work. Decoded images point into the
 * tinygltf model, so the model has to live until LoadDecoded is done. Most faults in a file cost
 * one texture, primitive or node, which is logged and left out.
 */
#include "gltf_reader.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>

#include <spdlog/spdlog.h>
#include <stb_image.h>
#include <tiny_gltf.h>

#include "asset_manager.h"
#include "material.h"
#include "scene.h"

namespace {

// Set while a model is read for a later Load (possibly on a loader thread): its
// lines are kept and written by that Load, where they would have appeared.
thread_local std::vector<std::pair<int, std::string>>* tDeferredLog = nullptr;

// Code that can run inside PreloadGltfFile logs through here, not through spdlog directly. When a
// list is set, the text is formatted at once, so the arguments need not outlive the call.
template <typename... Args>
void Report(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args) {
  if (tDeferredLog)
    tDeferredLog->emplace_back(int(level), fmt::format(format, std::forward<Args>(args)...));
  else
    spdlog::log(level, format, std::forward<Args>(args)...);
}

constexpr int kUnsignedShort = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT; // 5123
constexpr int kUnsignedInt = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;     // 5125
constexpr int kFloat = TINYGLTF_COMPONENT_TYPE_FLOAT;                  // 5126
// 16,777,216 elements. An accessor with exactly this many still passes; one more drops the
// primitive.
constexpr size_t kMaxVertices = size_t(1) << 24;
// A model's decoded vertices and indices may take this many bytes per byte of its
// buffers (a vertex of positions alone grows about four times), plus a fixed slack.
constexpr size_t kDecodedBytesPerDataByte = 8;
constexpr size_t kDecodedBytesSlack = size_t(16) << 20;

// Start of `accessor.count` tightly packed elements of `elementSize` bytes,
// or null (with the reason) when any index or byte range falls outside the file.
const unsigned char* AccessorData(const tinygltf::Model& model, const tinygltf::Accessor& accessor,
                                  size_t elementSize, std::string& why) {
  // An accessor without a buffer view, which tinygltf stores as -1, also ends here, so it is
  // refused and not read as zeros.
  if (accessor.bufferView < 0 || size_t(accessor.bufferView) >= model.bufferViews.size()) {
    why = "buffer view " + std::to_string(accessor.bufferView) + " does not exist";
    return nullptr;
  }
  const tinygltf::BufferView& view = model.bufferViews[accessor.bufferView];
  if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
    why = "buffer " + std::to_string(view.buffer) + " does not exist";
    return nullptr;
  }
  // A stride of 0 means tightly packed, and a stride equal to the element size is the same layout.
  // A 12-byte position inside a 32-byte vertex is refused, which lets callers step by the element
  // size alone.
  if (view.byteStride != 0 && view.byteStride != elementSize) {
    why = "interleaved data (byte stride " + std::to_string(view.byteStride) + ") is not supported";
    return nullptr;
  }
  const std::vector<unsigned char>& data = model.buffers[view.buffer].data;
  // The tests below run left to right, and each one makes the next subtraction valid. With a view
  // of 100 bytes, an accessor offset of 4 and 12-byte elements, (100 - 4) / 12 = 8, so 8 elements
  // pass and 9 do not.
  const size_t count = accessor.count;
  // Sizes are compared by division first, so no product can overflow.
  if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
      accessor.byteOffset > view.byteLength ||
      (count > 0 && elementSize > 0 && count > (view.byteLength - accessor.byteOffset) / elementSize)) {
    why = "byte range outside its buffer";
    return nullptr;
  }
  // Points into the model's own buffer, with no copy made. The offsets come from the file and may
  // be unaligned, so elements are read through ReadFloat, ReadU16 and ReadU32 and not through a
  // cast pointer.
  return data.data() + view.byteOffset + accessor.byteOffset;
}

// Bytes of one packed element: a float VEC3 gives 3 * 4 = 12. An unknown type or component type
// gives 0, which callers must test for, because AccessorData skips its count check for a size of
// 0.
size_t ElementSize(const tinygltf::Accessor& accessor) {
  const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type));
  const int bytes = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
  return components > 0 && bytes > 0 ? size_t(components) * size_t(bytes) : 0;
}

// Null for an index outside the list, including the -1 that tinygltf uses for "none". The pointer
// stays valid as long as the model's accessor list is unchanged.
const tinygltf::Accessor* FindAccessor(const tinygltf::Model& model, int index) {
  return index >= 0 && size_t(index) < model.accessors.size() ? &model.accessors[index] : nullptr;
}

// rfind with position 0 tests the prefix only, so COLOR_0 and COLOR_1 both match. Both are written
// to the same vertex field, and the later name in map order wins.
bool IsColorAttribute(const std::string& name) {
  return name.rfind("COLOR", 0) == 0 || name == "_SPLAT";
}

// memcpy avoids the alignment and aliasing rules that a cast would break. The bytes are taken in
// the machine's own order, so this and the two readers below rely on a little-endian machine, as
// glTF data is little-endian.
float ReadFloat(const unsigned char* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

uint16_t ReadU16(const unsigned char* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t ReadU32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Each part the node leaves out, or gives with the wrong number of values, keeps the value a new
// Transform has. A bad part costs a warning, not the node.
Transform NodeTransform(const tinygltf::Node& node) {
  Transform t;
  if (node.translation.size() == 3)
    t.position =
        glm::vec3(float(node.translation[0]), float(node.translation[1]), float(node.translation[2]));
  else if (!node.translation.empty())
    Report(spdlog::level::warn, "GLTF: node {} has a translation of {} numbers, ignored", node.name,
           node.translation.size());
  // glTF stores a quaternion as x, y, z, w. Setting the fields by name keeps this independent of
  // the argument order of a quaternion constructor, which in glm puts w first.
  if (node.rotation.size() == 4) {
    t.rotation.x = float(node.rotation[0]);
    t.rotation.y = float(node.rotation[1]);
    t.rotation.z = float(node.rotation[2]);
    t.rotation.w = float(node.rotation[3]);
  } else if (!node.rotation.empty()) {
    Report(spdlog::level::warn, "GLTF: node {} has a rotation of {} numbers, ignored", node.name,
           node.rotation.size());
  }
  if (node.scale.size() == 3)
    t.scale = glm::vec3(float(node.scale[0]), float(node.scale[1]), float(node.scale[2]));
  else if (!node.scale.empty())
    Report(spdlog::level::warn, "GLTF: node {} has a scale of {} numbers, ignored", node.name,
           node.scale.size());
  // The matrix is updated last, once all the fields above have their final values.
  t.physicsDriven = false;
  t.UpdateMatrix();
  return t;
}

// One vertex attribute into the vertex list; false when the primitive must be skipped.
bool ReadAttribute(const tinygltf::Model& model, const std::string& name, const tinygltf::Accessor& accessor,
                   std::vector<Vertex>& vertices, std::string& why) {
  const bool isPosition = name == "POSITION";
  const bool isUv0 = name == "TEXCOORD_0", isUv1 = name == "TEXCOORD_1";
  if (isPosition || isUv0 || isUv1) {
    const int type = isPosition ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC2;
    // Positions and texture coordinates must be floats. Another encoding, such as normalized
    // shorts, returns false and so drops the whole primitive, unlike an odd colour format further
    // down.
    if (accessor.componentType != kFloat || accessor.type != type) {
      why = name + " is not a float " + (isPosition ? "VEC3" : "VEC2");
      return false;
    }
    const unsigned char* data = AccessorData(model, accessor, isPosition ? 12 : 8, why);
    if (!data) return false;
    // The loop runs over the vertex list while AccessorData checked accessor.count elements. That
    // is sound only because the caller has already made the two numbers equal.
    for (size_t j = 0; j < vertices.size(); ++j) {
      if (isPosition) {
        const unsigned char* p = data + j * 12;
        vertices[j].position = glm::vec3(ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8));
      } else {
        const unsigned char* p = data + j * 8;
        // V is flipped, so 0.25 in the file becomes 0.75. glTF puts the origin at the top left of
        // an image, and PreloadGltfFile has images decoded bottom row first; the two flips belong
        // together.
        const glm::vec2 uv(ReadFloat(p), 1.0f - ReadFloat(p + 4));
        (isUv0 ? vertices[j].uv0 : vertices[j].uv1) = uv;
      }
    }
    return true;
  }
  if (!IsColorAttribute(name)) return true; // not used by the engine
  // Returning true here keeps the primitive and leaves the colour at its value in a new Vertex.
  // Colours stored as unsigned bytes take this path.
  if (accessor.componentType != kUnsignedShort && accessor.componentType != kFloat) {
    Report(spdlog::level::warn,
           "Attempting to decode color but type is not unsigned short, component type is: {}",
           accessor.componentType);
    return true;
  }
  if (accessor.type != TINYGLTF_TYPE_VEC4) {
    Report(spdlog::level::warn, "GLTF: colour attribute {} is not a VEC4, skipped", name);
    return true;
  }
  // Four channels of 2 or 4 bytes give strides of 8 or 16. The fourth channel is stepped over but
  // not read. Shorts are scaled so that 65535 becomes 1.0, while floats are taken as they are,
  // without clamping.
  const bool shorts = accessor.componentType == kUnsignedShort;
  const size_t stride = shorts ? 8 : 16;
  const unsigned char* data = AccessorData(model, accessor, stride, why);
  if (!data) return false;
  const bool splat = name == "_SPLAT";
  for (size_t j = 0; j < vertices.size(); ++j) {
    const unsigned char* p = data + j * stride;
    glm::vec3 c = shorts ? glm::vec3(ReadU16(p), ReadU16(p + 2), ReadU16(p + 4)) / 65535.0f
                         : glm::vec3(ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8));
    (splat ? vertices[j].splat : vertices[j].color) = c;
  }
  return true;
}

// Does the decoding for DecodeGltfPrimitive, which logs `why` and empties the lists on failure. On
// false, `out` may hold half-filled data, so call the wrapper instead of this.
bool DecodePrimitiveChecked(const tinygltf::Model& model, const tinygltf::Mesh& mesh, int primitiveIndex,
                            GltfPrimitiveData& out, std::string& why) {
  const tinygltf::Primitive& primitive = mesh.primitives[primitiveIndex];
  out = GltfPrimitiveData{};
  out.primitive = primitiveIndex;
  out.name = mesh.name + "_" + std::to_string(primitiveIndex);
  out.material = primitive.material;
  if (primitive.attributes.empty()) {
    why = "it has no attributes";
    return false;
  }
  // std::map walks the names in byte order; the first attribute sets the vertex count.
  size_t vertexCount = 0;
  // In that order COLOR_0 comes before POSITION, so a primitive with both takes its vertex count
  // from the colour accessor. DecodedBytes relies on the same choice of first attribute.
  bool first = true;
  for (const auto& [name, index] : primitive.attributes) {
    const tinygltf::Accessor* accessor = FindAccessor(model, index);
    if (!accessor) {
      why = "attribute " + name + " uses accessor " + std::to_string(index) + ", which does not exist";
      return false;
    }
    // Every attribute's bytes must lie in the file, even one the engine ignores,
    // since its count may decide how many vertices are made.
    const size_t elementSize = ElementSize(*accessor);
    if (elementSize == 0) {
      why = "attribute " + name + " has an unknown type";
      return false;
    }
    // This limit and the byte range check below both come before the vertex list is allocated, so
    // a count written in the file cannot by itself ask for a huge block of memory.
    if (accessor->count > kMaxVertices) {
      why = "attribute " + name + " has more than " + std::to_string(kMaxVertices) + " elements";
      return false;
    }
    if (!AccessorData(model, *accessor, elementSize, why)) {
      why = "attribute " + name + ": " + why;
      return false;
    }
    if (first) {
      vertexCount = accessor->count;
      out.vertices.assign(vertexCount, Vertex{});
      first = false;
    } else if (accessor->count != vertexCount) {
      // Attributes are parallel arrays with one element per vertex, so a shorter one would make
      // ReadAttribute read past its data.
      why = "attribute " + name + " has " + std::to_string(accessor->count) + " elements, not " +
            std::to_string(vertexCount);
      return false;
    }
    if (!ReadAttribute(model, name, *accessor, out.vertices, why)) return false;
  }

  const tinygltf::Accessor* indices = FindAccessor(model, primitive.indices);
  if (!indices) {
    why = "it has no index accessor";
    return false;
  }
  // Recorded before the checks below, so the log shows the file's own count even when no triangles
  // are kept.
  out.fileIndexCount = indices->count;
  // Unsigned byte indices, which glTF permits, also end here: the vertices are kept and the index
  // list stays empty.
  if (indices->componentType != kUnsignedShort && indices->componentType != kUnsignedInt) {
    Report(spdlog::level::err, "GLTF: unsupported index type. componentType == {}", indices->componentType);
    return true; // kept without triangles: it draws nothing
  }
  const size_t width = indices->componentType == kUnsignedShort ? 2 : 4;
  if (indices->type != TINYGLTF_TYPE_SCALAR) {
    why = "its indices are not scalars";
    return false;
  }
  const unsigned char* data = AccessorData(model, *indices, width, why);
  if (!data) {
    why = "indices: " + why;
    return false;
  }
  out.indices.resize(indices->count);
  for (size_t i = 0; i < indices->count; ++i) {
    const uint32_t v = width == 2 ? ReadU16(data + 2 * i) : ReadU32(data + 4 * i);
    // Later code can use the stored indices without checking them again. With 24 vertices, 0 to 23
    // pass, and a single 24 drops the whole primitive.
    if (v >= vertexCount) {
      why = "index " + std::to_string(v) + " is past its " + std::to_string(vertexCount) + " vertices";
      return false;
    }
    out.indices[i] = v;
  }
  return true;
}

// A model may name further files (buffers, images); only regular files in its
// own folder or below are used, so a model cannot make the game read elsewhere.
// Checked with stat alone: opening a named pipe would wait for a writer.
bool InModelFolder(const std::string& path, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  // canonical resolves links and "..", so a link inside the folder that leads out of it is judged
  // by its target; a missing file fails here. `folder` must be canonical too. For folder
  // /data/car, /data/car/tex/a.png gives "tex/a.png" and passes, while /data/car2/a.png gives
  // "../car2/a.png" and is refused, as whole path components are compared.
  std::error_code ec;
  const fs::path file = fs::canonical(path, ec);
  if (ec || !fs::is_regular_file(file, ec)) return false;
  const fs::path relative = file.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

// Passed to the file callbacks below as their `user` pointer, so it has to outlive the loader that
// calls them.
struct ModelFiles {
  std::filesystem::path folder; // canonical folder of the model's path
  std::string model;            // the model's path as given, which may be a link to elsewhere
};

bool Allowed(const std::string& path, const ModelFiles& files) {
  // The model's own path skips the folder test, since it may be a link whose target lies
  // elsewhere; is_regular_file follows such a link. The match is on the exact text, so the same
  // file spelled differently takes the folder test.
  std::error_code ec;
  return path == files.model ? std::filesystem::is_regular_file(path, ec) : InModelFolder(path, files.folder);
}

bool FileExistsInModelFolder(const std::string& path, void* user) {
  const auto* files = static_cast<const ModelFiles*>(user);
  if (Allowed(path, *files)) return true;
  // A refused file is answered as if it did not exist. That alone would mislead whoever reads the
  // log, so the real reason is written here when something is present at the path.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false; // the library reports it missing
  if (std::filesystem::is_regular_file(path, ec))
    Report(spdlog::level::err, "GLTF: File outside the model's folder, not read: {}", path);
  else
    Report(spdlog::level::err, "GLTF: {} is not a plain file, not read", path);
  return false;
}

bool ReadFileInModelFolder(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                           void* user) {
  // Tests the path itself and does not count on FileExistsInModelFolder having been asked first:
  // LoadGltfFile calls this directly for the model file.
  if (!Allowed(path, *static_cast<const ModelFiles*>(user))) {
    if (err) *err += "File outside the model's folder, not read: " + path + "\n";
    return false;
  }
  return tinygltf::ReadWholeFile(out, err, path, nullptr);
}

// Deeper nesting than any real model uses; the JSON library recurses once per level.
constexpr size_t kMaxJsonDepth = 128;

// True when arrays and objects in the JSON text nest deeper than `limit`; strings are skipped.
bool NestsDeeperThan(const unsigned char* text, size_t size, size_t limit) {
  // A flat scan that uses no recursion itself. With a limit of 128, 128 open brackets pass and the
  // 129th returns true. Bracket kinds are not matched and stray closing ones are ignored, since
  // judging the syntax is the parser's job; the depth test keeps the unsigned count from wrapping
  // below zero.
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = text[i];
    if (inString) {
      // Skipping the byte after a backslash keeps an escaped quote from ending the string. If the
      // backslash is the last byte, the index passes the end and the loop stops.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// The JSON text of a file: all of a ".gltf", the first chunk of a ".glb" (as far as the file holds it).
std::pair<const unsigned char*, size_t> JsonText(const std::vector<unsigned char>& data, bool binary) {
  if (!binary) return {data.data(), data.size()};
  // A ".glb" starts with a 12-byte header, then the first chunk's length at byte 12 and its type
  // at byte 16, so the text begins at byte 20. A 100-byte file that claims a 500-byte chunk yields
  // the 80 bytes it has. Without the magic, null is returned and the caller goes straight to the
  // parser.
  if (data.size() < 20 || std::memcmp(data.data(), "glTF", 4) != 0) return {nullptr, 0};
  uint32_t length;
  std::memcpy(&length, data.data() + 12, sizeof length);
  return {data.data() + 20, std::min<size_t>(length, data.size() - 20)};
}

// Elements of an accessor whose bytes lie in the file; 0 for any other (its decode fails on its own).
size_t ElementsInFile(const tinygltf::Model& model, int index) {
  const tinygltf::Accessor* accessor = FindAccessor(model, index);
  std::string why;
  return accessor && AccessorData(model, *accessor, ElementSize(*accessor), why) ? accessor->count : 0;
}

// Bytes a primitive decodes to, from its first attribute's and its indices' counts.
size_t DecodedBytes(const tinygltf::Model& model, const tinygltf::Primitive& primitive) {
  // Must follow DecodePrimitiveChecked, which sizes the vertex list from the same first attribute.
  // The clamp bounds the product; a primitive above the limit fails its decode anyway. Indices
  // count 4 bytes each even when the file holds shorts, because they are stored widened.
  const size_t vertices =
      primitive.attributes.empty() ? 0 : ElementsInFile(model, primitive.attributes.begin()->second);
  return std::min(vertices, kMaxVertices) * sizeof(Vertex) +
         ElementsInFile(model, primitive.indices) * sizeof(uint32_t);
}

Mesh* AddDecodedMesh(AssetManager* assets, GltfPrimitiveData& data, const std::string& meshName) {
  // Read before the mesh is handed over, because moving out of `prepared` can leave its vertex
  // list empty. For the same reason one GltfPrimitiveData can be added only once when it was
  // prepared.
  const size_t vertexCount = data.prepared ? data.prepared->vertices.size() : data.vertices.size();
  Mesh* mesh = data.prepared ? assets->AddMesh(std::move(*data.prepared), data.name)
                             : assets->AddMesh(data.vertices, data.indices, data.name, 0);
  // A full store hands back the placeholder, which stays unbuilt and undrawn.
  if (mesh && mesh != assets->GetDefaultMesh()) mesh->Build();
  spdlog::trace("GLTF: Added mesh: {}, vc: {}, ic: {}", meshName, vertexCount, data.fileIndexCount);
  return mesh;
}

} // namespace

bool LoadGltfFile(tinygltf::Model& model, std::string_view path) {
  const std::string file(path);
  const size_t slash = file.find_last_of('/');
  // A dot counts only after the last slash, so "models.v2/car" has no extension. The comparison
  // below is case-sensitive and includes the dot, so ".GLB" is refused.
  const size_t dot = file.find_last_of('.');
  const std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                    ? file.substr(dot)
                                    : std::string();
  namespace fs = std::filesystem;
  const fs::path parent = fs::path(file).parent_path();
  std::error_code ec;
  // A bare file name has an empty parent, which stands for the current folder. If canonical fails,
  // `folder` is empty and InModelFolder finds no relative path to it, so no file besides the model
  // itself is read.
  ModelFiles files{fs::canonical(parent.empty() ? fs::path(".") : parent, ec), file};
  if (extension != ".gltf" && extension != ".glb") {
    Report(spdlog::level::err, "GLTF: Incorrect extension for file: {}", file);
    return false;
  }
  const bool binary = extension == ".glb";
  std::vector<unsigned char> data;
  std::string err, warn;
  // The file is read here and parsed from memory, so the nesting check below sees the very bytes
  // the parser will get.
  if (!ReadFileInModelFolder(&data, &err, file, &files) || data.empty()) {
    Report(spdlog::level::err, "GLTF: Failed to read file: {}: {}", file,
           data.empty() && err.empty() ? "empty" : err);
    return false;
  }
  const auto [json, jsonSize] = JsonText(data, binary);
  if (json && NestsDeeperThan(json, jsonSize, kMaxJsonDepth)) {
    Report(spdlog::level::err, "GLTF: {} nests its JSON deeper than {} levels, not read", file,
           kMaxJsonDepth);
    return false;
  }
  // The loader takes its length as an unsigned int, and the casts below would silently cut off a
  // larger size.
  if (data.size() > std::numeric_limits<unsigned int>::max()) {
    Report(spdlog::level::err, "GLTF: {} is too large", file);
    return false;
  }
  tinygltf::TinyGLTF loader;
  // External buffers and images named by the model are looked up and read through these callbacks,
  // which hold them to the model's folder. `files` is a local, which suffices because the loader
  // is gone when this function returns.
  loader.SetFsCallbacks(tinygltf::FsCallbacks{FileExistsInModelFolder, tinygltf::ExpandFilePath,
                                              ReadFileInModelFolder, tinygltf::WriteWholeFile, &files});
  // The base for relative names in the model: "models/car.gltf" gives "models", and "car.gltf"
  // gives an empty string.
  const std::string baseDir = slash == std::string::npos ? std::string() : file.substr(0, slash);
  const bool ok =
      binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, data.data(),
                                           static_cast<unsigned int>(data.size()), baseDir)
             : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(data.data()),
                                          static_cast<unsigned int>(data.size()), baseDir);
  // Both texts are logged whether or not the parse succeeded. They are passed as arguments because
  // they may contain braces, which a format string would interpret.
  if (!warn.empty()) Report(spdlog::level::warn, "{}", warn);
  if (!err.empty()) Report(spdlog::level::err, "{}", err);
  if (!ok) {
    Report(spdlog::level::err, "GLTF: Failed to parse gltf");
    return false;
  }
  return true;
}

bool DecodeGltfPrimitive(const tinygltf::Model& model, const tinygltf::Mesh& mesh, int primitiveIndex,
                         GltfPrimitiveData& out) {
  // A primitive index outside the mesh leaves `out` untouched. After a failed decode its vertices
  // and indices are emptied, while the name and material may remain set.
  if (primitiveIndex < 0 || size_t(primitiveIndex) >= mesh.primitives.size()) return false;
  std::string why;
  if (DecodePrimitiveChecked(model, mesh, primitiveIndex, out, why)) return true;
  Report(spdlog::level::err, "GLTF: primitive {} of mesh {} skipped: {}", primitiveIndex, mesh.name, why);
  out.vertices.clear();
  out.indices.clear();
  return false;
}

bool DecodeGltfModel(const tinygltf::Model& model, std::string_view path, GltfModelData& out) {
  // Past the scene check below, nothing makes the whole model fail; bad entries are only left out.
  // The image entries in `out` borrow their pixels from `model`.
  out = GltfModelData{};
  int sceneIndex = model.defaultScene;
  if (sceneIndex < 0 && !model.scenes.empty()) {
    Report(spdlog::level::warn, "GLTF: {} names no default scene, using the first", path);
    sceneIndex = 0;
  }
  if (sceneIndex >= 0 && size_t(sceneIndex) >= model.scenes.size()) {
    Report(spdlog::level::err, "GLTF: {} has a default scene {} that does not exist", path, sceneIndex);
    return false;
  }

  for (const tinygltf::Texture& texture : model.textures) {
    // An entry is pushed for every texture, valid or not, because materials refer to textures by
    // position and a gap would shift all later ones.
    GltfImageData image;
    if (texture.source < 0 || size_t(texture.source) >= model.images.size()) {
      Report(spdlog::level::err, "GLTF: {} has an invalid texture source: {}", path, texture.name);
    } else {
      const tinygltf::Image& source = model.images[texture.source];
      image.name = source.name;
      image.width = source.width;
      image.height = source.height;
      image.bits = source.bits;
      // LoadDecoded passes on width and height with the pixels, so the byte count must match
      // exactly: 256 x 256 needs 262,144 bytes. The sign tests come before the casts to size_t,
      // and the casts come before the multiplication, which could overflow an int.
      if (source.image.empty()) {
        Report(spdlog::level::err, "GLTF: Image size not present");
      } else if (source.bits != 8 || source.component != 4 || source.width <= 0 || source.height <= 0 ||
                 source.image.size() != size_t(source.width) * size_t(source.height) * 4) {
        Report(spdlog::level::err, "GLTF: image {} is not {}x{} pixels of four 8-bit channels, skipped",
               source.name, source.width, source.height);
      } else {
        image.valid = true;
        image.pixels = &source.image;
      }
    }
    out.textures.push_back(std::move(image));
  }

  // Only "BLEND" counts as transparent; "MASK" is treated like "OPAQUE". A material without a base
  // colour texture carries the index -1.
  for (const tinygltf::Material& material : model.materials)
    out.materials.push_back(GltfMaterialData{material.name, material.alphaMode == "BLEND",
                                             material.pbrMetallicRoughness.baseColorTexture.index});

  // Primitives may share one accessor, so memory would grow with their number, not
  // with the file: the whole model gets one budget tied to the size of its data.
  size_t dataBytes = 0;
  for (const tinygltf::Buffer& buffer : model.buffers)
    dataBytes += buffer.data.size();
  // Buffers of 1 MiB in total allow 8 + 16 = 24 MiB of decoded data.
  size_t budget = dataBytes * kDecodedBytesPerDataByte + kDecodedBytesSlack;
  // Sized up front so that a mesh keeps its glTF index even if none of its primitives survive;
  // nodes refer to meshes by that index.
  out.meshes.resize(model.meshes.size());
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    const tinygltf::Mesh& mesh = model.meshes[m];
    for (size_t p = 0; p < mesh.primitives.size(); ++p) {
      const size_t bytes = DecodedBytes(model, mesh.primitives[p]);
      if (bytes > budget) {
        Report(spdlog::level::err,
               "GLTF: primitive {} of mesh {} skipped: {} would decode to more than its data allows", p,
               mesh.name, path);
        continue;
      }
      // Charged before decoding and not given back if the decode fails. A primitive that was over
      // the budget costs nothing, so a smaller one after it can still fit.
      budget -= bytes;
      GltfPrimitiveData data;
      if (DecodeGltfPrimitive(model, mesh, int(p), data)) out.meshes[m].push_back(std::move(data));
    }
  }

  if (sceneIndex < 0) return true; // no scene: assets only
  for (int nodeIndex : model.scenes[sceneIndex].nodes) {
    if (nodeIndex < 0 || size_t(nodeIndex) >= model.nodes.size()) {
      Report(spdlog::level::err, "GLTF: {} lists node {}, which does not exist", path, nodeIndex);
      continue;
    }
    const tinygltf::Node& node = model.nodes[nodeIndex];
    // Only an index past the end drops the node. A node with no mesh has -1, passes, and becomes
    // an empty object.
    if (node.mesh >= 0 && size_t(node.mesh) >= model.meshes.size()) {
      Report(spdlog::level::err, "GLTF: node {} uses mesh {}, which does not exist; skipped", node.name,
             node.mesh);
      continue;
    }
    out.nodes.push_back(GltfNodeData{node.name, NodeTransform(node), node.mesh});
  }
  return true;
}

Mesh* CreateMeshFromPrimitive(AssetManager* assets, const tinygltf::Model& model, const tinygltf::Mesh& mesh,
                              int primitiveIndex) {
  // Decodes on the spot, so `prepared` is null and AddDecodedMesh takes the route through the
  // plain vertex and index lists.
  GltfPrimitiveData data;
  if (!DecodeGltfPrimitive(model, mesh, primitiveIndex, data)) return nullptr;
  return AddDecodedMesh(assets, data, mesh.name);
}

void PreloadGltfFile(std::string_view path, GltfPreload& out) {
  out.path = std::string(path);
  out.log.clear();
  out.ok = false;
  // From here to the reset below, Report on this thread fills the list; other threads keep their
  // own pointer and log as usual.
  tDeferredLog = &out.log;
  try {
    out.model = std::make_shared<tinygltf::Model>();
    // The decoder's flip switch as the main thread has it when it loads models.
    stbi_set_flip_vertically_on_load_thread(1);
    // Decoding runs only if parsing succeeded. The model sits on the heap behind a shared pointer,
    // so the pixel pointers in `out.data` stay valid when the GltfPreload itself is moved.
    out.ok = LoadGltfFile(*out.model, path) && DecodeGltfModel(*out.model, path, out.data);
    if (out.ok) {
      for (auto& primitives : out.data.meshes)
        for (GltfPrimitiveData& p : primitives) {
          // The Mesh now holds the geometry, so the source lists are swapped away to give back
          // their memory while the preload waits. AddDecodedMesh uses `prepared` from then on, and
          // fileIndexCount survives for its log line.
          p.prepared = std::make_unique<Mesh>(p.vertices, p.indices, 0);
          std::vector<Vertex>().swap(p.vertices);
          std::vector<uint32_t>().swap(p.indices);
        }
    }
  } catch (const std::bad_alloc&) {
    out.log.emplace_back(int(spdlog::level::err), fmt::format("GLTF: out of memory while loading {}", path));
    out.ok = false;
  }
  // Without this reset, later lines from this thread would go into a list whose owner may be gone.
  tDeferredLog = nullptr;
  // The log is kept, so LoadPreloaded can still write why it failed. The data goes together with
  // the model because its image entries point into it.
  if (!out.ok) {
    out.data = GltfModelData{};
    out.model.reset();
  }
}

// Takes the extension without its dot, whereas LoadGltfFile compares with it.
bool GLTFReader::SupportsExtension(std::string_view extension) {
  return extension == "gltf" || extension == "glb";
}

// Call this or Release before using the reader for another model: LoadDecoded appends to these
// lists and then looks up textures and materials by position from the start. The lists hold plain
// pointers, so nothing they point to is destroyed.
void GLTFReader::ClearResults() {
  textures.clear();
  materials.clear();
  objects.clear();
  objectNames.clear();
}

void GLTFReader::Release() {
  // Swapping with empty lists gives their memory back; clear() would keep it.
  std::vector<Texture*>().swap(textures);
  std::vector<Material*>().swap(materials);
  std::vector<GameObject*>().swap(objects);
  std::vector<std::string>().swap(objectNames);
}

int GLTFReader::Load(std::string_view path, AssetManager* assets, Scene* scene,
                     std::pair<Shader*, Shader*>* shaders) {
  // Only running out of memory is caught. Assets and objects added before that moment stay where
  // they are, and the lists still name them.
  try {
    return LoadChecked(path, assets, scene, shaders);
  } catch (const std::bad_alloc&) {
    spdlog::error("GLTF: out of memory while loading {}", path);
    return -1;
  }
}

int GLTFReader::LoadPreloaded(GltfPreload& preload, AssetManager* assets, Scene* scene,
                              std::pair<Shader*, Shader*>* shaders) {
  for (const auto& [level, text] : preload.log)
    spdlog::log(static_cast<spdlog::level::level_enum>(level), "{}", text);
  // Emptied once written, so the lines appear only once; this happens for a failed preload too.
  preload.log.clear();
  if (!preload.ok || !preload.model) return -1;
  try {
    // Moves the prepared meshes out of the preload, so a preload serves a single load.
    return LoadDecoded(preload.path, *preload.model, preload.data, assets, scene, shaders);
  } catch (const std::bad_alloc&) {
    spdlog::error("GLTF: out of memory while loading {}", preload.path);
    return -1;
  }
}

int GLTFReader::LoadChecked(std::string_view path, AssetManager* assets, Scene* scene,
                            std::pair<Shader*, Shader*>* shaders) {
  // Stays alive across the LoadDecoded call below, which still copies pixels out of it.
  tinygltf::Model model;
  if (!LoadGltfFile(model, path)) return -1;
  GltfModelData data;
  if (!DecodeGltfModel(model, path, data)) return -1;
  return LoadDecoded(path, model, data, assets, scene, shaders);
}

int GLTFReader::LoadDecoded(std::string_view path, const tinygltf::Model& model, GltfModelData& data,
                            AssetManager* assets, Scene* scene, std::pair<Shader*, Shader*>* shaders) {

  // The stages run in a fixed order because each looks up the results of the one before by index:
  // textures, then materials, then meshes paired with materials, then the objects that use the
  // pairs.
  if (data.textures.empty()) spdlog::warn("GLTF: {} did not have any textures", path);
  for (const GltfImageData& image : data.textures) {
    if (!image.valid) {
      // A null entry holds the place, so the texture indices in the materials still fit.
      textures.push_back(nullptr);
      continue;
    }
    spdlog::trace("GLTF: Loading image: {}, width: {}, height: {}, bbp: {}", image.name, image.width,
                  image.height, image.bits);
    // The pixels belong to the model, while an accepted texture takes over its buffer, hence a
    // separate copy. If AddTexture refuses, by returning null or the first texture in the store,
    // the copy is still ours and is freed below.
    auto* buffer = static_cast<uint8_t*>(std::malloc(image.pixels->size()));
    if (!buffer) {
      textures.push_back(nullptr);
      continue;
    }
    std::memcpy(buffer, image.pixels->data(), image.pixels->size());
    Texture* texture = assets->AddTexture(buffer, image.name, image.width, image.height, image.bits,
                                          &assets->defaultTextureParams);
    if (!texture || texture == &assets->textures[0]) std::free(buffer); // refused: the buffer was not taken
    textures.push_back(texture);
  }

  spdlog::info("GLTF: Found {} materials", data.materials.size());
  // `shaders` may be null, and so may either half of it. With only the first one given, blended
  // materials use it too; with neither, both kinds use the default material's shader.
  Shader* opaqueShader = shaders && shaders->first ? shaders->first : assets->GetDefaultMaterial()->shader;
  Shader* blendShader = shaders && shaders->second ? shaders->second : opaqueShader;
  for (size_t i = 0; i < data.materials.size(); ++i) {
    const GltfMaterialData& m = data.materials[i];
    Material* material = assets->CreateMaterial(m.name, m.blend ? blendShader : opaqueShader);
    // The placeholder material is shared: leave it as it is.
    if (material != assets->GetDefaultMaterial()) material->blendMode = m.blend ? BLEND_ALPHA : BLEND_OPAQUE;
    // Pushed before the early exit below, so there is one entry for each glTF material and the
    // primitives' material indices stay right.
    materials.push_back(material);
    if (m.baseColorTexture < 0) {
      spdlog::warn("GLTF: Material {}, i:{} has no texture", m.name, i);
      continue;
    }
    // The texture index comes straight from the file and is checked here for the first time. A
    // missing texture leaves the material without one.
    if (size_t(m.baseColorTexture) < textures.size() && textures[m.baseColorTexture] &&
        material != assets->GetDefaultMaterial())
      material->AddTexture("_Texture", textures[m.baseColorTexture]);
    spdlog::trace("GLTF: Found material: {}, i:{} that has texture {}", m.name, i, m.baseColorTexture);
  }

  // Each mesh is added once here, and nodes that use the same glTF mesh share its Mesh and
  // Material pointers.
  std::vector<std::vector<std::pair<Mesh*, Material*>>> meshPairs(data.meshes.size());
  for (size_t m = 0; m < data.meshes.size(); ++m) {
    const std::string& meshName = model.meshes[m].name;
    for (GltfPrimitiveData& primitive : data.meshes[m]) {
      Mesh* mesh = AddDecodedMesh(assets, primitive, meshName);
      Material* material = assets->GetDefaultMaterial();
      // With no material, or with an index past the list, the default material stays in place;
      // only the first case is logged.
      if (primitive.material < 0)
        spdlog::warn("GLTF: Primitive {} of mesh {} has no material. Rendering as magenta",
                     primitive.primitive, meshName);
      else if (size_t(primitive.material) < materials.size())
        material = materials[primitive.material];
      meshPairs[m].emplace_back(mesh, material);
    }
  }

  for (const GltfNodeData& node : data.nodes) {
    if (node.mesh >= 0) {
      // One object per primitive: a node whose mesh has three usable primitives becomes three
      // objects with the same name and transform, and one whose mesh has none becomes no object at
      // all. `objects` and `objectNames` grow together, so the same position in both refers to the
      // same object.
      for (const auto& [mesh, material] : meshPairs[node.mesh]) {
        GameObject* object = scene->CreateObject(node.name, mesh, material);
        object->transform = node.transform;
        objects.push_back(object);
        objectNames.push_back(node.name);
        spdlog::trace("GLTF: Created object {} with material {}", node.name, material->name);
      }
    } else {
      GameObject* object = scene->CreateEmptyObject(node.name);
      object->transform = node.transform;
      objects.push_back(object);
      objectNames.push_back(node.name);
      spdlog::trace("GLTF: Created EMPTY object {}", node.name);
    }
  }
  spdlog::info("GLTF: Finished loading and adding {} objects to scene", data.nodes.size());
  return 0;
}
