/*
 * Checks how shader text is split into a vertex and a fragment stage, how includes are looked up,
 * how scene uniforms replace their placeholders, and how uniform locations are looked up. The
 * parse table writes each text to a real file, loads it with LoadFromFile and compares both stages
 * and the captured log. Further tests call the parser, the insertion and the lookup directly.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "log_capture.h"
#include "shader.h"
#include "temp_files.h"

namespace {

// The expected stages and logPart go through Expand before use, while text is written to disk as
// it stands, so $D has a meaning only in the expected values.
struct ParseCase {
  const char* label;
  std::string text;
  std::string vertex; // "$D" stands for the shader's folder
  std::string fragment;
  const char* logPart; // an error line that must appear, or null
};

// Searches from the start again after each replacement until no $D is left, so dir itself must not
// hold $D or the loop would not end. With dir /tmp/x, "$D/a $D/b" becomes "/tmp/x/a /tmp/x/b".
std::string Expand(std::string s, const std::string& dir) {
  for (size_t at; (at = s.find("$D")) != std::string::npos;)
    s.replace(at, 2, dir);
  return s;
}

TEST(RenderShaderParse, StagesIncludesAndLineEnds) {
  testsupport::TempDir dir("render-shader");
  const std::string d = dir.Path().string();
  // The include holds a CRLF and directive lines of its own: the expected text drops the CR and
  // carries the #include and #shader lines through without acting on them.
  ASSERT_TRUE(
      testsupport::WriteFile(dir / "common.inc", "float k = 1.0;\r\n#include other.inc\n#shader frag\n"));
  // The leading blank belongs to the name; the two-blanks case finds the file only if that blank
  // is kept.
  ASSERT_TRUE(testsupport::WriteFile(dir / " spaced.inc", "spaced\n"));
  std::filesystem::create_directory(dir / "sub");
  const std::string included =
      "\n// included from $D/common.inc\nfloat k = 1.0;\n#include other.inc\n#shader frag\n";

  // A last line without a line end still gets one: the closing "b" of the second case comes out as
  // "b\n".
  const std::vector<ParseCase> cases = {
      {"text before the first stage is dropped", "junk\n#version 1\n#shader vertex\nv\n#shader fragment\nf\n",
       "v\n", "f\n", nullptr},
      {"vert and frag anywhere in the line", "// #shader for the vert stage\na\n#shader fragment stuff\nb",
       "a\n", "b\n", nullptr},
      {"a stage line naming neither keeps the stage", "#shader vertex\na\n#shader geometry\nb\n", "a\nb\n",
       "", nullptr},
      {"include found, copied raw", "#shader vertex\n#include common.inc\nend\n", included + "end\n", "",
       nullptr},
      {"include missing", "#shader fragment\n#include nope.inc\n", "", "// include $D/nope.inc NOT FOUND\n",
       "requires include $D/nope.inc"},
      {"include before any stage goes nowhere but is looked up", "#include gone.inc\n#shader vertex\nv\n",
       "v\n", "", "requires include $D/gone.inc"},
      {"two blanks keep the second in the name", "#shader vertex\n#include  spaced.inc\n",
       "\n// included from $D/ spaced.inc\nspaced\n", "", nullptr},
      {"include without a blank uses the whole line", "#shader vertex\n#include\n",
       "// include $D/#include NOT FOUND\n", "", "requires include $D/#include"},
      {"include leaving the folder is refused", "#shader vertex\n#include ../secret.txt\n",
       "// include $D/../secret.txt NOT FOUND\n", "", "outside its folder"},
      {"include through a subfolder and back stays inside", "#shader vertex\n#include sub/../common.inc\n",
       "\n// included from $D/sub/../common.inc\nfloat k = 1.0;\n#include other.inc\n#shader frag\n", "",
       nullptr},
      {"absolute include is refused", "#shader vertex\n#include /etc/hostname\n",
       "// include $D//etc/hostname NOT FOUND\n", "", nullptr},
      {"CRLF reads like LF", "x\r\n#shader vertex\r\nv\r\n#include common.inc\r\n#shader fragment\r\nf\r\n",
       "v\n" + included, "f\n", nullptr},
      {"no stage line at all", "void main(){}\n", "", "", "Shader file $D/s.glsl has no `#shader` line"},
      {"a stage without text", "#shader vertex\nv\n#shader fragment\n", "v\n", "",
       "Shader file $D/s.glsl has no fragment stage"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::LogCapture log;
    ASSERT_TRUE(testsupport::WriteFile(dir / "s.glsl", c.text));
    ShaderSource source;
    Shader::LoadFromFile(source, (dir / "s.glsl").string());
    // No placeholders in these texts, so LoadFromFile gives the raw stages.
    EXPECT_EQ(source.vertex, Expand(c.vertex, d));
    EXPECT_EQ(source.fragment, Expand(c.fragment, d));
    EXPECT_EQ(source.path, (dir / "s.glsl").string());
    if (c.logPart) {
      EXPECT_TRUE(log.Contains(Expand(c.logPart, d)));
    }
  }
}

// A shader path without a folder: its includes are read from the working directory, not the root.
TEST(RenderShaderParse, IncludeOfAShaderWithoutAFolderStartsAtTheWorkingDirectory) {
  testsupport::TempDir dir("shader-root");
  ASSERT_TRUE(testsupport::WriteFile(dir / "secret.inc", "secret"));
  // Without its slash the path is relative. Joining an empty folder, a slash and this name would
  // rebuild the absolute path, and the include would then be found.
  const std::string fromRoot = (dir / "secret.inc").string().substr(1); // "tmp/.../secret.inc"
  testsupport::LogCapture log;
  std::string text = "#shader vertex\n#include ";
  text += fromRoot;
  text += '\n';
  const ShaderStages stages = ParseShaderText(text, "plain.glsl");
  // The line end matters: a NOT FOUND line names secret.inc, so a search for "secret" alone would
  // match that line too.
  EXPECT_EQ(stages.vertex.find("secret\n"), std::string::npos) << "a file from the root was read";
  EXPECT_TRUE(log.Contains("requires include " + fromRoot));
}

TEST(RenderShaderParse, MissingFileGivesEmptyStages) {
  testsupport::LogCapture log;
  // The stages start out filled, so the test sees whether a failed load clears them or leaves the
  // old text behind.
  ShaderSource source{"", "old", "old"};
  Shader::LoadFromFile(source, "/nonexistent/x.glsl");
  EXPECT_EQ(source.vertex, "");
  EXPECT_EQ(source.fragment, "");
  EXPECT_TRUE(log.Contains("Shader /nonexistent/x.glsl not found"));
}

TEST(RenderShaderParse, PlaceholdersReplacedOnceInTheirOwnStage) {
  // Only the first placeholder of a stage's own kind is replaced: the second one stays, and so
  // does the fragment placeholder in the vertex text.
  std::string vertex = "A SCENE_VERTEX_UNIFORMS B SCENE_VERTEX_UNIFORMS SCENE_FRAGMENT_UNIFORMS";
  std::string fragment = "SCENE_FRAGMENT_UNIFORMS|SCENE_FRAGMENT_UNIFORMS";
  InsertSceneUniforms(vertex, fragment);
  EXPECT_EQ(vertex,
            "A \nuniform mat4 _V;\nuniform mat4 _P;\nuniform mat4 _M;\nuniform vec4 _CamPos;\nuniform vec4 "
            "_FogParams; // x - range, y - power, z - height offset, a - height mult\nuniform float _Time;\n"
            " B SCENE_VERTEX_UNIFORMS SCENE_FRAGMENT_UNIFORMS");
  EXPECT_EQ(fragment, "\nuniform vec4 _InputColor1;\nuniform vec4 _InputColor2;\n|SCENE_FRAGMENT_UNIFORMS");
}

TEST(RenderShaderParse, FallbackIsMagentaWithSceneUniforms) {
  Shader fallback = CreateFallbackShader();
  EXPECT_EQ(fallback.name, "Fail");
  // Program 0 is no program object in GL, so the fallback comes back as source text that is not
  // yet compiled.
  EXPECT_EQ(fallback.program, 0u);
  EXPECT_TRUE(fallback.source.path.empty());
  EXPECT_NE(fallback.source.vertex.find("uniform mat4 _M;"), std::string::npos);
  EXPECT_EQ(fallback.source.vertex.find("SCENE_VERTEX_UNIFORMS"), std::string::npos);
  EXPECT_NE(fallback.source.fragment.find("color = vec4(1, 0, 1, 1);"), std::string::npos);
  EXPECT_NE(fallback.source.fragment.find("uniform vec4 _InputColor1;"), std::string::npos);
}

TEST(RenderShaderParse, TrimTrailingWhitespace) {
  EXPECT_EQ(TrimTrailingWhitespace("error: x\n\r\t \f\v"), "error: x");
  EXPECT_EQ(TrimTrailingWhitespace(" \n\n"), "");
  EXPECT_EQ(TrimTrailingWhitespace("  keep leading"), "  keep leading");
}

TEST(RenderShaderParse, UncachedUniformIsMinusOne) {
  Shader s("x", ShaderSource{});
  // One name is a prefix of the other, so a lookup by prefix would fail here. The -1 for unknown
  // names is a location that glUniform calls silently ignore.
  s.uniforms = {{"_M", 3}, {"_MV", 4}};
  EXPECT_EQ(s.GetUniformLocation("_M"), 3);
  EXPECT_EQ(s.GetUniformLocation("_MV"), 4);
  EXPECT_EQ(s.GetUniformLocation("_"), -1);
  EXPECT_EQ(s.GetUniformLocation("_M "), -1);
}

} // namespace
