#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "gltf_reader.h"
#include "log_capture.h"
#include "test_support.h"

using nlohmann::json;

namespace {

std::string Base64(const std::vector<unsigned char>& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = bytes[i] << 16;
    if (i + 1 < bytes.size()) n |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? table[n & 63] : '=';
  }
  return out;
}

uint32_t Crc32(const unsigned char* p, size_t n, uint32_t crc = 0xffffffffu) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc;
}

void PutBe32(std::vector<unsigned char>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8)
    out.push_back(static_cast<unsigned char>(v >> s));
}

// A 1x1 RGBA PNG of the given bit depth, compressed with one stored deflate block.
std::vector<unsigned char> TinyPng(int bitDepth) {
  const int bytesPerPixel = 4 * bitDepth / 8;
  std::vector<unsigned char> raw(1 + bytesPerPixel, 0x80);
  raw[0] = 0; // filter: none
  std::vector<unsigned char> z = {0x78, 0x01, 0x01};
  const uint16_t len = static_cast<uint16_t>(raw.size());
  z.insert(z.end(), {static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8),
                     static_cast<unsigned char>(~len), static_cast<unsigned char>(~len >> 8)});
  z.insert(z.end(), raw.begin(), raw.end());
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, (b << 16) | a);

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto chunk = [&](const char* type, const std::vector<unsigned char>& data) {
    PutBe32(png, static_cast<uint32_t>(data.size()));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBe32(png, Crc32(body.data(), body.size()) ^ 0xffffffffu);
  };
  std::vector<unsigned char> ihdr;
  PutBe32(ihdr, 1);
  PutBe32(ihdr, 1);
  ihdr.insert(ihdr.end(), {static_cast<unsigned char>(bitDepth), 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  return png;
}

// Packs little-endian values into one buffer and records the views and accessors.
struct BufferBuilder {
  std::vector<unsigned char> bytes;
  json views = json::array();
  json accessors = json::array();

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

// A triangle with positions, UVs, ushort colours, float splat weights and
// ushort indices; a second primitive with uint indices; a blended material;
// a node with the two-primitive mesh and an empty node.
json Fixture(const std::vector<uint16_t>& firstIndices = {0, 1, 2}) {
  BufferBuilder b;
  const int pos = b.Add<float>({0, 0, 0, 1, 0, 0, 0, 0, 1}, 5126, "VEC3", 3);
  const int uv = b.Add<float>({0.25f, 0.25f, 1, 0, 0, 1}, 5126, "VEC2", 3);
  const int color =
      b.Add<uint16_t>({65535, 0, 32768, 65535, 0, 65535, 0, 0, 0, 0, 65535, 0}, 5123, "VEC4", 3);
  const int splat = b.Add<float>({0.5f, 0.25f, 0.125f, 1, 0, 1, 0, 0, 0, 0, 1, 0}, 5126, "VEC4", 3);
  const int idx16 = b.Add<uint16_t>(firstIndices, 5123, "SCALAR", firstIndices.size());
  const int idx32 = b.Add<uint32_t>({2, 1, 0}, 5125, "SCALAR", 3);
  json attributes = {{"POSITION", pos}, {"TEXCOORD_0", uv}, {"COLOR_0", color}, {"_SPLAT", splat}};
  json g;
  g["asset"] = {{"version", "2.0"}};
  g["scene"] = 0;
  g["scenes"] = json::array({{{"nodes", {0, 1}}}});
  g["nodes"] = json::array(
      {{{"name", "road"}, {"mesh", 0}, {"translation", {1, 2, 3}}},
       {{"name", "start"}, {"translation", {4, 5, 6}}, {"rotation", {0, 0.7071068, 0, 0.7071068}}},
       {{"name", "child_never_read"}, {"mesh", 0}}});
  g["nodes"][0]["children"] = {2};
  g["meshes"] =
      json::array({{{"name", "track"},
                    {"primitives",
                     {{{"attributes", attributes}, {"indices", idx16}, {"material", 0}},
                      {{"attributes", {{"POSITION", pos}}}, {"indices", idx32}, {"material", 1}}}}}});
  g["materials"] =
      json::array({{{"name", "asphalt"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}},
                   {{"name", "glass"}, {"alphaMode", "BLEND"}}});
  g["images"] =
      json::array({{{"name", "asphalt_img"}, {"uri", "data:image/png;base64," + Base64(TinyPng(8))}}});
  g["textures"] = json::array({{{"source", 0}}});
  g["buffers"] = json::array(
      {{{"byteLength", b.bytes.size()}, {"uri", "data:application/octet-stream;base64," + Base64(b.bytes)}}});
  g["bufferViews"] = b.views;
  g["accessors"] = b.accessors;
  return g;
}

struct Decoded {
  bool parsed = false, decoded = false;
  tinygltf::Model model; // owns the pixels the data points into
  GltfModelData data;
};

std::unique_ptr<Decoded> DecodeText(const std::string& text, const std::string& name = "model.gltf") {
  static const auto dir = testsupport::MakeTempDir("gltf-test");
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary) << text;
  auto out = std::make_unique<Decoded>();
  out->parsed = LoadGltfFile(out->model, path.string());
  if (out->parsed) out->decoded = DecodeGltfModel(out->model, path.string(), out->data);
  return out;
}

std::unique_ptr<Decoded> Decode(const json& g) {
  return DecodeText(g.dump());
}

size_t PrimitiveCount(const Decoded& d) {
  size_t n = 0;
  for (const auto& m : d.data.meshes)
    n += m.size();
  return n;
}

} // namespace

TEST(GltfDecode, FixtureBecomesVerticesIndicesMaterialsAndNodes) {
  auto d = Decode(Fixture());
  ASSERT_TRUE(d->parsed);
  ASSERT_TRUE(d->decoded);
  ASSERT_EQ(d->data.meshes.size(), 1u);
  ASSERT_EQ(d->data.meshes[0].size(), 2u) << "two primitives, two meshes";
  const GltfPrimitiveData& first = d->data.meshes[0][0];
  EXPECT_EQ(first.name, "track_0");
  EXPECT_EQ(d->data.meshes[0][1].name, "track_1");
  ASSERT_EQ(first.vertices.size(), 3u);
  EXPECT_EQ(first.vertices[1].position, glm::vec3(1, 0, 0));
  EXPECT_EQ(first.vertices[0].uv0, glm::vec2(0.25f, 0.75f)) << "V is flipped";
  EXPECT_EQ(first.vertices[1].uv0, glm::vec2(1.0f, 1.0f));
  EXPECT_NEAR(first.vertices[0].color.r, 1.0f, 1e-6f);
  EXPECT_NEAR(first.vertices[0].color.b, 32768.0f / 65535.0f, 1e-6f) << "unsigned shorts normalised";
  EXPECT_EQ(first.vertices[0].splat, glm::vec3(0.5f, 0.25f, 0.125f));
  EXPECT_EQ(first.indices, (std::vector<uint32_t>{0, 1, 2})) << "u16 indices widened";
  EXPECT_EQ(d->data.meshes[0][1].indices, (std::vector<uint32_t>{2, 1, 0}));
  EXPECT_EQ(d->data.meshes[0][1].vertices[2].color, glm::vec3(0.0f)) << "absent attributes stay zero";
  EXPECT_EQ(first.material, 0);

  ASSERT_EQ(d->data.materials.size(), 2u);
  EXPECT_FALSE(d->data.materials[0].blend);
  EXPECT_EQ(d->data.materials[0].baseColorTexture, 0);
  EXPECT_TRUE(d->data.materials[1].blend) << "BLEND picks the blend shader";
  ASSERT_EQ(d->data.textures.size(), 1u);
  EXPECT_TRUE(d->data.textures[0].valid);
  EXPECT_EQ(d->data.textures[0].width, 1);

  ASSERT_EQ(d->data.nodes.size(), 2u) << "top-level nodes only";
  EXPECT_EQ(d->data.nodes[0].name, "road");
  EXPECT_EQ(d->data.nodes[0].mesh, 0);
  EXPECT_EQ(d->data.nodes[0].transform.position, glm::vec3(1, 2, 3));
  EXPECT_EQ(d->data.nodes[0].transform.matrix[3], glm::vec4(1, 2, 3, 1));
  EXPECT_EQ(d->data.nodes[1].name, "start");
  EXPECT_EQ(d->data.nodes[1].mesh, -1) << "an empty marker node";
  EXPECT_NEAR(d->data.nodes[1].transform.rotation.w, 0.7071068f, 1e-6f);
  EXPECT_EQ(d->data.nodes[1].transform.scale, glm::vec3(1.0f));
}

TEST(GltfDecode, VertexCountComesFromTheFirstAttributeInNameOrder) {
  json g = Fixture();
  // COLOR_0 sorts first; with four colours and three positions the counts disagree.
  g["accessors"][2]["count"] = 4;
  g["bufferViews"][2]["byteLength"] = 32;
  testsupport::LogCapture log;
  auto d = Decode(g);
  ASSERT_TRUE(d->decoded);
  EXPECT_EQ(d->data.meshes[0].size(), 1u) << "the primitive whose counts differ is skipped";
  EXPECT_EQ(d->data.meshes[0][0].name, "track_1");
  EXPECT_TRUE(log.Contains("POSITION has 3 elements, not 4"));
}

TEST(GltfDecode, ExtensionDecidesTheReader) {
  testsupport::LogCapture log;
  auto upper = DecodeText(Fixture().dump(), "MODEL.GLTF");
  EXPECT_FALSE(upper->parsed);
  EXPECT_TRUE(log.Contains("GLTF: Incorrect extension for file: "));
  auto binaryNamed = DecodeText(Fixture().dump(), "model.glb");
  EXPECT_FALSE(binaryNamed->parsed) << "text is not a binary container";
  EXPECT_TRUE(log.Contains("GLTF: Failed to parse gltf"));

  GLTFReader reader;
  EXPECT_TRUE(reader.SupportsExtension("gltf"));
  EXPECT_TRUE(reader.SupportsExtension("glb"));
  EXPECT_FALSE(reader.SupportsExtension("GLB"));
}

TEST(GltfDecode, TextFromTheFileIsLoggedAsAnArgument) {
  json g = Fixture();
  g["scene"] = 7;
  g["nodes"][0]["name"] = "{} {:d}";
  testsupport::LogCapture log;
  auto d = Decode(g);
  EXPECT_FALSE(d->decoded);
  EXPECT_TRUE(log.Contains("default scene 7 that does not exist"));
}

// Each hostile file must be refused, or lose only its bad part, without a crash.
TEST(GltfDecode, HostileFilesAreRefusedWithoutCrashing) {
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
    size_t primitives; // usable primitives left (ignored when the model is refused)
    size_t nodes;
    bool refused; // parse or decode fails as a whole
  };
  const Case cases[] = {
      {"default scene past the list", [](json& g) { g["scene"] = 3; }, 0, 0, true},
      {"scene node past the list",
       [](json& g) {
         g["scenes"][0]["nodes"] = {0, 9};
       },
       2, 1, false},
      {"node mesh past the list", [](json& g) { g["nodes"][0]["mesh"] = 5; }, 2, 1, false},
      {"attribute accessor past the list",
       [](json& g) { g["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 40; }, 1, 2, false},
      {"index accessor past the list", [](json& g) { g["meshes"][0]["primitives"][1]["indices"] = 40; }, 0, 0,
       true},
      {"no index accessor", [](json& g) { g["meshes"][0]["primitives"][1].erase("indices"); }, 1, 2, false},
      {"accessor count past its view", [](json& g) { g["accessors"][0]["count"] = 1000000; }, 0, 2, false},
      {"accessor offset past its view", [](json& g) { g["accessors"][4]["byteOffset"] = 4096; }, 1, 2, false},
      {"huge accessor offset", [](json& g) { g["accessors"][5]["byteOffset"] = 1ull << 62; }, 1, 2, false},
      {"view past its buffer", [](json& g) { g["bufferViews"][1]["byteLength"] = 100000; }, 1, 2, false},
      {"view offset past its buffer", [](json& g) { g["bufferViews"][0]["byteOffset"] = 1u << 30; }, 0, 2,
       false},
      {"view buffer past the list", [](json& g) { g["bufferViews"][0]["buffer"] = 4; }, 0, 2, false},
      {"interleaved view", [](json& g) { g["bufferViews"][0]["byteStride"] = 24; }, 0, 2, false},
      {"index at the vertex count",
       [](json& g) {
         g = Fixture({0, 1, 3});
       },
       1, 2, false},
      {"index far past the vertices",
       [](json& g) {
         g = Fixture({0, 65535, 1});
       },
       1, 2, false},
      {"position of bytes", [](json& g) { g["accessors"][0]["componentType"] = 5121; }, 0, 2, false},
      {"colour of bytes", [](json& g) { g["accessors"][2]["componentType"] = 5121; }, 2, 2, false},
      {"unknown accessor type", [](json& g) { g["accessors"][2]["type"] = "MAT9"; }, 0, 0, true},
      {"texture source past the list", [](json& g) { g["textures"][0]["source"] = 3; }, 2, 2, false},
      {"sixteen-bit image",
       [](json& g) { g["images"][0]["uri"] = "data:image/png;base64," + Base64(TinyPng(16)); }, 2, 2, false},
      {"broken buffer uri",
       [](json& g) { g["buffers"][0]["uri"] = "data:application/octet-stream;base64,@@"; }, 0, 0, true},
      {"buffer file outside", [](json& g) { g["buffers"][0]["uri"] = "../../../../etc/passwd"; }, 0, 0, true},
      {"no asset version", [](json& g) { g.erase("asset"); }, 0, 0, true},
  };
  for (const Case& c : cases) {
    json g = Fixture();
    c.spoil(g);
    auto d = Decode(g);
    const bool refused = !d->parsed || !d->decoded;
    EXPECT_EQ(refused, c.refused) << c.what;
    if (refused) continue;
    EXPECT_EQ(PrimitiveCount(*d), c.primitives) << c.what;
    EXPECT_EQ(d->data.nodes.size(), c.nodes) << c.what;
    for (const auto& mesh : d->data.meshes)
      for (const auto& p : mesh)
        for (uint32_t i : p.indices)
          EXPECT_LT(i, p.vertices.size()) << c.what;
  }
}

TEST(GltfDecode, BadImagesLeaveNullTextures) {
  const struct {
    const char* what;
    std::function<void(json&)> spoil;
  } cases[] = {
      {"texture source past the list", [](json& g) { g["textures"][0]["source"] = 3; }},
      {"negative texture source", [](json& g) { g["textures"][0]["source"] = -1; }},
      {"sixteen-bit image",
       [](json& g) { g["images"][0]["uri"] = "data:image/png;base64," + Base64(TinyPng(16)); }},
  };
  for (const auto& c : cases) {
    json g = Fixture();
    c.spoil(g);
    auto d = Decode(g);
    ASSERT_TRUE(d->decoded) << c.what;
    ASSERT_EQ(d->data.textures.size(), 1u) << c.what;
    EXPECT_FALSE(d->data.textures[0].valid) << c.what;
  }
}

TEST(GltfDecode, UnsupportedIndexTypeKeepsAMeshWithoutTriangles) {
  json g = Fixture();
  g["accessors"][4]["componentType"] = 5121; // unsigned byte
  testsupport::LogCapture log;
  auto d = Decode(g);
  ASSERT_TRUE(d->decoded);
  ASSERT_EQ(d->data.meshes[0].size(), 2u);
  EXPECT_TRUE(d->data.meshes[0][0].indices.empty());
  EXPECT_TRUE(log.Contains("GLTF: unsupported index type. componentType == 5121"));
}

TEST(GltfDecode, GarbageFilesAreRefused) {
  const char* texts[] = {"", "{", "glTF\x02\0\0\0garbage", "{\"asset\":{\"version\":\"2.0\"},\"scene\":0}"};
  for (const char* t : texts) {
    auto d = DecodeText(t);
    EXPECT_TRUE(!d->parsed || !d->decoded || d->data.nodes.empty()) << t;
  }
  auto glb = DecodeText(std::string("glTF\x02\0\0\0\xff\xff\xff\x7f", 12), "model.glb");
  EXPECT_FALSE(glb->parsed);
}
