/*
 * Takes the game from its command line to the intro: settings and parameter sets first, then the
 * window with its GL context, then resources, track, car and effects. RunStartup fixes the order,
 * and the steps pass their results on through the GameSession, the global game state and gEngine.
 * The configuration comes before the window because it supplies the window's size, while the
 * shaders, textures and models need the context that OpenWindow makes. The track model is decoded
 * on a loader thread during the loading screen, and LoadTrack joins that thread before using the
 * result. A failing step sets the exit code and returns false; from the resources on it also
 * leaves a text for ShowStartupError.
 */
#include "startup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "cameras.h"
#include "car_audio.h"
#include "car_rendering.h"
#include "config_values.h"
#include "default_car.h"
#include "engine.h"
#include "game_state.h"
#include "game_wiring.h"
#include "gui_menus.h"
#include "gl_utils.h"
#include "input_bindings.h"
#include "messages.h"
#include "particles.h"
#include "physics_callbacks.h"
#include "scene.h"
#include "stage_limits.h"
#include "timing.h"
#include "track.h"

namespace fs = std::filesystem;

namespace {
// The order matters: LoadResources fills session.shaders in this order, and the index constants
// below point into that array. Moving a name means changing its constant too.
constexpr const char* kShaderNames[6] = {"standard", "standard_blend", "car", "emissive", "particle", "splat"};
constexpr int kStandard = 0, kStandardBlend = 1, kCar = 2, kParticle = 4;
constexpr const char* kCarModel = "/cars/vesk12/vesk12.glb";
constexpr int kParticleCapacity = 10000;

// The error_code overload reports a path that cannot be examined as false instead of throwing.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}
} // namespace

// The suffixes come off once each and in this order, so "b.map.ini" becomes "b.map" and then "b",
// while "b.ini" becomes "b" directly. A name that is nothing but a suffix is kept. If the set's
// path is absolute, the path join drops resourcesPath.
std::string TrackModelPath(const std::string& resourcesPath, const std::string& mapIniPath) {
  const fs::path ini(mapIniPath);
  std::string stem = ini.filename().string();
  for (const char* suffix : {".ini", ".map"})
    if (stem.size() > std::string_view(suffix).size() && stem.ends_with(suffix))
      stem.resize(stem.size() - std::string_view(suffix).size());
  return (fs::path(resourcesPath) / ini.parent_path() / (stem + ".glb")).string();
}

// An option left empty keeps the session's default. The global configFilePath is set last so that
// it holds the path finally chosen.
void ReadCommandLine(GameSession& session, int argc, const char* const* argv) {
  ParseArguments(session.options, argc, argv);
  if (!session.options.resourcesPath.empty()) session.resourcesPath = session.options.resourcesPath;
  if (!session.options.configPath.empty()) session.configPath = session.options.configPath;
  configFilePath = session.configPath;
}

void ReadConfiguration(GameSession& session) {
  // The configuration changes the engine's default window settings.
  session.windowSettings = gEngine.window.settings;
  // The lines below change the session's copy of the window settings; the engine gets them when
  // OpenWindow passes them to InitWindow.
  ConfigData data;
  session.configRead = ConfigFile(session.configPath).Read(data);
  if (session.configRead) {
    WindowSettings& w = session.windowSettings;
    w.fullscreenMode = GetConfigInt(data, "screen", "fullscreen", 0) > 0 ? 1 : 0;
    w.width = GetConfigInt(data, "screen", "width", 800);
    w.height = GetConfigInt(data, "screen", "height", 600);
    // Past this the frame buffer cannot be built and X refuses the window.
    constexpr int kMaxWindowSide = 16384;
    // One bad side replaces both, so the shape stays sensible: 0 x 1080 becomes 800 x 600, not 800
    // x 1080.
    if (w.width < 1 || w.height < 1 || w.width > kMaxWindowSide || w.height > kMaxWindowSide) {
      spdlog::warn("Window size {} x {} in {} is outside 1 to {}; using 800 x 600", w.width, w.height,
                   session.configPath, kMaxWindowSide);
      w.width = 800;
      w.height = 600;
    }
    w.vsync = GetConfigInt(data, "screen", "vsync", 1);
    gEngine.assetManager.defaultTextureParams.mipBias = GetConfigFloat(data, "graphics", "mipBias", -1.5f);
    // The scale is reversed and cut off at 0: the default 1 gives level 3, and 4 or more gives 0.
    gEngine.log.flushLevel = std::max(0, 4 - GetConfigInt(data, "log", "flushOnLevel", 1));
    gEngine.log.ApplyFlushLevel();
    ReadParamSet(game.configParams, data);
    // The start entries and the input bindings are registered just before their sets are read,
    // because a set needs its entries to know where the values go.
    game.startParams.AddBoolInSection("start", "overrideStartPosition", &game.overrideStartPosition);
    game.startParams.AddVec3InSection("start", "startPosition", &game.startPosition);
    game.startParams.AddVec3InSection("start", "startRotation", &game.startRotation);
    ReadParamSet(game.startParams, data);
    inputBindings.Register();
    ReadParamSet(inputBindings.registry, data);
    spdlog::info("Finished reading ini values");
  } else {
    spdlog::error("Failed reading ini");
  }
  // Applied after the file so that the command line wins, and outside the branch so that it also
  // works when the configuration could not be read.
  if (!session.options.carOverride.empty()) game.carId = session.options.carOverride;
  if (!session.options.mapOverride.empty()) game.mapIniPath = session.options.mapOverride;
}

// Runs after ReadConfiguration, which settles the car id and the map path, overrides included.
void LoadParameterSets(GameSession& session) {
  session.carSetPath = LoadParamSet(game.carParams);
  session.mapSetPath = LoadParamSet(game.mapParams);
  const std::string& config = session.configPath;
  session.paramFiles[0] = {config, &game.configParams};
  session.paramFiles[1] = {config, &inputBindings.registry};
  session.paramFiles[2] = {config, &game.startParams};
  session.paramFiles[3] = {session.carSetPath.string(), &game.carParams};
  session.paramFiles[4] = {session.mapSetPath.string(), &game.mapParams};
  // The model path is built with an empty resources folder, so moving or renaming that folder does
  // not change this part of the key.
  game.mapKey = RecordMapKey(session.mapSetPath.string(), TrackModelPath(std::string(), game.mapIniPath));
  // The menu uses its own order: bindings, configuration, car, map, start. An index into
  // guiState.files is therefore not an index into session.paramFiles.
  guiState.files = {session.paramFiles[1], session.paramFiles[0], session.paramFiles[3], session.paramFiles[4],
                    session.paramFiles[2]};
  // Kept now because EnterIntro overwrites the camera's field of view with the intro's.
  guiState.configuredFov = gEngine.camera.fov;
}

void ReadSurfacesAndSplats(GameSession& session) {
  ConfigData data;
  if (ConfigFile(session.mapSetPath.string()).Read(data)) {
    AssetManager& assets = gEngine.assetManager;
    // The current value serves as the default, so a map without its own mipBias keeps the one from
    // the configuration.
    assets.defaultTextureParams.mipBias =
        GetConfigFloat(data, "graphics", "mipBias", assets.defaultTextureParams.mipBias);
    for (const auto& [section, keys] : data) {
      spdlog::info("Segment: {}", section);
      // The part after the prefix is the name: "surface:gravel" gives "gravel". The 8 and the 6
      // below are the lengths of the two prefixes and must change with them.
      if (section.starts_with("surface:")) {
        const std::string name = section.substr(8);
        session.configSurfaces[name] = ReadSurfaceSection(data, section, name);
        spdlog::info("Found surface! {}", name);
      } else if (section.starts_with("splat:")) {
        const SplatDefinition& d =
            session.splatDefinitions.emplace_back(ReadSplatSection(data, section, section.substr(6)));
        spdlog::info("Found splat: '{}', 0: '{}', R: '{}', G: '{}', B: '{}'", d.id, d.channelSurfaceNames[0],
                     d.channelSurfaceNames[1], d.channelSurfaceNames[2], d.channelSurfaceNames[3]);
      }
    }
  }
  // The car takes its four channel surfaces from the first splat definition; further ones do not
  // affect them.
  if (!session.splatDefinitions.empty()) {
    const SplatDefinition& first = session.splatDefinitions.front();
    for (int c = 0; c < 4; ++c) {
      // try_emplace leaves a configured surface untouched and adds a default one for an unknown
      // name, with its name emptied. The car keeps pointers into this map. Later insertions into a
      // std::map do not move its entries, but erasing one of these would leave the car with a
      // dangling pointer.
      auto [it, added] = session.configSurfaces.try_emplace(first.channelSurfaceNames[c]);
      if (added) it->second.name.clear();
      game.pcar.channelSurfaces[c] = &it->second;
    }
  }
}

// Must run before OpenWindow, which hands the title to the window along with the other settings.
void SetCarNameAndWindowTitle(GameSession& session) {
  game.carDisplayName = "vesk12 (demo)";
  session.windowSettings.title = "Kestravel - Demo";
}

void SetGameAssetCapacities(AssetManager& assets) {
  if (assets.initialized) return;
  assets.meshCapacity = 1024;
  assets.textureCapacity = 256;
  assets.shaderCapacity = 16;
  assets.materialCapacity = 256;
  assets.audioClipCapacity = 64;
}

// On failure startupError stays empty, since there is no window to show it in; the log and the
// exit code are the only signs.
bool OpenWindow(GameSession& session) {
  if (gEngine.InitWindow(&session.windowSettings) != 0) {
    // Nothing of GL may be touched without a context.
    spdlog::error("Could not create the window or its OpenGL context; exiting");
    session.exitCode = 1;
    return false;
  }
  if (game.maximized) gEngine.window.Maximize();
  SetGameAssetCapacities(gEngine.assetManager);
  if (!gEngine.physics.initialized) gEngine.physics.bodyCapacity = 1024;
  // Set before Init, like the capacities. The step is 0.0025 s, or 400 a second, and the mass
  // limits in stage_limits.h are worked out from the same constant, so the two must not drift
  // apart.
  gEngine.physics.fixedTimeStep = kCarSubStep;
  gEngine.Init();
  gEngine.input.SetMouseLock(true);
  gEngine.assetManager.defaultTextureParams.filtering = GL_NEAREST;
  return true;
}

// The track preload starts before the first frame, so the decoding already runs while the image is
// drawn.
void ShowLoadingScreen(GameSession& session) {
  StartTrackPreload(session);
  // Read from the working directory: the play folder holds it, the resources do not.
  const TextureParams params{GL_NEAREST, GL_REPEAT, true, 0.0f};
  Texture* texture = gEngine.assetManager.LoadTexture("loading.png", params);
  if (texture && texture->buffer) texture->Build();
  session.loadingTexture = texture;
  for (int i = 0; i < 3; ++i) {
    gEngine.BeginFrame();
    ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    DrawCenteredImage(texture, 0.25f);
    gEngine.EndFrame();
  }
}

void StartTrackPreload(GameSession& session) {
  // Decoding the model's images and building its colliders needs no GL: it runs
  // while the loading screen waits for the driver; LoadAll joins it.
  auto preload = std::make_shared<TrackPreload>();
  const std::string path = TrackModelPath(session.resourcesPath, game.mapIniPath);
  session.trackPreload = preload;
  // The task holds its own shared pointer and a copy of the path, so both outlive this function.
  // The loader thread writes to the preload, so nothing else may read its contents until
  // JoinLoaderTasks has returned.
  gEngine.assetManager.StartLoaderTask([preload, path] { PreloadTrack(path, *preload); });
}

bool LoadResources(GameSession& session) {
  AssetManager& assets = gEngine.assetManager;
  // Without the folder nothing else can load: say so, not what fails after it.
  if (assets.LoadAll(session.resourcesPath) != 0) {
    // Separates a missing folder from one whose contents failed to load, so the player gets the
    // fitting message. The error_code keeps the test from throwing.
    std::error_code ec;
    const bool exists = fs::exists(session.resourcesPath, ec);
    session.startupError =
        (exists ? "Resources could not be loaded from:\n" : "Resources folder not found:\n") + session.resourcesPath;
    session.exitCode = 1;
    return false;
  }
  session.shadowBlobTexture = assets.GetTexture("vesk_12_shadow_blob");
  session.shadowBlobTexture->params = {GL_NEAREST, GL_CLAMP_TO_EDGE, true, 0.0f};
  // The scene has to exist before LoadTrack, LoadCar and InitWorldEffects, which all dereference
  // gEngine.scene.
  gEngine.CreateScene(game.objectCapacity);
  for (int i = 0; i < 6; ++i)
    session.shaders[i] = assets.GetShader(kShaderNames[i]);
  return true;
}

bool LoadTrack(GameSession& session) {
  const std::string path = TrackModelPath(session.resourcesPath, game.mapIniPath);
  std::pair<Shader*, Shader*> pair{session.shaders[kStandard], session.shaders[kStandardBlend]};
  // The join comes before the first look at the preload: its fields belong to the loader thread
  // until then, and reading them earlier would be a data race.
  gEngine.assetManager.JoinLoaderTasks();
  // Only a finished read of this very file stands in for reading it now.
  std::shared_ptr<TrackPreload> preload = std::move(session.trackPreload);
  if (preload && (preload->failed || preload->model.path != path)) preload.reset();
  // Called after the file is known to exist; 0 means success. Both ways end in the same reader, so
  // what follows need not know which one ran.
  const auto load = [&] {
    return preload ? session.reader.LoadPreloaded(preload->model, &gEngine.assetManager, gEngine.scene, &pair)
                   : session.reader.Load(path, &gEngine.assetManager, gEngine.scene, &pair);
  };
  // Without the track there is no ground: the car would fall forever.
  if (!FileExists(path) || load() != 0) {
    session.startupError = "Track model not found or unreadable:\n" + path;
    spdlog::error("Track model not found or unreadable at `{}`", path);
    session.exitCode = 1;
    return false;
  }
  TrackInputs inputs;
  inputs.splatDefinitions = &session.splatDefinitions;
  inputs.configSurfaces = &session.configSurfaces;
  inputs.splats = &session.splats;
  // A raw pointer into the preload. It stays valid through ParseTrack because the local shared
  // pointer lives until this function returns.
  inputs.prebuilt = preload ? &preload->colliders : nullptr;
  // A track without a start marker starts where the configuration says.
  game.trackStartPosition = game.startPosition;
  // Position and rotation belong together: PlaceCarAtStart falls back to this pair when a
  // requested start lies outside the stage.
  game.trackStartRotation = game.startRotation;
  const TrackResult track =
      ParseTrack(*gEngine.scene, gEngine.physics, gEngine.assetManager, game, game.pcar, inputs);
  session.sunObject = track.sunObject;
  return true;
}

// The file read is kCarModel; game.carModelName supplies just the stem that SetupCarMaterials
// gets.
bool LoadCar(GameSession& session) {
  AssetManager& assets = gEngine.assetManager;
  spdlog::info("carModelName: {}", game.carModelName);
  const std::string stem = fs::path(game.carModelName).stem().string();
  spdlog::info("carId: {}", stem);
  const std::string path = session.resourcesPath + kCarModel;
  spdlog::info("Loading car model from: {}", path);
  // Without the model the car has no parts: name the file, not the missing collider.
  if (!FileExists(path)) {
    spdlog::error("Car model not found at `{}`", path);
    session.startupError = "Car model not found:\n" + path;
    session.exitCode = 1;
    return false;
  }
  // The same reader has just loaded the track. Its results are cleared so that the object list
  // taken below holds the car's objects and not the track's.
  session.reader.ClearResults();
  std::pair<Shader*, Shader*> pair{session.shaders[kCar], session.shaders[kStandardBlend]};
  if (session.reader.Load(path, &assets, gEngine.scene, &pair) != 0) {
    spdlog::error("Car model unreadable at `{}`", path);
    session.startupError = "Car model unreadable:\n" + path;
    session.exitCode = 1;
    return false;
  }
  // A copy, because the reader is released further down while InitCarRendering still needs the
  // list.
  const std::vector<GameObject*> carObjects = session.reader.objects;
  Material* bodyMaterial = SetupCarMaterials(assets, carObjects, stem, session.shadowBlobTexture);

  // Smoke particles.
  Material* smoke = assets.CreateMaterial("smoke", session.shaders[kParticle]);
  smoke->blendMode = BLEND_ALPHA;
  smoke->AddTexture("_Texture", assets.GetTexture("smoke"));
  session.particleSystem = std::make_unique<ParticleSystem>(smoke, kParticleCapacity);
  // The session owns the particle system and the game holds a plain pointer, which must not be
  // used once the session has let go of it.
  game.particleSystem = session.particleSystem.get();

  // Runs after the car and smoke materials exist so that they get the texture as well; a material
  // created later is not covered by this loop.
  for (Material& material : assets.materials)
    material.AddTexture("_BlobTexture", session.shadowBlobTexture);

  Camera& camera = gEngine.camera;
  camera.position = glm::vec3(0.0f, 2.0f, -2.0f);
  camera.UpdateProjection();
  InitCameras(gEngine);

  InstallPhysicsCallbacks(gEngine.physics);
  if (btDiscreteDynamicsWorld* world = gEngine.physics.dynamicsWorld)
    world->setGravity(btVector3(game.gravity.x, game.gravity.y, game.gravity.z));

  std::string reason;
  // Any result but 0 is a failure. The reason it fills in is shown with the model's path on the
  // line below it.
  if (AssembleCar(*gEngine.scene, gEngine.physics, assets, carObjects, bodyMaterial, game, car,
                  session.placeholder, session.carParts, &reason) != 0) {
    session.startupError = reason + ":\n" + path;
    session.exitCode = 1;
    return false;
  }
  session.reader.Release();
  InitCarRendering(assets, session.carParts, carObjects);
  return true;
}

void InitWorldEffects(GameSession& session) {
  InitCarAudio(gEngine.assetManager, gEngine.soloud);
  Scene& scene = *gEngine.scene;
  scene.sceneUniforms = game.sceneUniforms;
  // The world shaders are the whole fog colour from the fog range on.
  scene.fullFogShaders = {gEngine.assetManager.GetShader("standard"), gEngine.assetManager.GetShader("splat")};
  // The frame buffer follows the settings held by the window itself, not the request in
  // session.windowSettings.
  const WindowSettings& w = gEngine.window.settings;
  scene.CreateFrameBuffer(w.width, w.height, 2);
  scene.AddFrameBufferEffect(gEngine.assetManager.GetShader("fb_pass"));
  BuildSunRays(session.sunObject);
  gEngine.input.SetRawMouseMotion(true);
  ImGui::GetStyle().WindowRounding = 0.0f;
}

// The menu receives pointers into the session, so the session must stay in place for as long as
// the menu uses them.
void EnterIntro(GameSession& session) {
  if (StageIsTimed()) LoadRecords();
  session.introTexture = gEngine.assetManager.GetTexture("intro");
  guiState.introTexture = session.introTexture;
  guiState.particleRandom = &particleEffects.rng;
  guiState.configSurfaces = &session.configSurfaces;
  guiState.splatDefinitions = &session.splatDefinitions;
  gEngine.camera.fov = game.introCameraFoV;
  // The projection is computed from the field of view, so it has to be updated after the change to
  // take effect.
  gEngine.camera.UpdateProjection();
}

bool RunStartup(GameSession& session, int argc, const char* const* argv) {
  ReadCommandLine(session, argc, argv);
  WireGameHooks(car, game);
  // The shipped car is the default of the car set: without a readable
  // configuration (or with keys missing) the car still stands on its wheels.
  ApplyDefaultCar(game.pcar, car);
  // Comes after the shipped car is applied and before any file is read, so values from the files
  // land on top of the defaults.
  RegisterAllParams();
  ReadConfiguration(session);
  LoadParameterSets(session);
  ReadSurfacesAndSplats(session);
  SetCarNameAndWindowTitle(session);
  if (!OpenWindow(session)) return false;
  ShowLoadingScreen(session);
  // The chain stops at the first failure. The order is needed: LoadTrack and LoadCar use the scene
  // and the shaders that LoadResources prepared, and the text shown is that of the step that
  // failed.
  if (!LoadResources(session) || !LoadTrack(session) || !LoadCar(session)) {
    ShowStartupError(session);
    return false;
  }
  InitWorldEffects(session);
  EnterIntro(session);
  return true;
}

// Blocks for up to 8 seconds and returns at once when there is no text or no window.
void ShowStartupError(const GameSession& session) {
  if (session.startupError.empty() || !gEngine.window.handle) return;
  std::string oneLine = session.startupError;
  // The text has line breaks for the screen; the log gets it on one line, as "Car model not found:
  // " followed by the path.
  std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
  spdlog::info("Showing the start-up error: {}", oneLine);
  const double until = glfwGetTime() + 8.0;
  while (glfwGetTime() < until && gEngine.BeginFrame()) {
    ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    // The pivot of 0.5, 0.5 puts the box's own middle on the middle of the display, whatever size
    // the text gives it.
    ImGui::SetNextWindowPos(ImVec2(d.x * 0.5f, d.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Startup Error", nullptr, OverlayWindowFlags())) {
      ImGui::SetWindowFontScale(1.25f);
      // Passed through "%s" because the text contains a path, and a percent sign in it would
      // otherwise be taken as a format.
      ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.3f, 1.0f), "%s", session.startupError.c_str());
      ImGui::TextUnformatted("Press any key to quit");
    }
    // ImGui requires End for each Begin, also when Begin returned false, so it stands outside the
    // branch.
    ImGui::End();
    const bool key = gEngine.input.anyKeyPressed;
    gEngine.EndFrame();
    // Leaves after EndFrame and not at the key test, so that a frame that was begun is also ended.
    if (key) break;
  }
}
