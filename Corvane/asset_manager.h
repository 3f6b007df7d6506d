#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio_engine.h"
#include "material.h"
#include "mesh.h"
#include "shader.h"
#include "texture.h"

// Names compare exactly, except that one trailing NUL on either side is ignored.
bool AssetNameEquals(std::string_view a, std::string_view b);

// Owns every asset in vectors reserved once by Init, so element pointers stay
// valid for the whole run. Index 0 of each kind is a placeholder named
// "_INVALID_" that failed look-ups and refused adds return.
class AssetManager {
public:
  std::vector<Mesh> meshes;
  std::vector<Texture> textures;
  std::vector<Shader> shaders;
  std::vector<Material> materials;

  std::vector<std::string> meshNames;
  std::vector<std::string> textureNames;
  std::vector<std::string> shaderNames; // full paths
  std::vector<std::string> materialNames;

  TextureParams defaultTextureParams{GL_NEAREST, GL_REPEAT, true, 0.0f};

  std::mutex meshMutex;
  std::mutex textureMutex;
  std::mutex shaderMutex;
  std::mutex materialMutex;

  bool initialized = false;

  int meshCapacity = 128;
  int textureCapacity = 64;
  int shaderCapacity = 16;
  int materialCapacity = 64;
  int audioClipCapacity = 64;

  AssetManager() = default;
  ~AssetManager();
  AssetManager(const AssetManager&) = delete;
  AssetManager& operator=(const AssetManager&) = delete;

  // Reserves every kind and adds the placeholders. Adopts an already built
  // fallback shader as shader 0. No GL call.
  void Init();

  // Takes ownership of a malloc'd RGBA8 buffer and uploads it at once. When
  // the store is full the buffer is not taken (the caller frees it) and
  // texture 0 comes back.
  Texture* AddTexture(uint8_t* buffer, std::string_view name, int width, int height, int channels,
                      const TextureParams* params);
  // Same, without the upload (UploadTextures does it later).
  Texture* StoreTexture(uint8_t* buffer, std::string_view name, int width, int height, int channels,
                        const TextureParams* params);

  // Slot for a texture to be decoded later (safe from any thread): capacity
  // test, duplicate test and append in one critical section. `added` is false
  // for the placeholder (full) and for an existing texture of that name.
  struct TextureSlot {
    Texture* texture;
    bool added;
  };
  TextureSlot ReserveTexture(std::string_view name);

  // Main thread: appends a shader (not built); `path` goes to shaderNames.
  Shader* AddShader(const Shader& shader, std::string_view path);

  // Not built here (BuildMeshes or the caller does it).
  Mesh* AddMesh(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                std::string_view name, int drawType);
  // Takes a mesh made elsewhere (its arrays keep their addresses); not built.
  Mesh* AddMesh(Mesh&& mesh, std::string_view name);
  Material* CreateMaterial(std::string_view name, Shader* shader);

  Texture* GetTexture(std::string_view name);
  Shader* GetShader(std::string_view name);
  Material* GetMaterial(std::string_view name);
  Material* GetDefaultMaterial();
  Mesh* GetDefaultMesh();

  // GPU passes, main thread with the GL context.
  void BuildShaders();                    // every shader in index order, the fallback first
  void UploadTextures(size_t firstIndex); // textures added from firstIndex on
  void BuildMeshes(size_t firstIndex);    // meshes added from firstIndex on
  void UnloadGpuObjects();
  // Builds every shader that has a file again from that file (hot reload); the fallback stays.
  void ReloadShaders();

  // Folder walk, loader threads and clips live in asset_loader.cpp.
  std::vector<AudioClip> audioClips;
  std::vector<std::string> audioClipNames;
  std::mutex audioClipMutex;
  size_t reservedAudioClips = 0;
  // Off: the walk decodes each file on the calling thread (same order, same results).
  bool useLoaderThreads = true;

  // Work started ahead of LoadAll on a loader thread of its own (the stage's
  // model while the loading screen shows); LoadAll joins it with its loaders,
  // first, as it was made first. Without loader threads it runs at once.
  void StartLoaderTask(std::function<void()> task);
  // Joins what StartLoaderTask started and LoadAll has not joined yet.
  void JoinLoaderTasks();
  std::vector<std::thread> pendingLoaders;

  // Clip 0 placeholder and reservation; called by Init.
  void InitAudioClips();
  // 0 when done, 1 when the folder is missing. Without `toGpu` nothing is
  // compiled or uploaded (no GL context needed).
  int LoadAll(std::string_view folder, bool toGpu = true);
  int LoadFolder(std::vector<std::thread>& threads, std::string_view folder);
  Texture* LoadTexture(std::string_view path, const TextureParams& params);
  Shader* LoadShader(std::string_view path);
  AudioClip* LoadAudioClip(std::string_view path);
  AudioClip* GetAudioClip(std::string_view name);
  void UploadAudioClips(size_t firstIndex);

  // What Init reserved: a kind is full when its vector holds this many.
  size_t reservedMeshes = 0;
  size_t reservedTextures = 0;
  size_t reservedShaders = 0;
  size_t reservedMaterials = 0;

private:
  Texture* AppendTexture(Texture&& texture, std::string_view name, const TextureParams* params);
};
