#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <string_view>

struct TextureParams {
  GLenum filtering = GL_NEAREST;
  GLenum edgeMode = GL_REPEAT;
  bool mipmaps = true;
  float mipBias = 0.0f;
};

// The GL sampling state derived from TextureParams.
struct TextureSampling {
  GLint minFilter;
  GLint magFilter;
  GLint wrap;
  bool setLodBias;
};
TextureSampling SamplingFor(const TextureParams& params);

// An RGBA8 texture with the decoded pixels it is built from. Owns `buffer`
// (malloc'd, as stb_image allocates), hence move-only.
class Texture {
public:
  GLuint id = 0;
  uint8_t* buffer = nullptr;
  int width = 0;
  int height = 0;
  int channels = 0;
  std::string path;
  TextureParams params;

  Texture() = default;
  // Takes ownership of a malloc'd RGBA8 buffer.
  Texture(uint8_t* buffer, int width, int height, int channels);
  ~Texture();
  Texture(Texture&& other) noexcept;
  Texture& operator=(Texture&& other) noexcept;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Decodes only (no GL call): safe on loader threads. Returns false on failure.
  bool LoadFromFile(std::string_view path);
  void Upload(bool freeBuffer);
  void Build() { Upload(true); }
  bool Bind(int slot) const;
  void Delete();

private:
  void FreeBuffer();
};
