/*
 * Keeps assets and their names in vectors that Init reserves once, so that pointers handed out
 * stay good. An add checks that Init has run and that there is room, then appends and returns the
 * new element's address; a refused add gives null before Init and element 0 when full. Look-ups
 * scan from the front and fall back to element 0 with a logged error. Apart from AddTexture, which
 * uploads at once, adds only store data, and separate passes build it later with the GL context.
 * Texture adds hold textureMutex across test and append.
 */
#include "asset_manager.h"

#include <cstdlib>
#include <filesystem>
#include <spdlog/spdlog.h>

namespace {

const char* kInvalidName = "_INVALID_";

// Full when the vector holds what Init reserved; logs the kind's error.
template <typename T> bool IsFull(const std::vector<T>& v, size_t reserved, const char* kind, int capacity) {
  // The test uses what Init reserved, not the capacity field, which is only logged; changing that
  // field after Init makes no room. With 128 reserved meshes, index 0 is the placeholder and 127
  // adds succeed.
  if (v.size() < reserved) return false;
  spdlog::error("{} over capacity, maximum capacity: {}", kind, capacity);
  return true;
}

} // namespace

bool AssetNameEquals(std::string_view a, std::string_view b) {
  // Just one NUL goes from each side: "rock" with one trailing NUL equals "rock", with two it does
  // not.
  if (!a.empty() && a.back() == '\0') a.remove_suffix(1);
  if (!b.empty() && b.back() == '\0') b.remove_suffix(1);
  return a == b;
}

AssetManager::~AssetManager() {
  // Tasks may still be writing to the vectors, so they have to finish before the members are
  // destroyed.
  JoinLoaderTasks();
  // The global would otherwise point into a vector that is about to be freed. The emptiness test
  // covers a manager that never ran Init.
  if (!shaders.empty() && gFallbackShader == &shaders[0]) gFallbackShader = nullptr;
}

void AssetManager::Init() {
  if (initialized) {
    spdlog::error("AssetManager: Init called twice, ignored");
    return;
  }
  // The clamp comes before the cast, since a negative int cast to size_t would ask for a huge
  // reservation.
  auto reserve = [](int capacity) { return static_cast<size_t>(std::max(capacity, 1)); };
  reservedMeshes = reserve(meshCapacity);
  reservedTextures = reserve(textureCapacity);
  reservedShaders = reserve(shaderCapacity);
  reservedMaterials = reserve(materialCapacity);

  meshes.reserve(reservedMeshes);
  meshNames.reserve(reservedMeshes);
  meshes.emplace_back();
  meshNames.emplace_back(kInvalidName);

  textures.reserve(reservedTextures);
  textureNames.reserve(reservedTextures);
  textures.emplace_back();
  textureNames.emplace_back(kInvalidName);

  shaders.reserve(reservedShaders);
  shaderNames.reserve(reservedShaders);
  // A fallback built earlier (for the debug lines) is adopted with its program.
  shaders.push_back(gFallbackShader ? *gFallbackShader : CreateFallbackShader());
  shaderNames.emplace_back(kInvalidName);
  // The global now points at the vector's own element, so the fallback and shader 0 are one object
  // from here on.
  gFallbackShader = &shaders[0];

  materials.reserve(reservedMaterials);
  materialNames.reserve(reservedMaterials);
  // Shaders are filled before materials because this placeholder keeps the address of shader 0.
  materials.emplace_back("FAIL", &shaders[0]);
  materialNames.emplace_back(kInvalidName);

  InitAudioClips();
  // Set last, so the adds refuse work until every placeholder exists.
  initialized = true;
}

// Callers hold textureMutex and have tested for room. Texture and name are appended together so
// that one index serves both; null params leave the texture's own in place.
Texture* AssetManager::AppendTexture(Texture&& texture, std::string_view name, const TextureParams* params) {
  Texture& added = textures.emplace_back(std::move(texture));
  if (params) added.params = *params;
  textureNames.emplace_back(name);
  return &added;
}

Texture* AssetManager::StoreTexture(uint8_t* buffer, std::string_view name, int width, int height,
                                    int channels, const TextureParams* params) {
  if (!initialized) {
    spdlog::error("AssetManager: texture {} added before Init", name);
    return nullptr;
  }
  // No duplicate test here, unlike ReserveTexture: a second texture of the same name is stored,
  // but GetTexture finds the first.
  std::lock_guard lock(textureMutex);
  if (IsFull(textures, reservedTextures, "Textures", textureCapacity)) return &textures[0];
  return AppendTexture(Texture(buffer, width, height, channels), name, params);
}

Texture* AssetManager::AddTexture(uint8_t* buffer, std::string_view name, int width, int height, int channels,
                                  const TextureParams* params) {
  Texture* texture = StoreTexture(buffer, name, width, height, channels, params);
  // Null and the placeholder both mean the buffer was not taken, so nothing is built. Build runs
  // after the lock is released.
  if (!texture || texture == &textures[0]) return texture;
  texture->Build();
  spdlog::info("AssetManager: Loaded Texture from buffer: {}", name);
  return texture;
}

AssetManager::TextureSlot AssetManager::ReserveTexture(std::string_view name) {
  if (!initialized) {
    spdlog::error("AssetManager: texture {} added before Init", name);
    return {nullptr, false};
  }
  std::lock_guard lock(textureMutex);
  // Room is tested before names, so a full store returns texture 0 even for a name it already
  // holds.
  if (IsFull(textures, reservedTextures, "Textures", textureCapacity)) return {&textures[0], false};
  for (size_t i = 0; i < textureNames.size(); ++i) {
    if (textureNames[i] == name) {
      spdlog::warn("AssetManager: Another texture with name {} already exists, returning the first", name);
      return {&textures[i], false};
    }
  }
  // The name is visible as soon as the lock is released, before any pixels exist, so a second
  // request for it gets this slot instead of decoding again.
  return {AppendTexture(Texture(), name, nullptr), true};
}

Shader* AssetManager::AddShader(const Shader& shader, std::string_view path) {
  if (!initialized) {
    spdlog::error("AssetManager: shader {} added before Init", path);
    return nullptr;
  }
  if (IsFull(shaders, reservedShaders, "Shaders", shaderCapacity)) return &shaders[0];
  Shader& added = shaders.emplace_back(shader);
  std::lock_guard lock(shaderMutex);
  shaderNames.emplace_back(path);
  return &added;
}

Mesh* AssetManager::AddMesh(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                            std::string_view name, int drawType) {
  if (!initialized) {
    spdlog::error("AssetManager: mesh {} added before Init", name);
    return nullptr;
  }
  if (IsFull(meshes, reservedMeshes, "Meshes", meshCapacity)) return &meshes[0];
  Mesh& added = meshes.emplace_back(vertices, indices, drawType);
  meshNames.emplace_back(name);
  return &added;
}

Mesh* AssetManager::AddMesh(Mesh&& mesh, std::string_view name) {
  if (!initialized) {
    spdlog::error("AssetManager: mesh {} added before Init", name);
    return nullptr;
  }
  if (IsFull(meshes, reservedMeshes, "Meshes", meshCapacity)) return &meshes[0];
  Mesh& added = meshes.emplace_back(std::move(mesh));
  meshNames.emplace_back(name);
  return &added;
}

Material* AssetManager::CreateMaterial(std::string_view name, Shader* shader) {
  if (!initialized) {
    spdlog::error("AssetManager: material {} created before Init", name);
    return nullptr;
  }
  if (IsFull(materials, reservedMaterials, "Materials", materialCapacity)) return &materials[0];
  // A null shader is replaced by shader 0, so the material starts with a shader it can point to.
  return &materials.emplace_back(name, shader ? shader : &shaders[0]);
}

Texture* AssetManager::GetTexture(std::string_view name) {
  for (size_t i = 0; i < textureNames.size(); ++i)
    if (AssetNameEquals(textureNames[i], name)) return &textures[i];
  spdlog::error("AssetManager: Texture called {} doesn't exist", name);
  return textures.empty() ? nullptr : &textures[0];
}

Shader* AssetManager::GetShader(std::string_view name) {
  // Names are stored as paths, so "shaders/water.glsl" is found as "water". The comparison is
  // exact and a trailing NUL is not ignored.
  for (size_t i = 0; i < shaderNames.size(); ++i)
    if (std::filesystem::path(shaderNames[i]).stem().string() == name) return &shaders[i];
  spdlog::error("AssetManager: Shader called {} doesn't exist", name);
  return shaders.empty() ? nullptr : &shaders[0];
}

Material* AssetManager::GetMaterial(std::string_view name) {
  // The search reads the name inside each material, not materialNames.
  for (Material& material : materials)
    if (AssetNameEquals(material.name, name)) return &material;
  spdlog::error("AssetManager: Material called {} doesn't exist", name);
  return materials.empty() ? nullptr : &materials[0];
}

Material* AssetManager::GetDefaultMaterial() {
  return materials.empty() ? nullptr : &materials[0];
}

Mesh* AssetManager::GetDefaultMesh() {
  return meshes.empty() ? nullptr : &meshes[0];
}

void AssetManager::BuildShaders() {
  // Index order matters: failed shaders share the fallback's program, so shader 0 has to be built
  // before them.
  for (Shader& shader : shaders)
    shader.Build();
}

void AssetManager::UploadTextures(size_t firstIndex) {
  for (size_t i = firstIndex; i < textures.size(); ++i)
    textures[i].Build();
}

void AssetManager::BuildMeshes(size_t firstIndex) {
  for (size_t i = firstIndex; i < meshes.size(); ++i)
    meshes[i].Build();
}

void AssetManager::UnloadGpuObjects() {
  if (!initialized) return;
  // Failed shaders share the fallback's program; DeleteProgram leaves it to shader 0.
  for (size_t i = shaders.size(); i-- > 0;)
    shaders[i].DeleteProgram();
  for (Texture& texture : textures)
    texture.Delete();
  for (Mesh& mesh : meshes)
    mesh.Delete();
}

void AssetManager::ReloadShaders() {
  // Starts at 1 to leave the fallback alone, which the other shaders may depend on while they
  // reload.
  for (size_t i = 1; i < shaders.size(); ++i)
    if (!shaders[i].source.path.empty()) shaders[i].Reload();
}
