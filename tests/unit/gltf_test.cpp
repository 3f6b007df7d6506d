/*
 * Puts glTF models through loading and decoding and checks both what comes out and what is
 * refused. Most tests take a valid JSON fixture, spoil one part of it, write it to a temporary
 * file and pass it to LoadGltfFile and, if that succeeds, to DecodeGltfModel. A file can thus fail
 * as a whole in either stage or lose only the broken primitive, node or texture. Other tests cover
 * external files, links, pipes, nesting depth and memory. Cases that could hang or exhaust memory
 * run in a child process whose exit code carries the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "asset_manager.h"
#include "gltf_fixture.h"
#include "gltf_reader.h"
#include "log_capture.h"
#include "subprocess.h"
#include "test_support.h"

using nlohmann::json;
using testsupport::Base64;
using testsupport::Fixture;
using testsupport::TinyPng;

namespace {

// Result of both stages. The flags separate a file that could not be read from one that was read
// and then rejected; decoded stays false when parsing fails. It is handed around by unique_ptr, so
// the model stays in place while data points into it.
struct Decoded {
  bool parsed = false, decoded = false;
  tinygltf::Model model; // owns the pixels the data points into
  GltfModelData data;
};

std::unique_ptr<Decoded> DecodeText(const std::string& text, const std::string& name = "model.gltf") {
  // One folder serves all calls in the process, so a second call with the same name overwrites the
  // first file.
  static const auto dir = testsupport::MakeTempDir("gltf-test");
  // The stream below is a temporary that closes at the end of its statement, so the whole text is
  // on disk before the loader opens it.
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
  // Flipping is 1 - v, so the 0.75 here comes from a stored 0.25.
  EXPECT_EQ(first.vertices[0].uv0, glm::vec2(0.25f, 0.75f)) << "V is flipped";
  EXPECT_EQ(first.vertices[1].uv0, glm::vec2(1.0f, 1.0f));
  EXPECT_NEAR(first.vertices[0].color.r, 1.0f, 1e-6f);
  // 32768 / 65535 is about 0.500008, far enough from 0.5 for the tolerance of 1e-6 to notice a
  // division by 65536.
  EXPECT_NEAR(first.vertices[0].color.b, 32768.0f / 65535.0f, 1e-6f) << "unsigned shorts normalised";
  EXPECT_EQ(first.vertices[0].splat, glm::vec3(0.5f, 0.25f, 0.125f));
  EXPECT_EQ(first.indices, (std::vector<uint32_t>{0, 1, 2})) << "u16 indices widened";
  EXPECT_EQ(d->data.meshes[0][1].indices, (std::vector<uint32_t>{2, 1, 0}));
  // This primitive has no colour attribute, unlike the first, so nothing may leak over from its
  // neighbour.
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
  // GLM matrices are stored by column, so element 3 is the translation column.
  EXPECT_EQ(d->data.nodes[0].transform.matrix[3], glm::vec4(1, 2, 3, 1));
  EXPECT_EQ(d->data.nodes[1].name, "start");
  EXPECT_EQ(d->data.nodes[1].mesh, -1) << "an empty marker node";
  // 0.7071068 is the cosine of 45 degrees, the w of a quarter turn, since a quaternion holds half
  // the angle.
  EXPECT_NEAR(d->data.nodes[1].transform.rotation.w, 0.7071068f, 1e-6f);
  EXPECT_EQ(d->data.nodes[1].transform.scale, glm::vec3(1.0f));
}

TEST(GltfDecode, VertexCountComesFromTheFirstAttributeInNameOrder) {
  json g = Fixture();
  // COLOR_0 sorts first; with four colours and three positions the counts disagree.
  g["accessors"][2]["count"] = 4;
  // Four colours of 8 bytes need 32, so the accessor still fits its view and the only thing wrong
  // is that the counts differ.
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
  // The extension is compared with its case, so the same text that loads as "model.gltf" is turned
  // away here. The ".glb" name below gets past that check and fails in the binary parser.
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
    // Changes a fresh copy of the fixture, so the cases cannot affect each other.
    std::function<void(json&)> spoil;
    size_t primitives; // usable primitives left (ignored when the model is refused)
    size_t nodes;
    bool refused; // parse or decode fails as a whole
  };
  // The untouched fixture gives 2 primitives and 2 nodes. Accessor 0 holds the positions of both
  // primitives, so breaking it leaves 0; accessors 4 and 5 are the separate index lists, so
  // breaking either leaves 1. A bad image or colour type costs no primitive at all. A bad default
  // scene, a missing index accessor behind a valid-looking number, or an unknown accessor type
  // rejects the whole file.
  const Case cases[] = {
      {"default scene past the list", [](json& g) { g["scene"] = 3; }, 0, 0, true},
      {"scene node past the list",
       [](json& g) {
         // Node 0 is kept and node 9 dropped. Meshes are decoded whether or not a node uses them,
         // so both primitives remain.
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
         // Three vertices allow indices 0 to 2, so 3 is the first value out of range. The indices
         // sit in the buffer's bytes, not in the JSON, so the fixture is built again instead of
         // edited.
         g = Fixture({0, 1, 3});
       },
       1, 2, false},
      {"index far past the vertices",
       [](json& g) {
         // 65535 is the largest value a 16-bit index can hold.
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
    // A refused model promises nothing about its contents, so the counts are compared only for
    // accepted ones.
    if (refused) continue;
    EXPECT_EQ(PrimitiveCount(*d), c.primitives) << c.what;
    EXPECT_EQ(d->data.nodes.size(), c.nodes) << c.what;
    // Whatever survives must be drawable: each index has to name a vertex of its own primitive.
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
    // The bad texture keeps its place in the list and is only marked invalid. Materials refer to
    // textures by position, so removing it would shift the ones after it.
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
  // Unlike an index accessor out of bounds, which drops the primitive, an unsupported type keeps
  // the vertices and leaves the index list empty.
  EXPECT_TRUE(d->data.meshes[0][0].indices.empty());
  EXPECT_TRUE(log.Contains("GLTF: unsupported index type. componentType == 5121"));
}

TEST(GltfDecode, GarbageFilesAreRefused) {
  // How far each file gets: not read as glTF, read but refused, or a valid
  // model that holds nothing.
  enum Outcome { Unreadable, Refused, Empty };
  const struct {
    const char* what;
    // A std::string, because some cases contain NUL bytes that would end a C string. Those give
    // their length: 4 + 4 + 7 = 15 for the text case and 4 + 4 + 4 = 12 for the header, whose file
    // ends right after the huge size it claims.
    std::string bytes;
    const char* name;
    Outcome outcome;
    const char* logged; // a line of the log, or nothing for a model that loads
  } cases[] = {
      {"an empty file", "", "model.gltf", Unreadable, "GLTF: Failed to read file: "},
      {"cut-off JSON", "{", "model.gltf", Unreadable, "GLTF: Failed to parse gltf"},
      {"binary bytes in a text model", std::string("glTF\x02\0\0\0garbage", 15), "model.gltf", Unreadable,
       "GLTF: Failed to parse gltf"},
      {"a container header claiming 2 GB", std::string("glTF\x02\0\0\0\xff\xff\xff\x7f", 12), "model.glb",
       Unreadable, "GLTF: Failed to parse gltf"},
      {"a default scene that does not exist", R"({"asset":{"version":"2.0"},"scene":0})", "model.gltf", Refused,
       "has a default scene 0 that does not exist"},
      {"a valid asset with no nodes", R"({"asset":{"version":"2.0"}})", "model.gltf", Empty, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::LogCapture log;
    auto d = DecodeText(c.bytes, c.name);
    // Unreadable fails here. Refused passes this check and fails the next, and Empty passes both.
    EXPECT_EQ(d->parsed, c.outcome != Unreadable);
    EXPECT_EQ(d->decoded, c.outcome == Empty);
    EXPECT_TRUE(d->data.nodes.empty());
    EXPECT_TRUE(d->data.meshes.empty());
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged));
    } else {
      // An empty model is valid, so loading it must not log an error.
      EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
    }
  }
}

TEST(GltfDecode, ExternalFilesAreReadOnlyFromTheModelFolder) {
  const auto dir = testsupport::MakeTempDir("gltf-external");
  std::filesystem::create_directories(dir / "models" / "parts");
  std::vector<unsigned char> bytes;
  // Also hands out the buffer's bytes, so that the same data can be stored in a file of its own.
  json g = Fixture({0, 1, 2}, &bytes);
  const std::string data(bytes.begin(), bytes.end());
  std::ofstream(dir / "models" / "parts" / "track.bin", std::ios::binary) << data;
  std::ofstream(dir / "secret.bin", std::ios::binary) << data; // right size, wrong place

  // "parts/../../secret.bin" starts inside the folder, but the first ".." leads back to models and
  // the second leaves it, so looking only at the start of the path is not enough. "parts" is
  // inside the folder but is a directory.
  struct Case {
    const char* uri;
    bool readable;
  } cases[] = {{"parts/track.bin", true},
               {"../secret.bin", false},
               {"parts/../../secret.bin", false},
               {nullptr, false}, // absolute path to the secret, filled in below
               {"parts", false}};
  const std::string absolute = (dir / "secret.bin").string();
  for (const Case& c : cases) {
    g["buffers"][0]["uri"] = c.uri ? c.uri : absolute;
    const auto path = dir / "models" / "model.gltf";
    std::ofstream(path) << g.dump();
    tinygltf::Model model;
    testsupport::LogCapture log;
    EXPECT_EQ(LoadGltfFile(model, path.string()), c.readable) << (c.uri ? c.uri : absolute);
    // Only the relative escapes are held to this message; for the absolute path and the directory
    // it is enough that loading fails.
    if (c.uri && std::string(c.uri).find("..") != std::string::npos) {
      EXPECT_TRUE(log.Contains("File outside the model's folder, not read")) << c.uri;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(GltfDecode, ModelFileReachedThroughALinkIsRead) {
  const auto dir = testsupport::MakeTempDir("gltf-linked");
  std::filesystem::create_directories(dir / "store");
  std::filesystem::create_directories(dir / "models");
  std::ofstream(dir / "store" / "model.gltf") << Fixture().dump();
  // A relative link target counts from the link's own folder, so this leads from models to store.
  // The second link replaces a whole folder, so both ways of reaching the model are covered.
  std::filesystem::create_symlink("../store/model.gltf", dir / "models" / "linked.gltf");
  std::filesystem::create_symlink(dir / "store", dir / "models" / "folder");
  for (const auto& path : {dir / "models" / "linked.gltf", dir / "models" / "folder" / "model.gltf"}) {
    tinygltf::Model model;
    EXPECT_TRUE(LoadGltfFile(model, path.string())) << path;
  }
  std::filesystem::create_directory(dir / "models" / "model.gltf");
  tinygltf::Model model;
  EXPECT_FALSE(LoadGltfFile(model, (dir / "models" / "model.gltf").string())) << "a folder is no model";
  std::filesystem::remove_all(dir);
}

namespace {

// A binary model: the JSON chunk (padded with blanks) and, when given, a BIN chunk.
std::string Glb(const std::string& jsonText, const std::vector<unsigned char>& bin = {}) {
  std::string jsonChunk = jsonText;
  while (jsonChunk.size() % 4)
    jsonChunk += ' ';
  std::string binChunk(bin.begin(), bin.end());
  while (binChunk.size() % 4)
    binChunk += '\0';
  // Copies the number's bytes as they lie in memory, which is the little-endian order the format
  // wants on a little-endian machine.
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const uint32_t total =
      12 + 8 + uint32_t(jsonChunk.size()) + (bin.empty() ? 0 : 8 + uint32_t(binChunk.size()));
  std::string out =
      "glTF" + u32(2) + u32(total) + u32(uint32_t(jsonChunk.size())) + u32(0x4E4F534A) + jsonChunk;
  if (!bin.empty()) out += u32(uint32_t(binChunk.size())) + u32(0x004E4942) + binChunk;
  return out;
}

// The fixture with "extras" nested `depth` arrays deep in its first node.
std::string DeepFixtureText(size_t depth) {
  std::string text = Fixture().dump();
  // The "{" makes this match the list of node objects and not a scene's "nodes", which holds
  // numbers. It relies on dump() writing no spaces.
  const std::string nodes = "\"nodes\":[{";
  const size_t at = text.find(nodes);
  EXPECT_NE(at, std::string::npos);
  std::string extras = "\"extras\":";
  extras.append(depth, '[');
  extras.append(depth, ']');
  // The node's own members follow the inserted text, hence the comma. A depth of 2 inserts
  // "extras":[[]], after the opening brace.
  extras += ',';
  text.insert(at + nodes.size(), extras);
  return text;
}

} // namespace

TEST(GltfDecode, DeeplyNestedJsonIsRefusedBeforeParsing) {
  struct Case {
    const char* name;
    size_t depth;
    bool binary;
    bool readable;
  };
  // Both containers are tried at both depths, since the JSON chunk of a binary file needs the same
  // check as a text file. A depth of 40 shows that ordinary nesting still loads.
  const Case cases[] = {
      {"deep.gltf", 20000, false, false},
      {"deep.glb", 20000, true, false},
      {"nested.gltf", 40, false, true},
      {"nested.glb", 40, true, true},
  };
  for (const Case& c : cases) {
    const std::string text = DeepFixtureText(c.depth);
    testsupport::LogCapture log;
    auto d = DecodeText(c.binary ? Glb(text) : text, c.name);
    EXPECT_EQ(d->parsed, c.readable) << c.name;
    // The message ties the refusal to the depth check; a failure for another reason would not log
    // it.
    EXPECT_EQ(log.Contains("nests its JSON deeper"), !c.readable) << c.name;
  }
  // Brackets inside strings are text, not nesting.
  json g = Fixture();
  g["nodes"][0]["name"] = std::string(20000, '[');
  EXPECT_TRUE(Decode(g)->parsed);
}

TEST(GltfDecode, NamedPipesAreNeverOpened) {
  const auto dir = testsupport::MakeTempDir("gltf-pipes");
  std::filesystem::create_directories(dir / "models");
  ASSERT_EQ(::mkfifo((dir / "models" / "pipe.bin").c_str(), 0600), 0);
  // One pipe lies in the model's folder, where the path itself is allowed, and one outside it.
  ASSERT_EQ(::mkfifo((dir / "outside.bin").c_str(), 0600), 0);
  for (const char* uri : {"pipe.bin", "../outside.bin"}) {
    json g = Fixture();
    // Buffer and image both name the pipe, so neither way of reading an external file may open it.
    g["buffers"][0]["uri"] = uri;
    g["images"][0]["uri"] = uri;
    const auto path = dir / "models" / "model.gltf";
    std::ofstream(path) << g.dump();
    // Opening a pipe with no writer blocks: a hang shows as a child that never exits.
    const int code = testsupport::RunInChild(20, [&] {
      tinygltf::Model model;
      // The child exits with 0 when the file was refused and 1 when it loaded.
      return LoadGltfFile(model, path.string()) ? 1 : 0;
    });
    EXPECT_EQ(code, 0) << uri;
  }
  std::filesystem::remove_all(dir);
}

TEST(GltfDecode, PrimitivesSharingOneAccessorShareOneBudget) {
  // About 1 MB of positions used by every primitive: each decodes to 4.5 MB.
  const size_t vertexCount = (1 << 20) / 12;
  testsupport::BufferBuilder b;
  std::vector<float> positions(vertexCount * 3);
  for (size_t i = 0; i < positions.size(); ++i)
    positions[i] = float(i % 7);
  b.Add(positions, 5126, "VEC3", vertexCount);
  b.Add(std::vector<uint16_t>{0, 1, 2}, 5123, "SCALAR", 3);
  json primitive = {{"attributes", {{"POSITION", 0}}}, {"indices", 1}};
  // The buffer has no uri, which in a binary file means that its data is the BIN chunk.
  json g = {{"asset", {{"version", "2.0"}}},
            {"buffers", json::array({{{"byteLength", b.bytes.size()}}})},
            {"bufferViews", b.views},
            {"accessors", b.accessors},
            {"meshes", json::array({{{"name", "shared"}, {"primitives", json::array()}}})}};
  // Twelve primitives would decode to about 54 MB, although each one alone is within reason.
  for (int i = 0; i < 12; ++i)
    g["meshes"][0]["primitives"].push_back(primitive);
  testsupport::LogCapture log;
  auto d = DecodeText(Glb(g.dump(), b.bytes), "shared.glb");
  ASSERT_TRUE(d->parsed);
  ASSERT_TRUE(d->decoded);
  size_t decodedBytes = 0;
  for (const auto& p : d->data.meshes[0])
    decodedBytes += p.vertices.size() * sizeof(Vertex) + p.indices.size() * sizeof(uint32_t);
  EXPECT_GE(d->data.meshes[0].size(), 1u);
  // The limit must stop the list partway: some primitives are kept, the rest dropped, and the
  // model still counts as decoded.
  EXPECT_LT(d->data.meshes[0].size(), 12u);
  // Eight times the 1 MB buffer plus 16 MB is about 24 MB, room for five primitives of 4.5 MB.
  EXPECT_LE(decodedBytes, b.bytes.size() * 8 + (size_t(16) << 20));
  EXPECT_TRUE(log.Contains("decode to more than its data allows"));
}

TEST(GltfDecode, LoadReportsRunningOutOfMemory) {
  if (testsupport::kSanitized) GTEST_SKIP() << "the address space cannot be capped under a sanitizer";
  // 16 MB of positions: a read and a decode of a few times that.
  const size_t vertexCount = (size_t(16) << 20) / 12;
  testsupport::BufferBuilder b;
  b.Add(std::vector<float>(vertexCount * 3, 1.0f), 5126, "VEC3", vertexCount);
  b.Add(std::vector<uint32_t>{0, 1, 2}, 5125, "SCALAR", 3);
  json g = {
      {"asset", {{"version", "2.0"}}},
      {"buffers", json::array({{{"byteLength", b.bytes.size()}}})},
      {"bufferViews", b.views},
      {"accessors", b.accessors},
      {"meshes",
       json::array({{{"name", "big"},
                     {"primitives", json::array({{{"attributes", {{"POSITION", 0}}}, {"indices", 1}}})}}})}};
  const auto dir = testsupport::MakeTempDir("gltf-memory");
  const auto path = dir / "big.glb";
  std::ofstream(path, std::ios::binary) << Glb(g.dump(), b.bytes);
  AssetManager assets;
  // Done in the parent before the child is started, so the cap set there falls on the load and not
  // on this setup.
  assets.Init();
  const int code = testsupport::RunInChild(60, [&] {
    // Captured inside the child, because what it logs never reaches the parent; only the exit code
    // does.
    testsupport::LogCapture log;
    // The 8 MB passed here is half of the 16 MB of positions, so the load has to run short. Exit
    // code 3 means that the cap could not be set and nothing was tested.
    if (!testsupport::LimitAddressSpace(size_t(8) << 20)) return 3;
    GLTFReader reader;
    const int result = reader.Load(path.string(), &assets, nullptr, nullptr);
    // Running out of memory has to come back as -1. An exception that escaped would end the child
    // instead.
    if (result != -1) return 1;
    return log.Contains("GLTF: out of memory while loading") ? 0 : 2;
  });
  EXPECT_EQ(code, 0) << "1: loaded, 2: no log line, -1: died";
  std::filesystem::remove_all(dir);
}
