#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game_object.h"
#include "mesh.h"

namespace tinygltf {
class Model;
struct Mesh;
} // namespace tinygltf

class AssetManager;
class Material;
class Scene;
class Shader;
class Texture;

// Interface of the engine's model readers.
class ModelLoader {
public:
  virtual bool SupportsExtension(std::string_view extension) = 0;
  virtual int Load(std::string_view path, AssetManager* assets, Scene* scene,
                   std::pair<Shader*, Shader*>* shaders) = 0;

protected:
  ~ModelLoader() = default;
};

// A glTF model checked and decoded into engine vertex and index lists, before
// anything touches the GPU, the asset manager or the scene.
struct GltfPrimitiveData {
  int primitive = 0;
  std::string name; // glTF mesh name + "_" + primitive index
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  int material = -1;         // index into the file's materials; -1 for none
  size_t fileIndexCount = 0; // as read from the file (for the log)
  // Made ahead by PreloadGltfFile (degenerate triangles removed, bounds set; no
  // GL objects): Load moves it into the asset manager, so its arrays keep
  // their addresses (colliders built over them ahead stay valid).
  std::unique_ptr<Mesh> prepared;
};

struct GltfImageData {
  bool valid = false; // false: the texture gets no image (a null entry)
  std::string name;
  int width = 0, height = 0, bits = 8;
  const std::vector<unsigned char>* pixels = nullptr; // RGBA8, owned by the tinygltf model
};

struct GltfMaterialData {
  std::string name;
  bool blend = false;
  int baseColorTexture = -1;
};

struct GltfNodeData {
  std::string name;
  Transform transform;
  int mesh = -1; // -1: an empty marker object
};

struct GltfModelData {
  std::vector<GltfImageData> textures; // one per glTF texture
  std::vector<GltfMaterialData> materials;
  // Per glTF mesh, its usable primitives in order (bad ones are left out).
  std::vector<std::vector<GltfPrimitiveData>> meshes;
  std::vector<GltfNodeData> nodes; // top-level nodes of the default scene, in order
};

// Parses ".gltf" or ".glb" into `model`; false with a log line when it cannot.
bool LoadGltfFile(tinygltf::Model& model, std::string_view path);

// Window-less: bounds-checks everything the reader uses and decodes it.
// False (with a log line) when the model as a whole is unusable; bad
// textures, primitives and nodes are left out with their own log lines.
bool DecodeGltfModel(const tinygltf::Model& model, std::string_view path, GltfModelData& out);

// One primitive as vertex and index lists; false (logged) when it is unusable.
bool DecodeGltfPrimitive(const tinygltf::Model& model, const tinygltf::Mesh& mesh, int primitiveIndex,
                         GltfPrimitiveData& out);

// Adds the primitive as a mesh and builds it; null when it is unusable.
Mesh* CreateMeshFromPrimitive(AssetManager* assets, const tinygltf::Model& model, const tinygltf::Mesh& mesh,
                              int primitiveIndex);

// A model read and decoded without GL, so a loader thread can do it while the
// main thread draws: the file parsed, its images decoded, its primitives made
// into meshes. The log lines of that work are kept and written by
// GLTFReader::LoadPreloaded, where a plain Load would have written them.
struct GltfPreload {
  std::string path;
  std::shared_ptr<tinygltf::Model> model; // owns the decoded image pixels
  GltfModelData data;
  bool ok = false;
  std::vector<std::pair<int, std::string>> log; // spdlog level, text
};

// Thread-safe: no GL, no asset manager, no scene; logs nothing itself.
void PreloadGltfFile(std::string_view path, GltfPreload& out);

class GLTFReader : public ModelLoader {
public:
  std::vector<Texture*> textures;
  std::vector<Material*> materials;
  std::vector<GameObject*> objects;
  std::vector<std::string> objectNames;

  GLTFReader() = default;
  bool SupportsExtension(std::string_view extension) override;
  // 0 after a successful read, -1 when the file could not be read, is unusable or
  // does not fit in memory.
  int Load(std::string_view path, AssetManager* assets, Scene* scene,
           std::pair<Shader*, Shader*>* shaders) override;
  // Load from a preload of the same file (its kept log lines first); -1 as Load.
  int LoadPreloaded(GltfPreload& preload, AssetManager* assets, Scene* scene,
                    std::pair<Shader*, Shader*>* shaders);
  void ClearResults();
  // Empties the lists and frees their memory (the assets and objects stay).
  void Release();

private:
  int LoadChecked(std::string_view path, AssetManager* assets, Scene* scene,
                  std::pair<Shader*, Shader*>* shaders);
  int LoadDecoded(std::string_view path, const tinygltf::Model& model, GltfModelData& data,
                  AssetManager* assets, Scene* scene, std::pair<Shader*, Shader*>* shaders);
};
