/*
 * Builds a small glTF document in memory, with its geometry and its one picture embedded as Base64
 * data URIs, so a test needs no other files. TinyPng assembles the picture byte by byte, using
 * Crc32 and PutBe32 for the chunk framing. Fixture gathers vertex and index data in a
 * BufferBuilder, links the parts by array index and encodes the bytes last.
 */
#include "gltf_fixture.h"

using nlohmann::json;

namespace testsupport {

std::string Base64(const std::vector<unsigned char>& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes make four characters; a short last group is padded with '='. The single byte 0x4D
  // gives indices 19 and 16, so "TQ==".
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

// Returns the running value without the final inversion, which the caller applies.
static uint32_t Crc32(const unsigned char* p, size_t n, uint32_t crc = 0xffffffffu) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc;
}

static void PutBe32(std::vector<unsigned char>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8)
    out.push_back(static_cast<unsigned char>(v >> s));
}

// Makes a 1x1 RGBA picture with every sample byte 0x80. PNG allows this colour type only 8 or 16
// bits per channel. At 8 bits raw holds 5 bytes: the filter byte and 4 samples.
std::vector<unsigned char> TinyPng(int bitDepth) {
  const int bytesPerPixel = 4 * bitDepth / 8;
  std::vector<unsigned char> raw(1 + bytesPerPixel, 0x80);
  raw[0] = 0; // filter: none
  // zlib header, then one final stored block: length and its complement, little-endian.
  const uint16_t len = static_cast<uint16_t>(raw.size());
  const uint16_t nlen = static_cast<uint16_t>(~len);
  std::vector<unsigned char> z = {0x78,
                                  0x01,
                                  0x01,
                                  static_cast<unsigned char>(len & 0xff),
                                  static_cast<unsigned char>(len >> 8),
                                  static_cast<unsigned char>(nlen & 0xff),
                                  static_cast<unsigned char>(nlen >> 8)};
  for (unsigned char c : raw)
    z.push_back(c);
  // Adler-32 over the uncompressed bytes, as zlib requires. At 8 bits a ends at 513 and b at 1285,
  // stored as 0x05050201.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, (b << 16) | a);

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto chunk = [&](const char* type, const std::vector<unsigned char>& data) {
    // The length counts the data alone, while the CRC covers type and data.
    PutBe32(png, static_cast<uint32_t>(data.size()));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBe32(png, Crc32(body.data(), body.size()) ^ 0xffffffffu);
  };
  std::vector<unsigned char> ihdr;
  PutBe32(ihdr, 1);
  PutBe32(ihdr, 1);
  // Bit depth, colour type 6 (RGBA), then default compression and filtering and no interlacing.
  ihdr.insert(ihdr.end(), {static_cast<unsigned char>(bitDepth), 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  return png;
}

// A triangle with positions, UVs, ushort colours, float splat weights and
// ushort indices; a second primitive with uint indices; a blended material;
// a node with the two-primitive mesh and an empty node.
json Fixture(const std::vector<uint16_t>& firstIndices, std::vector<unsigned char>* bufferBytes) {
  BufferBuilder b;
  const int pos = b.Add<float>({0, 0, 0, 1, 0, 0, 0, 0, 1}, 5126, "VEC3", 3);
  const int uv = b.Add<float>({0.25f, 0.25f, 1, 0, 0, 1}, 5126, "VEC2", 3);
  const int color =
      b.Add<uint16_t>({65535, 0, 32768, 65535, 0, 65535, 0, 0, 0, 0, 65535, 0}, 5123, "VEC4", 3);
  const int splat = b.Add<float>({0.5f, 0.25f, 0.125f, 1, 0, 1, 0, 0, 0, 0, 1, 0}, 5126, "VEC4", 3);
  // The count follows the caller's list; there are 3 vertices, so indices 0 to 2 are the ones in
  // range.
  const int idx16 = b.Add<uint16_t>(firstIndices, 5123, "SCALAR", firstIndices.size());
  // Same triangle with the opposite winding.
  const int idx32 = b.Add<uint32_t>({2, 1, 0}, 5125, "SCALAR", 3);
  json attributes = {{"POSITION", pos}, {"TEXCOORD_0", uv}, {"COLOR_0", color}, {"_SPLAT", splat}};
  json g;
  g["asset"] = {{"version", "2.0"}};
  g["scene"] = 0;
  g["scenes"] = json::array({{{"nodes", {0, 1}}}});
  // The rotation is a quaternion in x, y, z, w order: 90 degrees about Y.
  g["nodes"] = json::array(
      {{{"name", "road"}, {"mesh", 0}, {"translation", {1, 2, 3}}},
       {{"name", "start"}, {"translation", {4, 5, 6}}, {"rotation", {0, 0.7071068, 0, 0.7071068}}},
       {{"name", "child_never_read"}, {"mesh", 0}}});
  // Node 2 is reachable only as a child of "road", since the scene lists just 0 and 1 as roots.
  g["nodes"][0]["children"] = {2};
  g["meshes"] =
      json::array({{{"name", "track"},
                    {"primitives",
                     {{{"attributes", attributes}, {"indices", idx16}, {"material", 0}},
                      {{"attributes", {{"POSITION", pos}}}, {"indices", idx32}, {"material", 1}}}}}});
  // Texture index 0 leads to textures[0], whose source 0 is the embedded image.
  g["materials"] =
      json::array({{{"name", "asphalt"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}},
                   {{"name", "glass"}, {"alphaMode", "BLEND"}}});
  g["images"] =
      json::array({{{"name", "asphalt_img"}, {"uri", "data:image/png;base64," + Base64(TinyPng(8))}}});
  g["textures"] = json::array({{{"source", 0}}});
  // byteLength is the size of the decoded bytes, not of the longer Base64 text.
  g["buffers"] = json::array(
      {{{"byteLength", b.bytes.size()}, {"uri", "data:application/octet-stream;base64," + Base64(b.bytes)}}});
  g["bufferViews"] = b.views;
  g["accessors"] = b.accessors;
  // Hands out the raw buffer for comparison with what a reader decodes; null skips it.
  if (bufferBytes) *bufferBytes = b.bytes;
  return g;
}

} // namespace testsupport
