// kestravel_resgen: writes the default resources folder.
//   kestravel_resgen --shaders <shader source folder> --out <res folder>
// Same generator, same bytes: every input is fixed, every random number seeded.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "car.h"
#include "common.h"
#include "config_ini.h"
#include "gltf_builder.h"
#include "sounds.h"
#include "stage.h"
#include "straight_stage.h"
#include "textures.h"

namespace fs = std::filesystem;
using namespace resgen;

namespace {
bool Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (WriteFileWhole(path, bytes)) return true;
  std::fprintf(stderr, "resgen: cannot write %s\n", path.string().c_str());
  return false;
}

bool CopyShaders(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(from, ec))
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  if (ec || files.empty()) {
    std::fprintf(stderr, "resgen: no shader sources in %s\n", from.string().c_str());
    return false;
  }
  // Every shader file is loaded by the game: one an older version wrote, and
  // this one no longer has, must not stay behind.
  for (const auto& entry : fs::directory_iterator(to, ec)) {
    bool ours = std::any_of(files.begin(), files.end(),
                            [&](const fs::path& f) { return f.filename() == entry.path().filename(); });
    std::error_code removeError;
    if (!ours && entry.is_regular_file(removeError)) fs::remove(entry.path(), removeError);
  }
  ec.clear();
  bool ok = true;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    ok = Write(to / f.filename(), std::vector<uint8_t>(text.begin(), text.end())) && ok;
  }
  return ok;
}
// `name` in the folder that holds `folder` ("res/" and "res" give the same place).
fs::path BesideFolder(const fs::path& folder, const char* name) {
  fs::path f = folder.lexically_normal();
  if (!f.has_filename()) f = f.parent_path();
  return f.parent_path() / name;
}
} // namespace

int main(int argc, char** argv) {
  fs::path shaders, out;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--shaders")
      shaders = argv[i + 1];
    else if (a == "--out")
      out = argv[i + 1];
  }
  if (shaders.empty() || out.empty()) {
    std::fprintf(stderr, "usage: kestravel_resgen --shaders <folder> --out <res folder>\n");
    return 2;
  }
  bool ok = CopyShaders(shaders, out / "shaders");

  GltfBuilder stageModel;
  StageInfo stage = BuildStage(stageModel);
  ok = Write(out / "maps" / "dorrow" / "dorrow.glb", stageModel.Serialize()) && ok;

  GltfBuilder carModel;
  CarInfo car = BuildCar(carModel);
  ok = Write(out / "cars" / "vesk12" / "vesk12.glb", carModel.Serialize()) && ok;

  ok = Write(out / "textures" / "vesk_12_shadow_blob.png", EncodePng(ShadowBlobTexture())) && ok;
  ok = Write(out / "textures" / "smoke.png", EncodePng(SmokeTexture())) && ok;
  ok = Write(out / "textures" / "intro.png", EncodePng(IntroTexture())) && ok;
  // The loading picture goes beside the resources folder: the game reads it from its working folder,
  // and inside the folder it would be loaded a second time as a texture.
  ok = Write(BesideFolder(out, "loading.png"), EncodePng(LoadingTexture())) && ok;
  std::error_code stale;
  fs::remove(out / "loading.png", stale); // where an older generator put it

  for (const Clip& clip : MakeClips())
    ok = Write(out / "sounds" / (clip.name + ".wav"), EncodeWav(clip)) && ok;

  std::string ini = MakeConfigIni(stage);
  ok = Write(out / "config.ini", std::vector<uint8_t>(ini.begin(), ini.end())) && ok;

  // The test stage and the configuration that goes with it.
  GltfBuilder straightModel;
  StageInfo straight = BuildStraightStage(straightModel);
  ok = Write(out / "maps" / "straight" / "straight.glb", straightModel.Serialize()) && ok;
  std::string straightIni = MakeConfigIni(straight);
  ok = Write(out / "maps" / "straight" / "straight.ini", std::vector<uint8_t>(straightIni.begin(), straightIni.end())) &&
       ok;

  std::printf("resgen: stage %.0f m, climb %.0f m, %d checkpoints, %d hairpins, %zu triangles, %zu objects; "
              "car %zu triangles, %zu objects\n",
              stage.length, stage.climb, stage.checkpoints, stage.hairpins, stage.triangles, stage.objects,
              car.triangles, car.objects);
  return ok ? 0 : 1;
}
