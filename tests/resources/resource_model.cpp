/*
 * Reads a binary glTF file into plain structs that the tests can walk without touching tinygltf,
 * and supplies their string, config and counting helpers. LoadModel parses the file, goes through
 * the nodes of the default scene, and has AccessorData check and locate each block of bytes before
 * copying it. Trouble is not thrown but collected as text in problems, and loading goes on where
 * it can. The loaded flag says only that tinygltf could parse the file, so a caller has to look at
 * both.
 */
#include "resource_model.h"

#include <cstdlib>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <tiny_gltf.h>

namespace resourcetest {

bool StartsWith(const std::string& s, const std::string& prefix) {
  // Searching backwards from position 0 can match only at the very start, so the rest of the
  // string is not scanned.
  return s.rfind(prefix, 0) == 0;
}
bool EndsWith(const std::string& s, const std::string& suffix) {
  // The size test has to come first: the sizes are unsigned, and subtracting a longer suffix would
  // wrap around.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

std::string ConfigValue(const ConfigData& data, const std::string& section, const std::string& key) {
  const ConfigSection* s = data.Find(section);
  if (!s) return {};
  const std::string* v = s->Find(key);
  return v ? *v : std::string();
}

// "1.5, 2, 3" gives three values. Reading stops quietly at the first thing that is not a number,
// so "1, 2, abc" gives two, and callers check the size they expect.
std::vector<float> ConfigFloats(const ConfigData& data, const std::string& section, const std::string& key) {
  std::vector<float> out;
  std::string text = ConfigValue(data, section, key);
  const char* p = text.c_str();
  while (*p) {
    char* end = nullptr;
    float v = std::strtof(p, &end);
    // strtof leaves end at p when it finds no number; without this exit the loop would never
    // advance.
    if (end == p) break;
    out.push_back(v);
    p = end;
    while (*p == ',' || *p == ' ')
      ++p;
  }
  return out;
}

glm::mat4 Node::Matrix() const {
  // Read from right to left: a point is scaled, then rotated, then moved. Another order would turn
  // or scale the translation as well.
  return glm::translate(glm::mat4(1.0f), translation) * glm::mat4_cast(rotation) *
         glm::scale(glm::mat4(1.0f), scale);
}

namespace {

// Tightly packed accessor data, or null with a problem noted.
const unsigned char* AccessorData(const tinygltf::Model& m, int index, int componentType, int type,
                                  size_t elementSize, std::vector<std::string>& problems,
                                  const std::string& what) {
  if (index < 0 || static_cast<size_t>(index) >= m.accessors.size()) {
    problems.push_back(what + ": accessor index out of range");
    return nullptr;
  }
  const tinygltf::Accessor& a = m.accessors[index];
  if (a.componentType != componentType || a.type != type) {
    problems.push_back(what + ": unexpected component type or type");
    return nullptr;
  }
  if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= m.bufferViews.size()) {
    problems.push_back(what + ": buffer view out of range");
    return nullptr;
  }
  const tinygltf::BufferView& v = m.bufferViews[a.bufferView];
  // A stride of 0 means tightly packed in glTF. A different stride is recorded as a problem
  // without ending the read.
  if (v.byteStride != 0 && v.byteStride != elementSize)
    problems.push_back(what + ": interleaved (byte stride)");
  if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= m.buffers.size()) {
    problems.push_back(what + ": buffer out of range");
    return nullptr;
  }
  const auto& data = m.buffers[v.buffer].data;
  size_t start = v.byteOffset + a.byteOffset, bytes = a.count * elementSize;
  // The data must fit both the whole buffer and its own view. Ten positions of 12 bytes in a view
  // at offset 100 need a buffer of at least 220 bytes and a view of at least 120.
  if (start + bytes > data.size() || a.byteOffset + bytes > v.byteLength) {
    problems.push_back(what + ": data shorter than the accessor");
    return nullptr;
  }
  // Points into the tinygltf model's own buffer, so it is valid only while that model lives; the
  // loader copies from it at once.
  return data.data() + start;
}

} // namespace

Model LoadModel(const std::string& path) {
  Model out;
  tinygltf::Model m;
  tinygltf::TinyGLTF loader;
  std::string err, warn;
  if (!loader.LoadBinaryFromFile(&m, &err, &warn, path)) {
    out.problems.push_back("tinygltf: " + err);
    return out;
  }
  out.loaded = true;
  if (!warn.empty()) out.problems.push_back("tinygltf warning: " + warn);
  // These totals cover the whole file and are taken before the scene is examined, so they are
  // filled in even when there is no default scene.
  out.textures = m.textures.size();
  out.materials = m.materials.size();
  out.images = m.images.size();
  for (const auto& mesh : m.meshes)
    out.meshPrimitives += mesh.primitives.size();
  if (m.defaultScene < 0 || static_cast<size_t>(m.defaultScene) >= m.scenes.size()) {
    out.problems.push_back("no default scene");
    return out;
  }
  for (int ni : m.scenes[m.defaultScene].nodes) {
    if (ni < 0 || static_cast<size_t>(ni) >= m.nodes.size()) {
      out.problems.push_back("scene lists a missing node");
      continue;
    }
    const tinygltf::Node& n = m.nodes[ni];
    Node node;
    node.name = n.name;
    if (!n.matrix.empty()) out.problems.push_back(n.name + ": uses a matrix (the engine reads only TRS)");
    if (!n.children.empty())
      out.problems.push_back(n.name + ": has children (the engine reads only top-level nodes)");
    // tinygltf leaves the list empty when the file omits the property; the node then keeps its
    // default.
    if (n.translation.size() == 3)
      node.translation = glm::vec3(n.translation[0], n.translation[1], n.translation[2]);
    // glTF stores x, y, z, w, while this constructor takes w first. A quarter turn about Y, stored
    // as 0, 0.707, 0, 0.707, becomes quat(0.707, 0, 0.707, 0).
    if (n.rotation.size() == 4)
      node.rotation = glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2]));
    if (n.scale.size() == 3) node.scale = glm::vec3(n.scale[0], n.scale[1], n.scale[2]);
    if (n.mesh >= 0) {
      if (static_cast<size_t>(n.mesh) >= m.meshes.size()) {
        out.problems.push_back(n.name + ": mesh index out of range");
      } else {
        node.hasMesh = true;
        for (const tinygltf::Primitive& p : m.meshes[n.mesh].primitives) {
          Primitive prim;
          std::string what = n.name + " primitive";
          if (p.material >= 0 && static_cast<size_t>(p.material) < m.materials.size()) {
            const tinygltf::Material& mat = m.materials[p.material];
            prim.material = mat.name;
            prim.materialBlend = mat.alphaMode == "BLEND";
            int t = mat.pbrMetallicRoughness.baseColorTexture.index;
            // Follows the chain from texture to image to decoded pixels, and is true only if no
            // link is missing.
            prim.hasBaseColorTexture = t >= 0 && static_cast<size_t>(t) < m.textures.size() &&
                                       m.textures[t].source >= 0 &&
                                       static_cast<size_t>(m.textures[t].source) < m.images.size() &&
                                       !m.images[m.textures[t].source].image.empty();
          } else {
            out.problems.push_back(what + ": no material");
          }
          size_t count = 0;
          bool first = true;
          for (const auto& [name, index] : p.attributes) {
            if (index < 0 || static_cast<size_t>(index) >= m.accessors.size()) {
              out.problems.push_back(what + ": attribute " + name + " accessor out of range");
              continue;
            }
            // The first attribute sets the vertex count and the others are measured against it, as
            // each vertex needs one entry in every attribute.
            size_t c = m.accessors[index].count;
            if (first)
              count = c;
            else if (c != count)
              out.problems.push_back(what + ": attribute " + name + " count differs");
            first = false;
          }
          auto pos = p.attributes.find("POSITION");
          if (pos == p.attributes.end()) {
            out.problems.push_back(what + ": no POSITION");
          } else if (const unsigned char* d =
                         AccessorData(m, pos->second, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 12,
                                      out.problems, what + " POSITION")) {
            prim.positions.resize(m.accessors[pos->second].count);
            std::memcpy(prim.positions.data(), d, prim.positions.size() * 12);
          }
          for (const auto& [name, index] : p.attributes) {
            // Called only for the problems it may note; texture coordinates are not kept.
            if (StartsWith(name, "TEXCOORD_"))
              AccessorData(m, index, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, 8, out.problems,
                           what + " " + name);
            if (StartsWith(name, "COLOR") || name == "_SPLAT") {
              const unsigned char* d = AccessorData(m, index, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                    TINYGLTF_TYPE_VEC4, 16, out.problems, what + " " + name);
              // Colours pass the same format check, but only the splat weights are stored, at 16
              // bytes for each group of four floats.
              if (d && name == "_SPLAT") {
                prim.splat.resize(m.accessors[index].count);
                std::memcpy(prim.splat.data(), d, prim.splat.size() * 16);
              }
            }
          }
          if (p.indices < 0) {
            out.problems.push_back(what + ": no indices");
          } else if (const unsigned char* d =
                         AccessorData(m, p.indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                      TINYGLTF_TYPE_SCALAR, 4, out.problems, what + " indices")) {
            prim.indices.resize(m.accessors[p.indices].count);
            std::memcpy(prim.indices.data(), d, prim.indices.size() * 4);
          }
          // Added even if some of its data could not be read, so the counts still agree with the
          // file and the gaps appear as empty lists.
          node.primitives.push_back(std::move(prim));
        }
      }
    }
    out.nodes.push_back(std::move(node));
  }
  return out;
}

// A node without a mesh still takes one object, and a mesh takes one for each primitive. Two nodes
// sharing a mesh of three primitives count six, whereas meshPrimitives counts three.
size_t ObjectCount(const Model& model) {
  size_t n = 0;
  for (const Node& node : model.nodes)
    n += node.hasMesh ? node.primitives.size() : 1;
  return n;
}

size_t TriangleCount(const Model& model) {
  size_t n = 0;
  for (const Node& node : model.nodes)
    for (const Primitive& p : node.primitives)
      n += p.indices.size() / 3;
  return n;
}

} // namespace resourcetest
