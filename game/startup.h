#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "car_assembly.h"
#include "command_line.h"
#include "game_object.h"
#include "gltf_reader.h"
#include "params.h"
#include "particles.h"
#include "surfaces.h"
#include "window.h"

class AssetManager;
class Shader;
class Texture;

// Everything main keeps from the start-up to the clean-up after the frame loop.
struct TrackPreload;

struct GameSession {
  CommandLineOptions options;
  std::string resourcesPath = "res";
  std::string configPath = "config.ini";
  WindowSettings windowSettings;
  bool configRead = false;
  std::filesystem::path carSetPath, mapSetPath;
  ParamFile paramFiles[5]; // config, bindings, start, car, map
  std::map<std::string, SurfaceInfo> configSurfaces;
  std::vector<SplatDefinition> splatDefinitions;
  SplatList splats;
  GLTFReader reader;
  // The track model read ahead on a loader thread while the loading screen shows.
  std::shared_ptr<TrackPreload> trackPreload;
  Shader* shaders[6] = {}; // standard, standard_blend, car, emissive, particle, splat
  Texture* loadingTexture = nullptr;
  Texture* shadowBlobTexture = nullptr;
  Texture* introTexture = nullptr;
  GameObject placeholder; // stands for a missing car part
  CarParts carParts;
  GameObject* sunObject = nullptr;
  std::unique_ptr<ParticleSystem> particleSystem; // its GL objects go in the clean-up
  std::string startupError; // shown on screen before the program stops
  int exitCode = 0;
};

// The track model of a map set: the ".glb" of the set's folder and stem
// ("maps/dorrow/dorrow.map.ini" gives "<res>/maps/dorrow/dorrow.glb").
std::string TrackModelPath(const std::string& resourcesPath, const std::string& mapIniPath);

// Start-up steps, in the order main runs them. A step returning false ends
// the start-up; session.exitCode then says why (non-zero).
// The options, the resources folder and the configuration path.
void ReadCommandLine(GameSession& session, int argc, const char* const* argv);
// The engine's window settings as changed by the configuration file, and the
// values and sets it holds. RunStartup wires the game's hooks, applies the
// shipped car and registers the parameters before it.
void ReadConfiguration(GameSession& session);
void LoadParameterSets(GameSession& session);
void ReadSurfacesAndSplats(GameSession& session);
void SetCarNameAndWindowTitle(GameSession& session);
// The asset lists' sizes for the stage and the car, before the manager starts.
void SetGameAssetCapacities(AssetManager& assets);
bool OpenWindow(GameSession& session);
// Starts reading the track model on a loader thread (called by the loading screen).
void StartTrackPreload(GameSession& session);
void ShowLoadingScreen(GameSession& session);
// False (with the error to show) when the resources folder cannot be loaded.
bool LoadResources(GameSession& session);
bool LoadTrack(GameSession& session);
// False (with the error to show) when the car model is missing or unreadable,
// or has no collider.
bool LoadCar(GameSession& session);
void InitWorldEffects(GameSession& session);
void EnterIntro(GameSession& session);

// All of the above in order; false when the program must stop (exitCode set).
bool RunStartup(GameSession& session, int argc, const char* const* argv);

// Frames that show the start-up error until a key, the window's close or a
// few seconds, so a player sees why the game stops.
void ShowStartupError(const GameSession& session);
