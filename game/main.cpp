#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>

#include "debug_draw.h"
#include "engine.h"
#include "gl_utils.h"
#include "gltf_reader.h"
#include "scene.h"

// Ask hybrid-graphics drivers for the discrete GPU.
extern "C" {
__attribute__((visibility("default"), used)) int NvOptimusEnablement = 1;
__attribute__((visibility("default"), used)) int AmdPowerXpressRequestHighPerformance = 1;
}

namespace {
bool TakesValue(const char* arg) {
  return std::strcmp(arg, "-r") == 0 || std::strcmp(arg, "--resources-path") == 0 ||
         std::strcmp(arg, "-cfg") == 0;
}

bool HasShader(const AssetManager& assets, std::string_view name) {
  for (size_t i = 1; i < assets.shaders.size(); ++i)
    if (assets.shaders[i].name == name) return true;
  return false;
}

// A free camera: right mouse button looks around, WASD moves, Q/E go down and up, Shift is faster.
struct FreeCamera {
  float yaw = 0.0f, pitch = 0.0f, speed = 20.0f;

  glm::vec3 Direction() const {
    return glm::vec3(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
  }

  void LookAt(Camera& camera, const glm::vec3& target) {
    const glm::vec3 d = target - camera.position;
    if (glm::length(d) < 1e-4f) return;
    const glm::vec3 n = glm::normalize(d);
    pitch = std::asin(std::clamp(n.y, -1.0f, 1.0f));
    yaw = std::atan2(-n.x, -n.z);
    camera.SetDirection(Direction(), glm::vec3(0, 1, 0));
  }

  void Update(Camera& camera, const Input& input, float dt) {
    if (input.IsMouseButtonDown(GLFW_MOUSE_BUTTON_RIGHT)) {
      const glm::vec2 delta = input.GetCursorDelta();
      yaw -= delta.x * 0.004f;
      pitch = std::clamp(pitch - delta.y * 0.004f, -1.5f, 1.5f);
    }
    const glm::vec3 forward = Direction();
    const glm::vec3 right = glm::normalize(glm::cross(forward, glm::vec3(0, 1, 0)));
    glm::vec3 move(0.0f);
    move += forward * float(input.IsDown(GLFW_KEY_W) - input.IsDown(GLFW_KEY_S));
    move += right * float(input.IsDown(GLFW_KEY_D) - input.IsDown(GLFW_KEY_A));
    move.y += float(input.IsDown(GLFW_KEY_E) - input.IsDown(GLFW_KEY_Q));
    const float boost = input.IsDown(GLFW_KEY_LEFT_SHIFT) ? 4.0f : 1.0f;
    // Frame times are capped so that a slow first frame does not fling the camera.
    camera.position += move * speed * boost * std::min(dt, 0.1f);
    camera.SetDirection(forward, glm::vec3(0, 1, 0));
  }
};

// Reads the track into the scene and gives each of its meshes a static collider.
// Returns the bounds of what was read (min > max when nothing was).
std::pair<glm::vec3, glm::vec3> LoadTrack(const std::string& path, Scene* scene) {
  std::pair<glm::vec3, glm::vec3> bounds{glm::vec3(FLT_MAX), glm::vec3(-FLT_MAX)};
  AssetManager& assets = gEngine.assetManager;
  GLTFReader reader;
  std::pair<Shader*, Shader*> shaders{assets.GetShader("standard"), assets.GetShader("standard_blend")};
  if (reader.Load(path, &assets, scene, &shaders) != 0) return bounds;
  for (GameObject* object : reader.objects) {
    if (!object->mesh || !object->mesh->valid) continue;
    object->UpdateBounds();
    bounds.first = glm::min(bounds.first, object->boundsMin);
    bounds.second = glm::max(bounds.second, object->boundsMax);
    if (btBvhTriangleMeshShape* shape = gEngine.physics.CreateMeshShape(*object->mesh))
      gEngine.physics.CreateRigidBodyForObject(shape, 0.0f, object);
  }
  return bounds;
}
} // namespace

int main(int argc, char** argv) {
  std::string resources = "res";
  for (int i = 1; i < argc; ++i) {
    if (TakesValue(argv[i])) {
      if (i + 1 >= argc) {
        spdlog::warn("Missing value for {}", argv[i]);
        break;
      }
      if (std::strcmp(argv[i], "-cfg") != 0) resources = argv[i + 1];
      ++i;
    } else {
      spdlog::warn("Unknown argument: {}", argv[i]);
    }
  }

  if (gEngine.InitWindow(nullptr) != 0) {
    spdlog::error("Could not create the window, exiting");
    return 1;
  }
  AssetManager& assets = gEngine.assetManager;
  assets.meshCapacity = 1024;
  assets.textureCapacity = 256;
  assets.shaderCapacity = 16;
  assets.materialCapacity = 256;
  assets.audioClipCapacity = 64;
  gEngine.physics.bodyCapacity = 1024;
  gEngine.physics.fixedTimeStep = 0.0025f;
  gEngine.Init();
  assets.LoadAll(resources);

  Scene* scene = gEngine.CreateScene(1024);
  const std::string trackPath = (std::filesystem::path(resources) / "maps/dorrow/dorrow.glb").string();
  std::pair<glm::vec3, glm::vec3> bounds{glm::vec3(-10.0f), glm::vec3(10.0f)};
  std::error_code ec;
  if (std::filesystem::exists(trackPath, ec)) {
    auto read = LoadTrack(trackPath, scene);
    if (read.first.x <= read.second.x) bounds = read;
  } else {
    spdlog::warn("No track model at {}", trackPath);
  }
  const glm::vec3 center = (bounds.first + bounds.second) * 0.5f;
  const float radius = std::max(glm::length(bounds.second - bounds.first) * 0.5f, 5.0f);

  Window& window = gEngine.window;
  if (HasShader(assets, "fb_pass")) {
    scene->CreateFrameBuffer(window.settings.width, window.settings.height, 1);
    scene->AddFrameBufferEffect(assets.GetShader("fb_pass"));
  }
  int frameWidth = window.settings.width, frameHeight = window.settings.height;

  // A crate dropped onto the track, drawn as a debug box, with a ray to the ground below it.
  RigidBody crate = gEngine.physics.CreateRigidBodyAt(gEngine.physics.CreateBoxShape(glm::vec3(2.0f)), 50.0f,
                                                      center + glm::vec3(0.0f, radius * 0.25f + 5.0f, 0.0f),
                                                      glm::quat(1, 0, 0, 0));

  Camera& camera = gEngine.camera;
  FreeCamera freeCamera;
  freeCamera.speed = std::max(radius * 0.25f, 10.0f);
  camera.position = center + glm::vec3(0.0f, radius * 0.6f, radius * 1.2f);
  freeCamera.LookAt(camera, center);

  while (gEngine.BeginFrame()) {
    if (gEngine.input.WasPressed(GLFW_KEY_ESCAPE)) break;
    if (scene->frameBufferExists &&
        (window.settings.width != frameWidth || window.settings.height != frameHeight)) {
      frameWidth = window.settings.width;
      frameHeight = window.settings.height;
      scene->ResizeFrameBuffer(frameWidth, frameHeight, false, false);
    }
    freeCamera.Update(camera, gEngine.input, gEngine.deltaTime);
    camera.aspect = window.aspect;
    camera.UpdateProjection();

    gEngine.physics.Step(std::min(gEngine.deltaTime, 0.25f));
    gEngine.physics.SyncTransforms();
    const glm::vec3 cratePosition = crate.GetInterpolatedPosition();
    DebugDraw::Box(cratePosition, glm::vec3(2.0f), glm::vec4(1.0f, 0.6f, 0.1f, 1.0f));
    RaycastHit ground = gEngine.physics.Raycast(cratePosition - glm::vec3(0.0f, 1.05f, 0.0f),
                                                glm::vec3(0, -1, 0), 1000.0f, -1);
    if (ground.HasHit())
      DebugDraw::Line(cratePosition, ground.hitPointWorld, glm::vec4(0.2f, 1.0f, 0.2f, 1.0f));

    scene->Draw();
    gEngine.EndFrame();
  }
  return 0;
}
