/*
 * Writes a small glTF model to a temporary folder, loads it through GLTFReader into the engine's
 * asset manager and a new scene, and checks the textures, materials, meshes and objects that come
 * out. The model gets there either by Load in one step, or by PreloadGltfFile and then
 * LoadPreloaded, and both ways must give matching objects and log lines. Results are looked up by
 * index, so the expectations depend on the order of nodes, primitives and materials in the shared
 * fixture model.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine.h"
#include "gl_window.h"
#include "gltf_fixture.h"
#include "gltf_reader.h"
#include "log_capture.h"
#include "scene.h"
#include "test_support.h"

namespace {

class GltfLoad : public ::testing::Test {
protected:
  std::filesystem::path dir;
  std::string path;
  Shader* opaque = nullptr;
  Shader* blend = nullptr;
  Scene* scene = nullptr;

  void SetUp() override {
    ASSERT_TRUE(testsupport::StartEngine());
    dir = testsupport::MakeTempDir("gltf-load");
    path = (dir / "model.gltf").string();
    // The unnamed stream closes at the end of this statement, so the whole file is on disk before
    // a test loads it.
    std::ofstream(path) << testsupport::Fixture().dump();
    AssetManager& assets = gEngine.assetManager;
    // The tests tell the two shaders apart by pointer only, so empty sources are enough.
    opaque = assets.AddShader(Shader("opaque", ShaderSource{}), "opaque.glsl");
    blend = assets.AddShader(Shader("blend", ShaderSource{}), "blend.glsl");
    // Each test gets its own scene, which lets them expect exact object counts in it.
    scene = gEngine.CreateScene(16);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

} // namespace

TEST_F(GltfLoad, ModelBecomesTexturesMaterialsMeshesAndObjects) {
  testsupport::LogCapture log;
  GLTFReader reader;
  std::pair<Shader*, Shader*> shaders{opaque, blend};
  ASSERT_EQ(reader.Load(path, &gEngine.assetManager, scene, &shaders), 0);

  ASSERT_EQ(reader.objects.size(), 3u) << "two primitives of road, then the empty start";
  EXPECT_EQ(reader.objectNames, (std::vector<std::string>{"road", "road", "start"}));
  GameObject* road0 = reader.objects[0];
  GameObject* road1 = reader.objects[1];
  GameObject* start = reader.objects[2];
  EXPECT_EQ(road0->material->name, "asphalt");
  EXPECT_EQ(road0->material->shader, opaque);
  EXPECT_EQ(road0->material->blendMode, BLEND_OPAQUE);
  EXPECT_EQ(road1->material->name, "glass");
  EXPECT_EQ(road1->material->shader, blend) << "BLEND picks the second shader";
  EXPECT_EQ(road1->material->blendMode, BLEND_ALPHA);
  EXPECT_EQ(road0->transform.position, glm::vec3(1, 2, 3));
  // Both primitives come from one node, so they share its transform.
  EXPECT_EQ(road1->transform.matrix, road0->transform.matrix);
  EXPECT_NE(road0->mesh->vao, 0u) << "meshes are built at once";
  EXPECT_EQ(road0->mesh->indices.size(), 3u);
  // A node without a mesh still becomes an object, drawn with the default mesh.
  EXPECT_EQ(start->mesh, gEngine.assetManager.GetDefaultMesh());
  EXPECT_NEAR(start->transform.position.z, 6.0f, 1e-6f);
  EXPECT_EQ(scene->GetObjectName(start), "start");

  ASSERT_EQ(reader.textures.size(), 1u);
  ASSERT_NE(reader.textures[0], nullptr);
  EXPECT_NE(reader.textures[0]->id, 0u);
  MaterialProperty* texture = road0->material->FindProperty("_Texture");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->value.texture, reader.textures[0]);
  EXPECT_EQ(road1->material->FindProperty("_Texture"), nullptr);
  // The 2 is not objects.size(), which is 3 here: road's two primitives give two objects under one
  // name.
  EXPECT_TRUE(log.Contains("GLTF: Finished loading and adding 2 objects to scene"));

  reader.ClearResults();
  EXPECT_TRUE(reader.objects.empty());
  EXPECT_EQ(scene->gameObjects.size(), 3u) << "the objects stay in the scene";
}

TEST_F(GltfLoad, MissingBlendShaderFallsBackToTheOpaqueOne) {
  GLTFReader reader;
  std::pair<Shader*, Shader*> shaders{opaque, nullptr};
  ASSERT_EQ(reader.Load(path, &gEngine.assetManager, scene, &shaders), 0);
  EXPECT_EQ(reader.materials[1]->shader, opaque);
  // Only the shader falls back; the blend mode still follows the material.
  EXPECT_EQ(reader.materials[1]->blendMode, BLEND_ALPHA);
}

TEST_F(GltfLoad, UnreadableFileCreatesNothing) {
  // The asset manager belongs to the global engine and may already hold meshes, so the count is
  // compared with this one and not with zero.
  const size_t meshes = gEngine.assetManager.meshes.size();
  GLTFReader reader;
  std::pair<Shader*, Shader*> shaders{opaque, blend};
  EXPECT_EQ(reader.Load((dir / "missing.gltf").string(), &gEngine.assetManager, scene, &shaders), -1);
  // This is valid JSON, but it names scene 4 and has no scenes, so the load must refuse it for its
  // content.
  std::ofstream(dir / "bad.gltf") << "{\"asset\":{\"version\":\"2.0\"},\"scene\":4}";
  EXPECT_EQ(reader.Load((dir / "bad.gltf").string(), &gEngine.assetManager, scene, &shaders), -1);
  EXPECT_TRUE(scene->gameObjects.empty());
  EXPECT_EQ(gEngine.assetManager.meshes.size(), meshes);
}

// A model read ahead (as on a loader thread) loads into the same objects as a
// plain Load, its meshes keep the arrays they were made with, and the lines
// of the reading are written by the load, in their order, before its own.
TEST_F(GltfLoad, PreloadedModelLoadsLikeThePlainLoadAndLogsThere) {
  nlohmann::json g = testsupport::Fixture();
  // A glTF scale has three numbers; one is enough to warn about, yet both loads still return 0.
  g["nodes"][0]["scale"] = {1.0}; // a warning of the reading
  std::ofstream(path) << g.dump();
  testsupport::LogCapture log;
  GltfPreload preload;
  PreloadGltfFile(path, preload);
  ASSERT_TRUE(preload.ok);
  EXPECT_TRUE(log.Messages().empty());
  // Taken before the load, because moving a vector hands over its buffer: the same address
  // afterwards proves that nothing was copied.
  const Vertex* arrays = preload.data.meshes[0][0].prepared->vertices.data();

  std::pair<Shader*, Shader*> shaders{opaque, blend};
  GLTFReader ahead;
  ASSERT_EQ(ahead.LoadPreloaded(preload, &gEngine.assetManager, scene, &shaders), 0);
  const std::vector<std::string> preloadedLines = log.Messages();
  log.Clear();
  GLTFReader plain;
  ASSERT_EQ(plain.Load(path, &gEngine.assetManager, scene, &shaders), 0);
  EXPECT_EQ(preloadedLines, log.Messages());
  ASSERT_FALSE(preloadedLines.empty());
  EXPECT_NE(preloadedLines[0].find("has a scale of 1 numbers"), std::string::npos);

  EXPECT_EQ(ahead.objectNames, plain.objectNames);
  ASSERT_EQ(ahead.objects.size(), plain.objects.size());
  for (size_t i = 0; i < ahead.objects.size(); ++i) {
    const GameObject& a = *ahead.objects[i];
    const GameObject& p = *plain.objects[i];
    EXPECT_EQ(a.material->name, p.material->name);
    EXPECT_EQ(a.transform.matrix, p.transform.matrix);
    EXPECT_EQ(a.mesh->indices, p.mesh->indices);
    EXPECT_EQ(a.mesh->boundsMax, p.mesh->boundsMax);
    // Vertex array ids differ between two meshes, so only built or not built is compared.
    EXPECT_EQ(a.mesh->vao != 0, p.mesh->vao != 0);
  }
  EXPECT_EQ(ahead.objects[0]->mesh->vertices.data(), arrays) << "moved in, not copied";
  ASSERT_EQ(ahead.textures.size(), plain.textures.size());
  for (size_t i = 0; i < ahead.textures.size(); ++i) {
    ASSERT_EQ(ahead.textures[i] == nullptr, plain.textures[i] == nullptr);
    if (ahead.textures[i]) {
      EXPECT_EQ(ahead.textures[i]->width, plain.textures[i]->width);
    }
  }

  // A failed read reports at the load, and the load refuses.
  GltfPreload bad;
  PreloadGltfFile((dir / "missing.gltf").string(), bad);
  // Cleared after the failed read, so the line found below must come from LoadPreloaded.
  log.Clear();
  GLTFReader none;
  EXPECT_EQ(none.LoadPreloaded(bad, &gEngine.assetManager, scene, &shaders), -1);
  EXPECT_TRUE(log.Contains("GLTF: Failed to read file"));
  EXPECT_TRUE(none.objects.empty());
}
