#pragma once

#include <GL/glew.h>

#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

struct ShaderSource {
  std::string path;
  std::string vertex;
  std::string fragment;
};

struct ShaderUniform {
  std::string name;
  int location = -1;
};

// One GL program (vertex + fragment). Copies share the GL program name; the
// destructor makes no GL call, programs are released by DeleteProgram/Reload.
class Shader {
public:
  GLuint program = 0;
  std::string name;
  ShaderSource source;
  std::vector<ShaderUniform> uniforms;
  // Set when the last build failed: the shader then draws with whatever
  // program the fallback currently holds, and never deletes it.
  bool usesFallback = false;

  Shader() = default;
  Shader(std::string_view name, const ShaderSource& source);

  static void LoadFromFile(ShaderSource& source, std::string_view path);

  void Compile(const ShaderSource& source);
  void Build() { Compile(source); }
  void Bind();
  void DeleteProgram();
  void Reload();

  // The program this shader draws with (the fallback's current one after a failed build).
  GLuint ActiveProgram() const;
  int GetUniformLocation(std::string_view name) const;

  bool SetFloat(std::string_view name, float f);
  bool SetInt(std::string_view name, int i);
  bool SetVector(std::string_view name, const glm::vec4& v);
  bool SetMatrix(std::string_view name, const glm::mat4& matrix);
  bool SetModelMatrix(const glm::mat4& matrix);
  bool SetViewProjection(const glm::mat4& matrix);

private:
  const std::vector<ShaderUniform>& ActiveUniforms() const;
  bool OwnsProgram() const;
};

// Forgets every remembered uniform value (a new GL context has none of them).
void ForgetUniformValues();

// The process-wide fallback ("Fail"); the asset manager points it at shader 0.
extern Shader* gFallbackShader;

// Makes sure a built fallback exists (a process-wide one until the asset
// manager adopts it as shader 0). Needs the GL context.
Shader* EnsureFallbackShader();

// Splits one ".glsl" text into its stages (no placeholder replacement).
// Includes are looked up next to `shaderPath`.
struct ShaderStages {
  std::string vertex;
  std::string fragment;
};
ShaderStages ParseShaderText(std::string_view text, std::string_view shaderPath);

void InsertSceneUniforms(std::string& vertex, std::string& fragment);
Shader CreateFallbackShader();

GLuint LinkShaderProgram(const std::string& vertex, const std::string& fragment, std::string_view name);
GLuint CompileShaderStage(GLenum stage, const std::string& text, std::string_view name);
bool CheckProgramLink(GLuint program, std::string_view name);
std::string TrimTrailingWhitespace(std::string text);
