// Every generated shader builds with the engine's own shader code (includes
// and placeholders expanded by it) without falling back, and exposes the
// uniforms the game sets on it.

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <spdlog/spdlog.h>

#include "gl_window.h"
#include "log_capture.h"
#include "shader.h"

namespace fs = std::filesystem;

namespace {
// KESTRAVEL_RES_DIR is a string literal supplied by the build, so the test reads the resources
// from that folder whatever the working directory is.
const fs::path kShaders = fs::path(KESTRAVEL_RES_DIR) / "shaders";
}

TEST(ResourceShadersGL, EveryShaderCompilesAndLinksWithoutFallback) {
  // The window comes first because compiling and linking need a current GL context.
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  // The fallback is built up front so that its program id can be compared with each shader's own
  // below.
  Shader* fallback = EnsureFallbackShader();
  ASSERT_NE(fallback, nullptr);
  ASSERT_NE(fallback->program, 0u);

  // Uniforms each shader must keep active: the engine's, the car's and the materials'.
  const std::vector<std::string> world = {"_M",         "_V",           "_P",           "_CamPos",
                                          "_FogParams", "_InputColor1", "_InputColor2", "_Texture"};
  const std::vector<std::string> car = {"_CarMatrix",  "_BlobParams",          "_ShadowMult",
                                        "_CarLights",  "_FrontLightsPosition", "_RearLightsPosition",
                                        "_BlobTexture"};
  // Keys are file stems. The table serves as the exact list of shader files too, so adding or
  // removing a .glsl file means editing it here. An empty list, as for fb_pass, still requires the
  // shader to build.
  std::map<std::string, std::vector<std::string>> expected = {
      {"standard", world},
      {"standard_blend", world},
      {"splat", world},
      // The twins without the car's effect take the same material properties.
      {"standard_far", world},
      {"splat_far", world},
      {"car", {"_M", "_V", "_P", "_Texture", "_Shadow", "_UVOffset", "_InputColor1"}},
      {"emissive", {"_M", "_V", "_P", "_Texture"}},
      {"particle", {"_VP", "_M", "_CamPos", "_Texture", "_InputColor1"}},
      {"fb_pass", {}},
  };
  // The _far twins are left out here but do get the channel textures below.
  for (const std::string& name : car) {
    expected["standard"].push_back(name);
    expected["splat"].push_back(name);
    expected["particle"].push_back(name);
  }
  for (const char* name : {"_TextureR", "_TextureG", "_TextureB"}) {
    expected["splat"].push_back(name);
    expected["splat_far"].push_back(name);
  }

  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(kShaders))
    if (e.path().extension() == ".glsl") files.push_back(e.path());
  // Directory iteration order is unspecified, so sorting keeps the order of failures the same on
  // every machine.
  std::sort(files.begin(), files.end());
  // Equal counts, together with the lookup of each name in the loop, make files and table match
  // one to one.
  ASSERT_EQ(files.size(), expected.size());

  for (const fs::path& path : files) {
    std::string name = path.stem().string();
    SCOPED_TRACE(name);
    ASSERT_EQ(expected.count(name), 1u) << "unexpected shader file";
    // A new capture per pass ties each logged message to the shader named in the trace.
    testsupport::LogCapture log;
    ShaderSource source;
    Shader::LoadFromFile(source, path.string());
    EXPECT_FALSE(source.vertex.empty());
    EXPECT_FALSE(source.fragment.empty());
    EXPECT_EQ(source.vertex.find("NOT FOUND"), std::string::npos) << "a missing include";
    EXPECT_EQ(source.fragment.find("NOT FOUND"), std::string::npos) << "a missing include";
    Shader shader(name, source);
    shader.Build();
    EXPECT_FALSE(shader.usesFallback);
    EXPECT_NE(shader.program, 0u);
    EXPECT_NE(shader.program, fallback->program);
    for (const std::string& m : log.Messages(spdlog::level::err))
      ADD_FAILURE() << m;
    for (const std::string& m : log.Messages(spdlog::level::warn))
      ADD_FAILURE() << m;
    // GL gives location -1 to a uniform the linker dropped as unused, so declaring one without
    // using it fails here as well.
    for (const std::string& uniform : expected[name])
      EXPECT_NE(shader.GetUniformLocation(uniform), -1) << uniform << " is not active";
    // Locations belong to the linked program, so it is deleted only after they have been queried.
    shader.DeleteProgram();
  }
}
