/*
 * Turns image files into GL textures in two stages. Decoding fills a malloc'd RGBA8 buffer without
 * touching GL, so it can run on a loader thread; the upload then needs the GL context, creates the
 * texture from that buffer and normally frees it. The pixels belong to one object at a time and
 * pass on by move, while the GL name is released only by an explicit delete.
 */
#include "texture.h"

#include <cstdlib>
#include <spdlog/spdlog.h>
#include <stb/stb_image.h>
#include <utility>

#include "gl_utils.h"

// Any filtering other than GL_NEAREST counts as linear, and any edge mode other than
// GL_CLAMP_TO_EDGE as repeat. Mipmaps change the minifying filter alone, since GL accepts no
// mipmap mode for magnification.
TextureSampling SamplingFor(const TextureParams& params) {
  const GLint filtering = params.filtering == GL_NEAREST ? GL_NEAREST : GL_LINEAR;
  const GLint wrap = params.edgeMode == GL_CLAMP_TO_EDGE ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  TextureSampling s{filtering, filtering, wrap, params.mipmaps};
  if (params.mipmaps)
    s.minFilter = filtering == GL_NEAREST ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
  return s;
}

Texture::Texture(uint8_t* buffer, int width, int height, int channels)
    : buffer(buffer), width(width), height(height), channels(channels) {}

// Frees the decoded pixels only; the GL texture lives on until Delete.
Texture::~Texture() {
  FreeBuffer();
}

// The source is left with a null buffer and zero id, so its destructor frees nothing that now
// belongs here.
Texture::Texture(Texture&& other) noexcept
    : id(std::exchange(other.id, 0)), buffer(std::exchange(other.buffer, nullptr)),
      width(std::exchange(other.width, 0)), height(std::exchange(other.height, 0)),
      channels(std::exchange(other.channels, 0)), path(std::move(other.path)), params(other.params) {}

Texture& Texture::operator=(Texture&& other) noexcept {
  if (this != &other) {
    FreeBuffer();
    id = std::exchange(other.id, 0);
    buffer = std::exchange(other.buffer, nullptr);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    channels = std::exchange(other.channels, 0);
    path = std::move(other.path);
    params = other.params;
  }
  return *this;
}

void Texture::FreeBuffer() {
  // stb_image allocates with malloc.
  std::free(buffer);
  buffer = nullptr;
}

bool Texture::LoadFromFile(std::string_view file) {
  spdlog::trace("Loading texture {}", file);
  // Stored before decoding, so that Upload can still name the file after a failed load.
  path = std::string(file);
  FreeBuffer();
  // Per-thread switch: loader threads decode at once without racing on the global flag.
  stbi_set_flip_vertically_on_load_thread(1);
  int w = 0, h = 0, c = 0;
  // The final 4 forces RGBA output, while c receives the file's own channel count: an RGB file
  // leaves channels at 3 although the buffer holds 4 bytes per pixel.
  buffer = stbi_load(path.c_str(), &w, &h, &c, 4);
  if (!buffer) {
    width = height = channels = 0;
    return false;
  }
  width = w;
  height = h;
  channels = c;
  return true;
}

void Texture::Upload(bool freeBuffer) {
  if (!buffer) {
    if (id != 0)
      spdlog::error("Attempting to build a texture that is already built: {}", path);
    else
      spdlog::error("Failed building texture, buffer is null: {}", path);
    return;
  }
  const TextureSampling s = SamplingFor(params);
  const GLint _filtering = s.magFilter;
  const GLint _wrap = s.wrap;
  GLCALL(glGenTextures(1, &id));
  GLCALL(glBindTexture(GL_TEXTURE_2D, id));
  if (params.mipmaps) {
    const GLint _minFilter = s.minFilter;
    GLCALL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _minFilter));
    GLCALL(glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, params.mipBias));
  } else {
    // GL's default minifying filter expects mipmaps, so without this the texture would be
    // incomplete.
    GLCALL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _filtering));
  }
  GLCALL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _filtering));
  GLCALL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, _wrap));
  GLCALL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, _wrap));
  GLCALL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer));
  // Has to follow glTexImage2D, as the smaller levels are computed from level 0.
  if (params.mipmaps) GLCALL(glGenerateMipmap(GL_TEXTURE_2D));
  GLCALL(glBindTexture(GL_TEXTURE_2D, 0));
  // The binds above went to whichever unit was active.
  gGLState.Invalidate();
  if (freeBuffer) FreeBuffer();
}

bool Texture::Bind(int slot) const {
  return gGLState.BindTexture(slot, id);
}

void Texture::Delete() {
  if (width == 0) return;
  glDeleteTextures(1, &id);
  gGLState.ForgetTexture(id);
}
