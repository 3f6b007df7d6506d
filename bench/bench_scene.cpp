/*
 * Times a scene's per-frame preparation and culling as the camera turns on the spot above
 * scattered objects. The assets, camera and scene are set up once, untimed; the scene holds
 * pointers to the other two and to the meshes and materials, so they are declared before it. Each
 * iteration turns the camera, calls PrepareFrame and only then asks ShouldDraw about both object
 * lists.
 */
#include <benchmark/benchmark.h>
#include <random>

#include "asset_manager.h"
#include "camera.h"
#include "scene.h"

namespace {

// One frame's CPU work of the scene without GL: camera matrices, frustum,
// transparent copies sorted back to front, and the per-object cull of both
// passes (2048 objects, 256 of them transparent).
void BM_SceneCullSort(benchmark::State& state) {
  AssetManager assets;
  assets.materialCapacity = 4;
  assets.Init();
  Material* opaque = assets.CreateMaterial("opaque", nullptr);
  Material* glass = assets.CreateMaterial("glass", nullptr);
  glass->blendMode = BLEND_ALPHA;
  Mesh* mesh = assets.AddMesh({Vertex{{1, 1, 1}}, Vertex{{-1, 0, 0}}, Vertex{{0, -1, 0}}}, {0, 1, 2}, "m", 0);

  Camera camera;
  camera.position = {0, 2, 0};
  camera.aspect = 16.0f / 9.0f;
  camera.UpdateProjection();
  Scene scene(&assets, &camera, 2048);
  // The fixed seed repeats the same layout from run to run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-400.0f, 400.0f), scale(0.5f, 4.0f);
  for (int i = 0; i < 2048; ++i) {
    GameObject* o = scene.CreateObject("o", mesh, i % 8 == 0 ? glass : opaque);
    o->transform.position = {pos(rng), pos(rng) * 0.05f, pos(rng)};
    o->transform.scale = glm::vec3(scale(rng));
  }
  float yaw = 0.0f;
  int visible = 0;
  for (auto _ : state) {
    // Turning a little each time gives the frustum and the cull a new view in every iteration.
    yaw += 0.01f;
    camera.SetYawPitch({yaw, 0.0f});
    scene.PrepareFrame();
    // Reset per frame, so the counter reports the last frame's visible objects and not a running
    // total.
    visible = 0;
    for (GameObject& o : scene.gameObjects)
      visible += scene.ShouldDraw(o, true);
    for (GameObject& o : scene.transparentObjects)
      visible += scene.ShouldDraw(o, false);
    benchmark::DoNotOptimize(visible);
  }
  state.counters["visible"] = visible;
  state.counters["transparent"] = static_cast<double>(scene.transparentObjects.size());
}
BENCHMARK(BM_SceneCullSort)->Unit(benchmark::kMicrosecond);

} // namespace
