#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>

#include "command_line.h"
#include "config_file.h"
#include "config_values.h"
#include "debug_draw.h"
#include "engine.h"
#include "gl_utils.h"
#include "gltf_reader.h"
#include "params.h"
#include "scene.h"

// Ask hybrid-graphics drivers for the discrete GPU.
extern "C" {
__attribute__((visibility("default"), used)) int NvOptimusEnablement = 1;
__attribute__((visibility("default"), used)) int AmdPowerXpressRequestHighPerformance = 1;
}

namespace {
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

// Markers of the track (checkpoint triggers, splat sources, the start and the sun) are not drawn.
bool IsTrackMarker(std::string_view name) {
  return name.starts_with("chk_") || name.starts_with("splatsrc:") ||
         name.find("strt") != std::string_view::npos || name.ends_with("sundir");
}

struct TrackView {
  glm::vec3 boundsMin{FLT_MAX}, boundsMax{-FLT_MAX};
  bool hasStart = false;
  glm::vec3 startPosition{0.0f};
  glm::vec3 startForward{0.0f, 0.0f, 1.0f};
};

// Reads the track into the scene and gives each of its drawn meshes a static collider.
TrackView LoadTrack(const std::string& path, Scene* scene) {
  TrackView view;
  AssetManager& assets = gEngine.assetManager;
  GLTFReader reader;
  std::pair<Shader*, Shader*> shaders{assets.GetShader("standard"), assets.GetShader("standard_blend")};
  if (reader.Load(path, &assets, scene, &shaders) != 0) return view;
  for (size_t i = 0; i < reader.objects.size(); ++i) {
    GameObject* object = reader.objects[i];
    const std::string& name = reader.objectNames[i];
    if (name.find("strt") != std::string::npos) {
      view.hasStart = true;
      view.startPosition = object->transform.position;
      // The object's own matrix, so the rotation means what it means everywhere else.
      const glm::mat4 m = ComposeModelMatrix(glm::vec3(0.0f), object->transform.rotation, glm::vec3(1.0f));
      const glm::vec3 forward(m * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
      if (glm::length(forward) > 1e-6f) view.startForward = glm::normalize(forward);
    }
    if (IsTrackMarker(name)) {
      object->render = false;
      continue;
    }
    if (!object->mesh || !object->mesh->valid) continue;
    object->UpdateBounds();
    view.boundsMin = glm::min(view.boundsMin, object->boundsMin);
    view.boundsMax = glm::max(view.boundsMax, object->boundsMax);
    if (btBvhTriangleMeshShape* shape = gEngine.physics.CreateMeshShape(*object->mesh))
      gEngine.physics.CreateRigidBodyForObject(shape, 0.0f, object);
  }
  return view;
}
} // namespace

int main(int argc, char** argv) {
  CommandLineOptions options;
  ParseArguments(options, argc, argv);
  const std::string resources = options.resourcesPath.empty() ? "res" : options.resourcesPath;
  const std::string configPath = options.configPath.empty() ? "config.ini" : options.configPath;
  configFilePath = configPath;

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
  TrackView track;
  std::error_code ec;
  if (std::filesystem::exists(trackPath, ec))
    track = LoadTrack(trackPath, scene);
  else
    spdlog::warn("No track model at {}", trackPath);
  if (track.boundsMin.x > track.boundsMax.x) {
    track.boundsMin = glm::vec3(-10.0f);
    track.boundsMax = glm::vec3(10.0f);
  }
  const glm::vec3 center = (track.boundsMin + track.boundsMax) * 0.5f;
  const float radius = std::max(glm::length(track.boundsMax - track.boundsMin) * 0.5f, 5.0f);

  // Sky, fog and colours of the map, when the configuration has them.
  glm::vec4 sky = Engine::kSkyColor;
  ConfigData config;
  if (ConfigFile(configPath).Read(config)) {
    SceneUniforms& uniforms = scene->sceneUniforms;
    uniforms.inputColor1 = GetConfigVec4(config, "colors", "fogColor", uniforms.inputColor1);
    uniforms.inputColor2 = GetConfigVec4(config, "colors", "ambientColor", uniforms.inputColor2);
    uniforms.fogParams = glm::vec4(GetConfigFloat(config, "fog", "radiusRange", uniforms.fogParams.x),
                                   GetConfigFloat(config, "fog", "radiusPower", uniforms.fogParams.y),
                                   GetConfigFloat(config, "fog", "heightOffset", uniforms.fogParams.z),
                                   GetConfigFloat(config, "fog", "heightMult", uniforms.fogParams.w));
    sky = glm::vec4(glm::vec3(uniforms.inputColor1), 1.0f);
  } else {
    spdlog::warn("Could not read {}; default colours", configPath);
  }

  Window& window = gEngine.window;
  if (HasShader(assets, "fb_pass")) {
    scene->CreateFrameBuffer(window.settings.width, window.settings.height, 1);
    scene->AddFrameBufferEffect(assets.GetShader("fb_pass"));
  }

  // A crate dropped onto the track, drawn as a debug box, with a ray to the ground below it.
  RigidBody crate = gEngine.physics.CreateRigidBodyAt(gEngine.physics.CreateBoxShape(glm::vec3(2.0f)), 50.0f,
                                                      center + glm::vec3(0.0f, radius * 0.25f + 5.0f, 0.0f),
                                                      glm::quat(1, 0, 0, 0));

  Camera& camera = gEngine.camera;
  FreeCamera freeCamera;
  if (track.hasStart) {
    // Behind and above the start, looking down the road.
    freeCamera.speed = 20.0f;
    camera.position = track.startPosition - track.startForward * 6.0f + glm::vec3(0.0f, 2.2f, 0.0f);
    freeCamera.LookAt(camera, track.startPosition + track.startForward * 12.0f);
  } else {
    freeCamera.speed = std::max(radius * 0.25f, 10.0f);
    camera.position = center + glm::vec3(0.0f, radius * 0.6f, radius * 1.2f);
    freeCamera.LookAt(camera, center);
  }

  while (gEngine.BeginFrame()) {
    if (gEngine.input.WasPressed(GLFW_KEY_ESCAPE)) break;
    ClearColor(sky);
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
