// The asset manager's folder walk, loader threads and sound clips.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>

#include <spdlog/spdlog.h>
#include <stb_image.h>

#include "asset_manager.h"

namespace fs = std::filesystem;

namespace {

// Textures and clips are stored under the file's stem: "art/rock.png" gives "rock", so files in
// different folders can share one name.
std::string Stem(std::string_view path) {
  return fs::path(path).stem().string();
}

// Path and name come by value so that a loader thread owns its copies. The texture pointer holds
// because the vector never grows past its reservation. No mutex is held while decoding, so other
// code must wait for the join before it reads the pixels.
void DecodeTexture(Texture* texture, std::string path, std::string name, TextureParams params) {
  texture->params = params;
  if (texture->LoadFromFile(path))
    spdlog::info("AssetManager: Loaded Texture: {}", name);
  else
    spdlog::error("AssetManager: Failed to decode texture {} from {}", name, path);
}

// Capacity test and append in one critical section; null when full or before Init.
AudioClip* ReserveClip(AssetManager& assets, const std::string& name) {
  std::lock_guard lock(assets.audioClipMutex);
  if (assets.audioClips.empty()) return nullptr;
  // The placeholder counts too: with 64 reserved, 63 clips fit, and the next call finds size 64
  // and gets null. Growing further would reallocate the vector under running decodes.
  if (assets.audioClips.size() >= assets.reservedAudioClips) {
    spdlog::error("Audio clips over capacity, maximum capacity: {}", assets.audioClipCapacity);
    return nullptr;
  }
  // Both appends happen under the lock so that index i means the same clip in both vectors. Names
  // are not tested for duplicates: fire.ogg and fire.wav each take a slot, and GetAudioClip
  // returns the one added first.
  assets.audioClipNames.push_back(name);
  return &assets.audioClips.emplace_back();
}

void DecodeClip(AudioClip* clip, std::string path, std::string name) {
  if (clip->load(path) == 0)
    spdlog::info("AssetManager: Loaded Audio clip: {}", name);
  else
    spdlog::error("AssetManager: Failed to load audio clip {} from {}", name, path);
}

// Runs a decode on its own thread, or at once when threads are off or cannot be made.
template <typename F, typename... Args>
void Launch(std::vector<std::thread>& threads, bool useThreads, F f, Args... args) {
  if (useThreads) {
    try {
      // Copies: a thread that cannot start has already taken what was moved into it.
      threads.emplace_back(f, args...);
      return;
    } catch (const std::system_error& e) {
      spdlog::warn("AssetManager: no loader thread ({}), decoding on this thread", e.what());
    }
  }
  f(std::move(args)...);
}

// Depth-first, entries sorted by name; a folder already visited (through a
// link) is not entered again, so link loops end.
void Walk(AssetManager& assets, std::vector<std::thread>& threads, const fs::path& folder,
          std::set<fs::path>& visited) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) {
    spdlog::error("AssetManager: cannot resolve {}: {}", folder.string(), ec.message());
    return;
  }
  if (!visited.insert(canonical).second) {
    spdlog::warn("AssetManager: {} was already visited, skipped", folder.string());
    return;
  }
  std::vector<fs::directory_entry> entries;
  // An error stops the listing but not the walk: entries read before it are still sorted and
  // loaded.
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(*it);
  if (ec) spdlog::error("AssetManager: cannot read {} fully: {}", folder.string(), ec.message());
  // Directory order is unspecified, so sorting makes slot indices and the winner among equal names
  // repeatable. The comparison is by character, which puts a10.png before a2.png.
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename().string() < b.path().filename().string();
  });

  const TextureParams folderParams{GL_NEAREST, GL_REPEAT, true, 0.0f};
  for (const fs::directory_entry& entry : entries) {
    std::error_code statusError;
    // This follows links, so a linked folder is entered too; the visited set is what stops a loop.
    // A failed status test yields false and the entry is treated as a file.
    if (entry.is_directory(statusError)) {
      Walk(assets, threads, entry.path(), visited);
      continue;
    }
    const std::string path = entry.path().string();
    const std::string extension = entry.path().extension().string();
    // Extensions must match exactly, including case; files with others are passed over silently.
    if (extension == ".png") {
      // Capacity, duplicate and slot are settled here, in walk order; only decoding runs on the thread.
      const std::string name = Stem(path);
      AssetManager::TextureSlot slot = assets.ReserveTexture(name);
      if (!slot.added) continue;
      spdlog::info("Starting thread to load texture {}", path);
      Launch(threads, assets.useLoaderThreads, DecodeTexture, slot.texture, path, name, folderParams);
    } else if (extension == ".glsl") {
      // Shaders are read during the walk on the calling thread, so LoadAll can build them while
      // decodes still run.
      assets.LoadShader(path);
    } else if (extension == ".wav" || extension == ".ogg") {
      const std::string name = Stem(path);
      if (AudioClip* clip = ReserveClip(assets, name))
        Launch(threads, assets.useLoaderThreads, DecodeClip, clip, path, name);
    }
  }
}

} // namespace

void AssetManager::InitAudioClips() {
  // At least one slot is reserved, even for a zero or negative capacity, because the placeholder
  // needs it.
  reservedAudioClips = static_cast<size_t>(std::max(audioClipCapacity, 1));
  audioClips.reserve(reservedAudioClips);
  audioClipNames.reserve(reservedAudioClips);
  audioClips.emplace_back();
  audioClipNames.emplace_back("_INVALID_");
}

int AssetManager::LoadAll(std::string_view folder, bool toGpu) {
  // Sizes taken before the walk mark where the GPU passes start. With only the placeholder stored,
  // firstTexture is 1 and the upload skips index 0.
  const size_t firstTexture = textures.size();
  const size_t firstMesh = meshes.size();
  const size_t firstClip = audioClips.size();
  const auto start = std::chrono::steady_clock::now();
  spdlog::info("AssetManager: vvvv Started loading assets from {} vvvvv", folder);
  std::error_code ec;
  const fs::path root(folder);
  if (!fs::exists(root, ec)) {
    spdlog::error("Attempting to load all resources from {}, but the folder doesn't exist.", folder);
    return 1;
  }
  if (!fs::is_directory(root, ec)) {
    spdlog::error("Attempting to load all resources from {}, but it is not a folder.", folder);
    return 1;
  }
  if (!initialized) {
    spdlog::error("AssetManager: LoadAll called before Init");
    return 1;
  }
  // Once, before any loader thread decodes.
  stbi_set_flip_vertically_on_load(1);

  std::vector<std::thread> threads;
  LoadFolder(threads, folder);
  spdlog::info("AssetManager: Finished issuing threads, waiting to join");
  if (toGpu) BuildShaders(); // while the loaders run
  // Both groups of threads must be joined before the uploads, which read what the threads wrote.
  // Destroying a thread that is still joinable would also end the program.
  JoinLoaderTasks();
  for (std::thread& t : threads)
    t.join();
  spdlog::info("AssetManager: Joined threads");
  if (toGpu) {
    UploadTextures(firstTexture);
    BuildMeshes(firstMesh);
    UploadAudioClips(firstClip);
    spdlog::info("AssetManager: Submitted all to OpenGL");
  }
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  const auto end = std::chrono::steady_clock::now();
  const double seconds = double(duration_cast<microseconds>(end.time_since_epoch()).count() -
                                duration_cast<microseconds>(start.time_since_epoch()).count()) *
                         1e-6;
  spdlog::info("AssetManager: ^^^^ Loading assets completed in {}s ^^^^", seconds);
  return 0;
}

void AssetManager::StartLoaderTask(std::function<void()> task) {
  if (useLoaderThreads) {
    try {
      // The thread gets a copy of the task, so the original can still run below if no thread could
      // be made.
      pendingLoaders.emplace_back(task);
      return;
    } catch (const std::system_error& e) {
      spdlog::warn("AssetManager: no loader thread ({}), working on this thread", e.what());
    }
  }
  task();
}

void AssetManager::JoinLoaderTasks() {
  for (std::thread& t : pendingLoaders)
    if (t.joinable()) t.join();
  // Clearing lets this be called again, as the destructor does after LoadAll.
  pendingLoaders.clear();
}

int AssetManager::LoadFolder(std::vector<std::thread>& threads, std::string_view folder) {
  // The visited set lasts for one call, so a later call may walk the same folder again. On return
  // the decodes may still be running; the caller has to join the threads it passed in.
  std::set<fs::path> visited;
  Walk(*this, threads, fs::path(folder), visited);
  return 0;
}

Texture* AssetManager::LoadTexture(std::string_view path, const TextureParams& params) {
  const std::string name = Stem(path);
  TextureSlot slot = ReserveTexture(name);
  // The slot is then the placeholder, an existing texture of this name, or null before Init. A new
  // slot is returned even when its decode fails, and it keeps the name.
  if (!slot.added) return slot.texture;
  DecodeTexture(slot.texture, std::string(path), name, params);
  return slot.texture;
}

Shader* AssetManager::LoadShader(std::string_view path) {
  ShaderSource source;
  Shader::LoadFromFile(source, path);
  // The shader itself gets the stem, while the list of names gets the full path, from which
  // GetShader takes the stem again.
  Shader* shader = AddShader(Shader(Stem(path), source), path);
  if (shader && shader != &shaders[0]) spdlog::info("AssetManager: Loaded Shader: {}", path);
  return shader;
}

AudioClip* AssetManager::LoadAudioClip(std::string_view path) {
  const std::string name = Stem(path);
  AudioClip* clip = ReserveClip(*this, name);
  // An empty vector means Init has not run; otherwise the store is full and clip 0 stands in.
  if (!clip) return audioClips.empty() ? nullptr : &audioClips[0];
  DecodeClip(clip, std::string(path), name);
  return clip;
}

AudioClip* AssetManager::GetAudioClip(std::string_view name) {
  for (size_t i = 0; i < audioClipNames.size(); ++i)
    if (AssetNameEquals(audioClipNames[i], name)) return &audioClips[i];
  spdlog::error("AssetManager: Audio clip called {} doesn't exist", name);
  return audioClips.empty() ? nullptr : &audioClips[0];
}

void AssetManager::UploadAudioClips(size_t firstIndex) {
  // A clip whose decode failed has no samples and is skipped here.
  for (size_t i = firstIndex; i < audioClips.size(); ++i)
    if (!audioClips[i].empty()) audioClips[i].upload();
}
