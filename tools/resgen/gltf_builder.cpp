/*
 * Assembles a glTF model in memory and turns it into a binary .glb. Callers work from the bottom
 * up, because each Add call returns the index that the next one takes: image, texture, material,
 * mesh, node. All image, vertex and index bytes land in one shared buffer through AddView, and
 * AddAccessor describes how the geometry in it is read. Serialize writes out whatever has been
 * added so far and leaves the builder unchanged.
 */
#include "gltf_builder.h"

#include <cfloat>
#include <cstring>
#include <sstream>
#include <tiny_gltf.h>

namespace resgen {

// Defined here so that users of the header do not need tiny_gltf.h.
struct GltfBuilder::Impl {
  tinygltf::Model model;
};

// Creates the single buffer, scene and sampler that the other methods address by the fixed index
// 0, so they must exist before anything is added.
GltfBuilder::GltfBuilder() : impl_(new Impl) {
  tinygltf::Model& m = impl_->model;
  m.asset.version = "2.0";
  m.asset.generator = "kestravel resgen";
  m.buffers.emplace_back();
  m.scenes.emplace_back();
  m.scenes[0].name = "Scene";
  m.defaultScene = 0;
  tinygltf::Sampler sampler;
  sampler.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
  sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
  sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
  sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
  m.samplers.push_back(sampler);
}

GltfBuilder::~GltfBuilder() {
  // The builder is the sole owner of impl_; the deleted copy operations keep two builders from
  // freeing the same one.
  delete impl_;
}

size_t GltfBuilder::NodeCount() const {
  return impl_->model.nodes.size();
}
size_t GltfBuilder::MeshCount() const {
  return impl_->model.meshes.size();
}
size_t GltfBuilder::TextureCount() const {
  return impl_->model.textures.size();
}
size_t GltfBuilder::MaterialCount() const {
  return impl_->model.materials.size();
}

int GltfBuilder::AddView(const void* data, size_t size, int target) {
  tinygltf::Model& m = impl_->model;
  std::vector<unsigned char>& buffer = m.buffers[0].data;
  // Starts every view on a 4-byte boundary, which float and 32-bit index data require. An embedded
  // PNG can have any length: after 10 bytes, two zeros are added and the next view starts at 12.
  // The padding is not counted in any byteLength.
  while (buffer.size() % 4 != 0)
    buffer.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = buffer.size();
  view.byteLength = size;
  view.target = target;
  const auto* bytes = static_cast<const unsigned char*>(data);
  buffer.insert(buffer.end(), bytes, bytes + size);
  m.bufferViews.push_back(view);
  return static_cast<int>(m.bufferViews.size() - 1);
}

// Expects a view of its own holding tightly packed elements, hence the zero offset. The count is
// in elements, not components: 3 positions are 9 floats but count 3.
int GltfBuilder::AddAccessor(int view, int componentType, int type, size_t count,
                             const std::vector<double>& min, const std::vector<double>& max) {
  tinygltf::Accessor a;
  a.bufferView = view;
  a.byteOffset = 0;
  a.componentType = componentType;
  a.type = type;
  a.count = count;
  a.minValues = min;
  a.maxValues = max;
  impl_->model.accessors.push_back(a);
  return static_cast<int>(impl_->model.accessors.size() - 1);
}

int GltfBuilder::AddImage(const std::string& name, const std::vector<uint8_t>& png) {
  tinygltf::Image image;
  image.name = name;
  image.mimeType = "image/png";
  // The PNG is stored as it is, without decoding. Target 0 marks the view as neither vertex nor
  // index data.
  image.bufferView = AddView(png.data(), png.size(), 0);
  impl_->model.images.push_back(image);
  return static_cast<int>(impl_->model.images.size() - 1);
}

int GltfBuilder::AddTexture(int image) {
  tinygltf::Texture t;
  t.source = image;
  t.sampler = 0;
  impl_->model.textures.push_back(t);
  return static_cast<int>(impl_->model.textures.size() - 1);
}

int GltfBuilder::AddMaterial(const std::string& name, int texture, bool blend) {
  tinygltf::Material mat;
  mat.name = name;
  mat.pbrMetallicRoughness.baseColorTexture.index = texture;
  // glTF treats a missing metallic factor as 1, so the non-metal value has to be set explicitly.
  mat.pbrMetallicRoughness.metallicFactor = 0.0;
  mat.pbrMetallicRoughness.roughnessFactor = 1.0;
  // OPAQUE makes viewers ignore the alpha of the texture and vertex colours; only BLEND lets it
  // show.
  mat.alphaMode = blend ? "BLEND" : "OPAQUE";
  // Only front faces are meant to be drawn, so triangles must be wound counter-clockwise as seen
  // from outside.
  mat.doubleSided = false;
  impl_->model.materials.push_back(mat);
  return static_cast<int>(impl_->model.materials.size() - 1);
}

int GltfBuilder::AddMesh(const std::string& name, const MeshData& mesh, int material) {
  const size_t n = mesh.vertices.size();
  std::vector<float> pos, uv0, col, splat;
  pos.reserve(n * 3);
  uv0.reserve(n * 2);
  col.reserve(n * 4);
  // The bounds start inverted so that the first vertex replaces both. The mesh therefore needs at
  // least one vertex for them to mean anything.
  std::vector<double> pmin(3, DBL_MAX), pmax(3, -DBL_MAX);
  for (const Vertex& v : mesh.vertices) {
    for (int i = 0; i < 3; ++i) {
      pos.push_back(v.position[i]);
      // glTF requires minimum and maximum on the POSITION accessor. Widening float to double is
      // exact, so the bounds match the stored coordinates; the other attributes omit them.
      pmin[i] = std::min(pmin[i], static_cast<double>(v.position[i]));
      pmax[i] = std::max(pmax[i], static_cast<double>(v.position[i]));
    }
    uv0.insert(uv0.end(), {v.uv0.x, v.uv0.y});
    col.insert(col.end(), {v.color.r, v.color.g, v.color.b, v.color.a});
    splat.insert(splat.end(), {v.splat.r, v.splat.g, v.splat.b, v.splat.a});
  }
  tinygltf::Primitive prim;
  prim.mode = TINYGLTF_MODE_TRIANGLES;
  prim.material = material;
  // Sizes are in bytes at 4 per float, so 3 vertices give 9 floats and a 36-byte view. The view is
  // added first because the accessor needs its index.
  prim.attributes["POSITION"] = AddAccessor(AddView(pos.data(), pos.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                                            TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n, pmin, pmax);
  prim.attributes["TEXCOORD_0"] =
      AddAccessor(AddView(uv0.data(), uv0.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                  TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, n);
  prim.attributes["COLOR_0"] = AddAccessor(AddView(col.data(), col.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                                           TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, n);
  // Splat values are gathered for every mesh but written only on request, so other meshes carry no
  // extra 16 bytes per vertex.
  if (mesh.hasSplat)
    prim.attributes["_SPLAT"] =
        AddAccessor(AddView(splat.data(), splat.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, n);
  prim.indices =
      AddAccessor(AddView(mesh.indices.data(), mesh.indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, mesh.indices.size());
  tinygltf::Mesh m;
  m.name = name;
  m.primitives.push_back(prim);
  impl_->model.meshes.push_back(m);
  // Kept in step with model.meshes, so that AddNode can look up the count by mesh index.
  meshTriangles_.push_back(mesh.TriangleCount());
  return static_cast<int>(impl_->model.meshes.size() - 1);
}

int GltfBuilder::AddNode(const std::string& name, int mesh, const NodeTransform& t) {
  tinygltf::Node node;
  node.name = name;
  node.mesh = mesh;
  node.translation = {t.translation.x, t.translation.y, t.translation.z};
  // glTF demands unit quaternions and stores them as x, y, z, w, while the glm constructor takes w
  // first.
  glm::quat q = glm::normalize(t.rotation);
  node.rotation = {q.x, q.y, q.z, q.w};
  node.scale = {t.scale.x, t.scale.y, t.scale.z};
  // Counts per placement: a 12-triangle mesh used by three nodes adds 36. A node with a negative
  // mesh index adds nothing, and a mesh must be added before its nodes to be counted.
  if (mesh >= 0 && static_cast<size_t>(mesh) < meshTriangles_.size()) triangles_ += meshTriangles_[mesh];
  impl_->model.nodes.push_back(node);
  int index = static_cast<int>(impl_->model.nodes.size() - 1);
  // Listing the node in the scene makes it a root; a node that no scene reaches would not be
  // drawn.
  impl_->model.scenes[0].nodes.push_back(index);
  return index;
}

std::vector<uint8_t> GltfBuilder::Serialize() const {
  tinygltf::TinyGLTF writer;
  std::ostringstream out;
  // The two flags turn pretty-printing off and binary output on. The string serves only as a byte
  // container, so embedded zeros survive the copy.
  writer.WriteGltfSceneToStream(&impl_->model, out, false, true);
  std::string s = out.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace resgen
