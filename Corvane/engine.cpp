#include "engine.h"

#include <cstdio>

#include <sys/utsname.h>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "debug_draw.h"
#include "gl_utils.h"
#include "scene.h"
#include "shader.h"

Engine* Engine::instance = nullptr;

namespace {
struct OsVersion {
  int major = 0;
  int minor = 0;
  int build = 0;
};

// Kernel release "major.minor.patch-...": the patch level serves as the build number.
OsVersion ReadOsVersion() {
  OsVersion v;
  utsname name{};
  if (uname(&name) == 0 && std::sscanf(name.release, "%d.%d.%d", &v.major, &v.minor, &v.build) < 1)
    v = OsVersion{};
  return v;
}
} // namespace

Engine::Engine() {
  instance = this;
}

Engine::~Engine() {
  spdlog::info("Shutting down..");
  DestroyScene();
  if (ImGui::GetCurrentContext()) {
    ImGuiIO& io = ImGui::GetIO();
    if (io.BackendRendererUserData) ImGui_ImplOpenGL3_Shutdown();
    guiPlatform.Shutdown();
    if (io.BackendPlatformUserData) ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
  }
  soloud.deinit();
  // GPU objects only exist, and can only be released, while the context does.
  if (window.initialized && window.handle) assetManager.UnloadGpuObjects();
  if (window.initialized || window.handle) window.Terminate();
  spdlog::info("Goodbye! See you soon!");
  instance = nullptr;
}

int Engine::InitWindow(const WindowSettings* settings) {
  OsVersion os = ReadOsVersion();
  spdlog::info("OS: Linux {}.{}, build: {}", os.major, os.minor, os.build);
  if (window.Init(settings) != 0) return 1;
  // A new context: nothing the state tracking remembers holds in it.
  gGLState.Invalidate();
  ForgetUniformValues();
  DebugDraw::Init(64);
  GLCALL(glEnable(GL_CULL_FACE));
  GLCALL(glEnable(GL_DEPTH_TEST));
  ClearColor(kSkyColor.r, kSkyColor.g, kSkyColor.b, kSkyColor.a);
  return 0;
}

void Engine::Init() {
  if (!window.initialized) {
    spdlog::error("Engine::Init needs a window; call InitWindow first");
    return;
  }
  physics.Init();
  spdlog::info("Initialized Bullet. Version {}", btGetVersion());

  soloud.init(AudioEngine::CLIP_ROUNDOFF, AudioEngine::AUTO, AudioEngine::AUTO, 1024, 2);
  if (const char* backend = soloud.getBackendString())
    spdlog::info("Initialized SoLoud using {} backend. Backend buffer size: {}, output buffer size: {}",
                 backend, soloud.getBackendBufferSize(), soloud.getBackendBufferSize());

  assetManager.Init();
  spdlog::info(
      "Initialized AssetManager with capacities: mesh: {}, texture: {}, shader: {}, material: {}, clips: {}",
      assetManager.meshCapacity, assetManager.textureCapacity, assetManager.shaderCapacity,
      assetManager.materialCapacity, assetManager.audioClipCapacity);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  ImGui_ImplGlfw_InitForOpenGL(window.handle, true);
  ImGui_ImplOpenGL3_Init("#version 130");
  spdlog::info("Initialized imGui");

  // Must follow the GUI backend: replaces its input callbacks and forwards to them.
  input.Init();
  // After both: it chains its callbacks before theirs.
  guiPlatform.Init(window.handle);
  spdlog::info("Initialized input callbacks");

  camera.aspect = window.aspect;
  camera.UpdateProjection();
  camera.UpdateView();
  spdlog::info("Finished initializing engine");
}

bool Engine::BeginFrame() {
  input.Update();

  double t = glfwGetTime();
  deltaTime = static_cast<float>(t - lastTime);
  lastTime = t;

  if (scene) {
    scene->time = static_cast<float>(t);
    if (drawFrameBuffer != appliedDrawFrameBuffer) {
      scene->frameBufferEnabled = drawFrameBuffer;
      // The effect pass leaves the depth test off; without it nothing turns it back on.
      GLCALL(glEnable(GL_CULL_FACE));
      GLCALL(glEnable(GL_DEPTH_TEST));
      appliedDrawFrameBuffer = drawFrameBuffer;
    }
  }

  if (ImGui::GetCurrentContext() && ImGui::GetIO().BackendRendererUserData) {
    ImGui_ImplOpenGL3_NewFrame();
    if (guiPlatform.Ready())
      guiPlatform.NewFrame(input);
    else
      ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
  }

  // Events (a resize rebuilds the frame buffer) and the GUI backend may have
  // bound things directly; the counts start over for this frame.
  gGLState.Invalidate();
  gGLState.ResetStats();
  if (scene && scene->frameBufferExists && scene->frameBufferEnabled) scene->frameBuffer.Bind();
  ClearColor(clearColor);
  if (drawWireframe)
    GLCALL(glPolygonMode(GL_FRONT, GL_LINE));
  else
    GLCALL(glPolygonMode(GL_FRONT, GL_FILL));

  return window.handle && !glfwWindowShouldClose(window.handle);
}

void Engine::EndFrame() {
  if (drawDebugLines) {
    DebugDraw::Render(camera.viewProjection);
    if (debugPhysics) physics.DebugDrawWorld();
  } else {
    DebugDraw::Clear();
  }
  if (scene) scene->DrawFrameBuffer(window.settings.width, window.settings.height);
  if (ImGui::GetCurrentContext() && ImGui::GetIO().BackendRendererUserData) {
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // The GUI renderer sets program, textures and blending itself.
    gGLState.Invalidate();
  }
  window.SwapBuffers();
}

Scene* Engine::CreateScene(int capacity) {
  if (scene) {
    spdlog::warn("Scene already exists. Destroying old scene..");
    DestroyScene();
  }
  scene = new Scene(&assetManager, &camera, capacity);
  // The new scene starts with its own setting: the next frame begin applies the engine's.
  appliedDrawFrameBuffer = scene->frameBufferEnabled;
  return scene;
}

void Engine::DestroyScene() {
  delete scene;
  scene = nullptr;
}
