#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "asset_tree.h"
#include "game_state.h"
#include "gltf_fixture.h"
#include "log_capture.h"
#include "temp_files.h"
#include "track.h"
#include "track_fixture.h"

namespace {

// The fixture model with more nodes over its mesh: a tree and a checkpoint get
// no mesh collider, and a node with a bad translation leaves a warning.
std::string WriteModel(const testsupport::TempDir& dir) {
  nlohmann::json g = testsupport::Fixture();
  const int first = static_cast<int>(g["nodes"].size());
  g["nodes"].push_back({{"name", "tree_01"}, {"mesh", 0}});
  g["nodes"].push_back({{"name", "chk_a.001"}, {"mesh", 0}});
  g["nodes"].push_back({{"name", "verge"}, {"mesh", 0}, {"translation", {1.0, 2.0}}});
  for (int i = first; i < first + 3; ++i)
    g["scenes"][0]["nodes"].push_back(i);
  const std::string path = (dir / "stage.gltf").string();
  testsupport::WriteFile(path, g.dump());
  return path;
}

// Objects as the reader makes them (node order, one per primitive), without GL.
void AddObjects(testsupport::TrackScene& world, GltfModelData& data) {
  std::vector<Mesh*> meshes;
  for (GltfPrimitiveData& p : data.meshes[0])
    meshes.push_back(world.assets.AddMesh(std::move(*p.prepared), p.name));
  for (const GltfNodeData& node : data.nodes) {
    if (node.mesh < 0) {
      world.Add(node.name, world.assets.GetDefaultMesh(), world.assets.GetDefaultMaterial());
      continue;
    }
    for (size_t i = 0; i < meshes.size(); ++i) {
      const int m = data.meshes[0][i].material;
      world.Add(node.name, meshes[i],
                m >= 0 ? world.MaterialNamed(data.materials[size_t(m)].name)
                       : world.assets.GetDefaultMaterial());
    }
  }
}

} // namespace

// The stage's model is read and its colliders built on a loader thread while
// the main thread walks the resources; the parse then takes those colliders.
TEST(TrackPreloadThreads, CollidersBuiltAheadAreTheOnesTheParseUses) {
  testsupport::TempDir dir("preload");
  const std::string path = WriteModel(dir);
  testsupport::TempDir resources("preload-res");
  testsupport::MakeTree(resources.Path());

  testsupport::TrackScene world;
  auto preload = std::make_shared<TrackPreload>();
  testsupport::LogCapture log;
  world.assets.StartLoaderTask([preload, path] { PreloadTrack(path, *preload); });
  world.assets.LoadAll(resources.Path().string(), false); // joins the task with its own loaders
  EXPECT_TRUE(world.assets.pendingLoaders.empty());

  ASSERT_TRUE(preload->model.ok);
  ASSERT_FALSE(preload->failed);
  EXPECT_FALSE(log.Contains("has a translation of")) << "the thread's lines wait for the load";
  ASSERT_EQ(preload->model.log.size(), 1u);
  EXPECT_NE(preload->model.log[0].second.find("GLTF: node verge has a translation of 2 numbers"),
            std::string::npos);

  // road and verge, each over both primitives; not the tree, the checkpoint or the marker.
  ASSERT_EQ(preload->colliders.shapes.size(), 4u);
  std::set<const btCollisionShape*> built;
  for (const PrebuiltMeshCollider& c : preload->colliders.shapes) {
    ASSERT_NE(c.parts.shape, nullptr);
    ASSERT_NE(c.edges, nullptr);
    EXPECT_EQ(c.parts.shape->getTriangleInfoMap(), c.edges.get()) << "edge info made with the shape";
    built.insert(c.parts.shape);
  }

  AddObjects(world, preload->model.data);
  GameState state;
  std::vector<SplatDefinition> definitions;
  std::map<std::string, SurfaceInfo> surfaces;
  SplatList splats;
  TrackInputs inputs{&definitions, &surfaces, &splats};
  inputs.prebuilt = &preload->colliders;
  const TrackResult result = ParseTrack(*world.scene, world.physics, world.assets, state, state.pcar, inputs);
  EXPECT_EQ(result.staticMeshes, 4);
  for (const PrebuiltMeshCollider& c : preload->colliders.shapes)
    EXPECT_EQ(c.parts.shape, nullptr) << "every collider built ahead was taken";

  std::set<const btCollisionShape*> used;
  btCollisionObjectArray& objects = world.physics.dynamicsWorld->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i)
    if (objects[i]->getUserPointer()) used.insert(objects[i]->getCollisionShape());
  EXPECT_EQ(used, built);
}

TEST(TrackPreloadThreads, AnUnreadableModelKeepsItsErrorsForTheLoad) {
  testsupport::TempDir dir("preload-bad");
  const std::string path = (dir / "stage.gltf").string();
  testsupport::WriteFile(path, "{ not json");
  AssetManager assets;
  assets.Init();
  TrackPreload preload;
  testsupport::LogCapture log;
  assets.StartLoaderTask([&] { PreloadTrack(path, preload); });
  assets.JoinLoaderTasks();
  EXPECT_FALSE(preload.model.ok);
  EXPECT_TRUE(preload.colliders.shapes.empty());
  EXPECT_TRUE(log.Messages().empty());
  ASSERT_FALSE(preload.model.log.empty());
  EXPECT_EQ(preload.model.log.back().second, "GLTF: Failed to parse gltf");
}
