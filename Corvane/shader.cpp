/*
 * Turns shader files into linked GL programs and sends uniform values to them. LoadFromFile reads
 * a file, ParseShaderText splits it into stages and expands includes, and InsertSceneUniforms
 * fills in the shared declarations; Compile then links the result and lists its uniforms. A failed
 * build makes the shader borrow the magenta fallback's program, so ownership is checked before a
 * shader deletes its program. The setters act on the current program, so Bind must come first, and
 * they skip values that the cache says the program already holds.
 */
#include "shader.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/gtc/type_ptr.hpp>
#include <spdlog/spdlog.h>
#include <unordered_map>

#include "gl_utils.h"

// While this is null, a failed build ends with program 0 instead of a magenta one.
Shader* gFallbackShader = nullptr;

namespace {
// The last value each uniform location of each program was given: uniforms are
// program state, so a value already there is not sent again.
struct UniformValue {
  // No setter uses -1, so the first value for a slot is always sent.
  int kind = -1; // -1 unknown
  // Sixteen words hold a mat4, the largest value sent. They are left unset until Remember fills
  // them, and Holds reads them only once the kind matches.
  uint32_t bits[16];
};
// Keyed by program name rather than by Shader, because several shaders may share the fallback's
// program and therefore its uniform values.
std::unordered_map<GLuint, std::vector<UniformValue>> uniformValues;
// Bounds how far one program's vector can grow. A location of 1024 or more gets no slot, and its
// value is sent on every call.
constexpr int kMaxCachedLocation = 1024;

// The slot of `location` in the current program; null when that is not known.
UniformValue* UniformSlot(int location) {
  // Setting location 7 first grows the vector to 8 slots, all of unknown kind. The pointer is good
  // only until the next growth, so it must be used at once and not stored.
  const GLuint program = gGLState.program;
  if (program == 0 || program == GLStateCache::kUnknown || location < 0 || location >= kMaxCachedLocation)
    return nullptr;
  std::vector<UniformValue>& values = uniformValues[program];
  if (values.size() <= size_t(location)) values.resize(size_t(location) + 1);
  return &values[size_t(location)];
}

// The kind is compared as well as the bytes, since int 0 and float 0 have the same bits. Comparing
// bits means 0.0 and -0.0 count as different, which costs one more send and nothing else.
bool Holds(const UniformValue* slot, int kind, const void* data, size_t bytes) {
  return slot && slot->kind == kind && std::memcmp(slot->bits, data, bytes) == 0;
}

// A failed send marks the slot unknown, so the next call with the same value tries again.
void Remember(UniformValue* slot, bool sent, int kind, const void* data, size_t bytes) {
  if (!slot) return;
  slot->kind = sent ? kind : -1;
  if (sent) std::memcpy(slot->bits, data, bytes);
}

// A new or deleted program name starts with no known values (names are reused).
void ForgetProgram(GLuint program) {
  // Without the erase, a new program under a reused name would seem to hold the old one's values,
  // and its first uniforms would be skipped. Marking the current program unknown makes the next
  // Bind call glUseProgram even if the name is the same.
  uniformValues.erase(program);
  if (gGLState.program == program) gGLState.program = GLStateCache::kUnknown;
}

// With a program current, location -1 is ignored by GL: nothing to send.
bool SkipsUnknownLocation(int location) {
  return location == -1 && gGLState.program != 0 && gGLState.program != GLStateCache::kUnknown;
}
} // namespace

// Drops the cached values of every program at once. The price is that each uniform is sent again
// the next time it is set.
void ForgetUniformValues() {
  uniformValues.clear();
}

namespace {

const std::string kWhitespace = " \n\r\t\f\v";

// Not valid GLSL until InsertSceneUniforms has replaced the placeholder, which brings in the
// declarations of _P, _V and _M.
const char* kFallbackVertex =
    "\n#version 330 core\nin vec4 position;\n\nSCENE_VERTEX_UNIFORMS\n\nvoid main(){\n\tmat4 "
    "mvp = _P * _V * _M;\n\tgl_Position = mvp * position;\n}\n";
const char* kFallbackFragment = "\n#version 330 core\nlayout(location = 0) out vec4 color;\n\nSCENE_FRAGMENT_"
                                "UNIFORMS\n\nvoid main(){\n\tcolor = vec4(1, 0, 1, 1);\n}\n";

// Calls `fn` for every line of `text`; a CR before the LF is not part of the line.
template <typename Fn> void ForEachLine(std::string_view text, Fn&& fn) {
  // "a\r\nb\n" gives "a" and "b": a final newline starts no extra line, while blank lines in
  // between are passed on. Empty text gives no call.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

// Opened as binary so the bytes arrive unchanged; ForEachLine deals with the CRs. An empty file
// counts as read, and `out` is left alone when the file can't be opened.
bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// An include must stay inside the including shader's folder (an empty folder is
// the working directory); the joined path is checked, since that is what is read.
bool IncludeStaysInFolder(const std::string& folder, const std::string& joined) {
  namespace fs = std::filesystem;
  // Works on the path text alone. With folder "shaders", "shaders/../x.glsl" normalises to
  // "x.glsl", which is "../x.glsl" relative to the folder and is refused;
  // "shaders/lib/../fog.glsl" comes out as "fog.glsl" and passes. Mixing an absolute and a
  // relative path gives an empty result, also refused.
  const fs::path base = fs::path(folder.empty() ? "." : folder).lexically_normal();
  const fs::path relative = fs::path(joined).lexically_normal().lexically_relative(base);
  return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

// The uniform cache of a linked program: non-block uniforms in GL's index order.
std::vector<ShaderUniform> QueryUniforms(GLuint program) {
  // Program 0 has no uniforms, so a shader without any program gets an empty list and finds no
  // location.
  std::vector<ShaderUniform> result;
  if (program == 0) return result;
  GLint count = 0;
  glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
  const GLenum props[4] = {GL_BLOCK_INDEX, GL_TYPE, GL_NAME_LENGTH, GL_LOCATION};
  for (GLint i = 0; i < count; ++i) {
    GLint values[4] = {-1, 0, 0, -1};
    glGetProgramResourceiv(program, GL_UNIFORM, static_cast<GLuint>(i), 4, props, 4, nullptr, values);
    // Members of a uniform block have a block index and no location of their own, so the setters
    // couldn't reach them.
    if (values[0] != -1) continue;
    // GL_NAME_LENGTH counts the terminating NUL: read it all, then drop it.
    std::string name(static_cast<size_t>(std::max(values[2], 1)), '\0');
    GLsizei written = 0;
    glGetProgramResourceName(program, GL_UNIFORM, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()),
                             &written, name.data());
    // `written` leaves out the NUL, so this resize drops it. GL reports an array as "name[0]", and
    // that is the spelling a lookup has to use.
    name.resize(static_cast<size_t>(std::max(written, 0)));
    result.push_back({std::move(name), values[3]});
  }
  return result;
}

// A shader's or program's info log, sized to what GL actually wrote.
template <typename GetIv, typename GetLog> std::string ReadInfoLog(GLuint id, GetIv getiv, GetLog getLog) {
  // The getters are parameters because GL has separate calls for shaders and programs. The
  // reported length includes the NUL and `written` does not; no log gives an empty string.
  GLint logLength = 0;
  getiv(id, GL_INFO_LOG_LENGTH, &logLength);
  std::string log(static_cast<size_t>(std::max(logLength, 0)), ' ');
  GLsizei written = 0;
  if (!log.empty()) getLog(id, static_cast<GLsizei>(log.size()), &written, log.data());
  log.resize(static_cast<size_t>(std::max(written, 0)));
  return log;
}

} // namespace

std::string TrimTrailingWhitespace(std::string text) {
  // For "abc \n" the last kept index is 2 and erasing starts at 3. Text of nothing but whitespace
  // has no such index and becomes empty.
  size_t last = text.find_last_not_of(kWhitespace);
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

Shader::Shader(std::string_view name, const ShaderSource& source) : name(name), source(source) {}

// `current` points at the stage being filled. It is null until the first stage line, so text
// before that is dropped. A stage named twice gets both pieces, one after the other.
ShaderStages ParseShaderText(std::string_view text, std::string_view shaderPath) {
  ShaderStages stages;
  std::string* current = nullptr;
  std::string folder = std::filesystem::path(shaderPath).parent_path().string();
  ForEachLine(text, [&](std::string_view line) {
    // Matches anywhere in the line, so "#shader vert" and "#shader vertex" both work. A #shader
    // line naming neither stage leaves the current one in place.
    if (line.find("#shader") != std::string_view::npos) {
      if (line.find("vert") != std::string_view::npos)
        current = &stages.vertex;
      else if (line.find("frag") != std::string_view::npos)
        current = &stages.fragment;
      return;
    }
    if (line.find("#include") != std::string_view::npos) {
      // The path is everything after the first blank, taken as written: quotes would become part
      // of the file name. It is relative to the including shader's folder.
      size_t blank = line.find(' ');
      std::string_view relative = blank == std::string_view::npos ? line : line.substr(blank + 1);
      std::string includePath = folder.empty() ? std::string(relative) : folder + "/" + std::string(relative);
      std::string content;
      bool allowed = IncludeStaysInFolder(folder, includePath);
      if (!allowed)
        spdlog::error("Shader {} includes {}, which lies outside its folder; ignored", shaderPath,
                      includePath);
      if (allowed && ReadWholeFile(includePath, content)) {
        if (!current) return;
        *current += "\n// included from " + includePath + "\n";
        // Included lines are copied without being interpreted, so an #include or #shader inside an
        // included file is not acted on.
        ForEachLine(content, [&](std::string_view included) {
          current->append(included);
          current->push_back('\n');
        });
      } else {
        if (allowed)
          spdlog::error("Shader {} requires include {}, but it was unable to load it", shaderPath,
                        includePath);
        // Leaves a GLSL comment behind, so the rest of the stage still reaches the compiler and
        // its own messages appear too.
        if (current) *current += "// include " + includePath + " NOT FOUND\n";
      }
      return;
    }
    if (current) {
      current->append(line);
      current->push_back('\n');
    }
  });
  return stages;
}

// Replaces the first placeholder in each stage and leaves a stage without one unchanged. The names
// must match those sent by SceneUniforms::Apply and SetModelMatrix. A declared uniform that the
// shader doesn't use may be dropped by the linker, after which its setter finds no location and
// skips it.
void InsertSceneUniforms(std::string& vertex, std::string& fragment) {
  static const std::string vertexKey = "SCENE_VERTEX_UNIFORMS";
  static const std::string fragmentKey = "SCENE_FRAGMENT_UNIFORMS";
  size_t at = vertex.find(vertexKey);
  if (at != std::string::npos)
    vertex.replace(
        at, vertexKey.size(),
        "\nuniform mat4 _V;\nuniform mat4 _P;\nuniform mat4 _M;\nuniform vec4 _CamPos;\nuniform vec4 "
        "_FogParams; // x - range, y - power, z - height offset, a - height mult\nuniform float _Time;\n");
  at = fragment.find(fragmentKey);
  if (at != std::string::npos)
    fragment.replace(at, fragmentKey.size(), "\nuniform vec4 _InputColor1;\nuniform vec4 _InputColor2;\n");
}

void Shader::LoadFromFile(ShaderSource& source, std::string_view path) {
  source.path = std::string(path);
  std::string text;
  // Clearing both stages makes the next build fail and fall back to magenta, instead of quietly
  // rebuilding the old text.
  if (!ReadWholeFile(source.path, text)) {
    spdlog::info("Shader {} not found", path);
    source.vertex.clear();
    source.fragment.clear();
    return;
  }
  ShaderStages stages = ParseShaderText(text, path);
  // Name what is wrong with the file before the build reports the empty stages.
  if (text.find("#shader") == std::string::npos) {
    spdlog::error("Shader file {} has no `#shader` line: its text must follow `#shader vertex` and "
                  "`#shader fragment` lines",
                  path);
  } else {
    for (const auto& [stage, stageName] : {std::pair{&stages.vertex, "vertex"}, std::pair{&stages.fragment, "fragment"}})
      if (stage->empty())
        spdlog::error("Shader file {} has no {} stage: no text follows a `#shader {}` line", path, stageName,
                      stageName);
  }
  // Runs after parsing so that placeholders brought in by included files are seen as well.
  InsertSceneUniforms(stages.vertex, stages.fragment);
  source.vertex = std::move(stages.vertex);
  source.fragment = std::move(stages.fragment);
}

// Makes no GL call; the program appears when EnsureFallbackShader builds it.
Shader CreateFallbackShader() {
  ShaderSource source;
  source.vertex = kFallbackVertex;
  source.fragment = kFallbackFragment;
  InsertSceneUniforms(source.vertex, source.fragment);
  return Shader("Fail", source);
}

// The static object lives as long as the process, so the global pointer to it stays valid. A
// fallback already set elsewhere is used as it is. Program 0 triggers a build, which needs a
// current GL context; later calls just return the pointer.
Shader* EnsureFallbackShader() {
  static Shader processFallback;
  if (!gFallbackShader) {
    processFallback = CreateFallbackShader();
    gFallbackShader = &processFallback;
  }
  if (gFallbackShader->program == 0) gFallbackShader->Build();
  return gFallbackShader;
}

// Returns 0 for empty text or a failed compile. Otherwise the caller owns the shader object and
// has to delete it.
GLuint CompileShaderStage(GLenum stage, const std::string& text, std::string_view name) {
  const char* stageName = stage == GL_VERTEX_SHADER ? "vertex" : "fragment";
  if (text.empty()) {
    spdlog::error("You are attempting to compile {} shader of {}, but the source text is empty!", stageName,
                  name);
    return 0;
  }
  GLuint id = glCreateShader(stage);
  const char* src = text.c_str();
  // The length is passed explicitly, so GL doesn't look for a terminating NUL.
  GLint length = static_cast<GLint>(text.size());
  glShaderSource(id, 1, &src, &length);
  glCompileShader(id);
  GLint ok = GL_FALSE;
  glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return id;
  std::string log = ReadInfoLog(id, glGetShaderiv, glGetShaderInfoLog);
  spdlog::error(
      "Failed to compile shader:\n------------------------------------\nA {} shader {}'{}'{} failed "
      "compiling with message:\n{}",
      stageName, "\x1b[1;33m", name, "\x1b[0m", TrimTrailingWhitespace(std::move(log)));
  // Only after the log has been read, since the log goes away with the shader object.
  glDeleteShader(id);
  return 0;
}

// `log` is the program's info log as it stood right after linking.
static bool CheckLinkStatus(GLuint program, std::string_view name, const std::string& log) {
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return true;
  // On failure the program is gone, so the caller must drop the name and not delete it again.
  glDeleteProgram(program);
  spdlog::error("Shader linking error detected for {}: {}", name, log);
  return false;
}

// Reads the log at the time of the call, so it should come straight after linking, before anything
// replaces the log. A false result means the program has been deleted.
bool CheckProgramLink(GLuint program, std::string_view name) {
  return CheckLinkStatus(program, name, ReadInfoLog(program, glGetProgramiv, glGetProgramInfoLog));
}

static GLuint FallbackProgram() {
  return gFallbackShader ? gFallbackShader->program : 0;
}

// Returns either a new program that the caller owns, or the shared fallback's, or 0 if there is no
// fallback. The caller must tell these apart before deleting anything, which Compile does through
// usesFallback.
GLuint LinkShaderProgram(const std::string& vertex, const std::string& fragment, std::string_view name) {
  GLuint program = glCreateProgram();
  // GL may hand out the name of a deleted program again, so values remembered under it are dropped
  // before use.
  ForgetProgram(program);
  GLuint vs = CompileShaderStage(GL_VERTEX_SHADER, vertex, name);
  GLuint fs = CompileShaderStage(GL_FRAGMENT_SHADER, fragment, name);
  // Tested after both compiles, so errors in both stages are logged in one build. Whichever stage
  // did compile is deleted here.
  if (vs == 0 || fs == 0) {
    spdlog::error("Compiling shader failed. Using magenta instead. VS: {}, FS: {}", vs, fs);
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    glDeleteProgram(program);
    return FallbackProgram();
  }
  GLCALL(glAttachShader(program, vs));
  GLCALL(glAttachShader(program, fs));
  GLCALL(glLinkProgram(program));
  // Validation replaces the info log (Mesa empties it): keep the link's reasons for the report.
  const std::string linkLog = ReadInfoLog(program, glGetProgramiv, glGetProgramInfoLog);
  GLCALL(glValidateProgram(program));
  GLint valid = GL_FALSE;
  GLCALL(glGetProgramiv(program, GL_VALIDATE_STATUS, &valid));
  // Only logged: validation judges the program against the GL state of this moment, which may
  // differ from the state it is drawn with.
  if (valid == GL_FALSE) spdlog::error("Shader program {} is invalid.", name);
  if (!CheckLinkStatus(program, name, linkLog)) {
    glDeleteShader(vs);
    glDeleteShader(fs);
    return FallbackProgram();
  }
  // The shaders are still attached, so GL only marks them for deletion and frees them together
  // with the program.
  GLCALL(glDeleteShader(vs));
  GLCALL(glDeleteShader(fs));
  return program;
}

// Guards the program deletions in Compile and DeleteProgram. Without it, one broken shader's
// reload would delete the fallback's program for every shader borrowing it.
bool Shader::OwnsProgram() const {
  if (program == 0 || usesFallback) return false;
  // A copy of the fallback shares its program; only the fallback itself releases it.
  return this == gFallbackShader || program != FallbackProgram();
}

void Shader::Compile(const ShaderSource& src) {
  // A second build must not leak the program this shader owns.
  if (OwnsProgram()) {
    glDeleteProgram(program);
    ForgetProgram(program);
  }
  // Builds happen at load and reload, also after a new context: start afresh.
  gGLState.Invalidate();
  // Cleared before linking, so the shader doesn't keep the name of a deleted program while the new
  // one is built.
  program = 0;
  bool isFallback = this == gFallbackShader;
  if (isFallback) gFallbackShader = nullptr; // its own failure must not resolve to itself
  GLuint built = LinkShaderProgram(src.vertex, src.fragment, name);
  if (isFallback) gFallbackShader = this;
  // Also true when there was no fallback to borrow and the result is 0; the shader then picks up a
  // fallback that is built later. The fallback itself stays false, or it would resolve to itself.
  usesFallback = !isFallback && (built == 0 || built == FallbackProgram());
  program = built;
  // Locations can change with each link, so the list is read again for the new program.
  uniforms = QueryUniforms(program);
}

// Asks for the fallback's program each time instead of using the stored name, which goes stale if
// the fallback is rebuilt.
GLuint Shader::ActiveProgram() const {
  if (usesFallback) return FallbackProgram();
  return program;
}

// Must make the same choice as ActiveProgram, or locations of one program would be used on
// another.
const std::vector<ShaderUniform>& Shader::ActiveUniforms() const {
  if (usesFallback && gFallbackShader) return gFallbackShader->uniforms;
  return uniforms;
}

void Shader::Bind() {
  // After a failed build this is the fallback's current program.
  const GLuint program = ActiveProgram();
  // Program 0 is never skipped, so a shader without a program still goes through the check below.
  if (gGLState.program == program && program != 0) return;
  ++gGLState.stats.programSwitches;
  GLCALL_CTX(glUseProgram(program), name.c_str());
  GLint current = 0;
  // Records what GL reports rather than what was asked for, so a failed switch can't leave the
  // cache wrong and misdirect the setters. The query runs only on a real switch.
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  gGLState.program = static_cast<GLuint>(current);
  if (static_cast<GLuint>(current) != program)
    spdlog::error("Attempting to bind shader {}, but the bound shader is {}", program, current);
}

// A borrowed program is merely let go. usesFallback keeps its value, so such a shader still binds
// the fallback until the next Compile.
void Shader::DeleteProgram() {
  if (OwnsProgram()) {
    glDeleteProgram(program);
    ForgetProgram(program);
  }
  program = 0;
}

// Works in place, so materials and effect lists holding this Shader keep a valid pointer. The old
// program goes first, and Compile then finds 0 and has nothing to delete. A new program starts
// with default uniform values, so they have to be set again.
void Shader::Reload() {
  spdlog::info("Recompiling shader: {}", source.path);
  DeleteProgram();
  if (!source.path.empty())
    LoadFromFile(source, source.path);
  else
    spdlog::error("Attempting to reload shader but path is empty.");
  Compile(source);
}

// Compares whole names in a linear search. A missing name gives -1, which the setters treat as
// nothing to send while a program is current.
int Shader::GetUniformLocation(std::string_view uniformName) const {
  for (const ShaderUniform& u : ActiveUniforms())
    if (u.name == uniformName) return u.location;
  return -1;
}

// One setter: skipped when the location already holds the value, else sent
// (checked, the shader's name as context) and remembered when it went through.
#define SEND_UNIFORM(kind, data, bytes, call)                                                                \
  do {                                                                                                       \
    if (SkipsUnknownLocation(id)) return true;                                                               \
    UniformValue* slot = UniformSlot(id);                                                                    \
    if (Holds(slot, kind, data, bytes)) return true;                                                         \
    ++gGLState.stats.uniformCalls;                                                                           \
    const bool ok = call;                                                                                    \
    Remember(slot, ok, kind, data, bytes);                                                                   \
    return ok;                                                                                               \
  } while (0)

// The shader must be bound: the location comes from its own program, but GL writes to the current
// one. True means sent or not needed; false means the GL call failed. The kind numbers of the
// setters have to differ per value type.
bool Shader::SetFloat(std::string_view uniformName, float f) {
  GLint id = GetUniformLocation(uniformName);
  SEND_UNIFORM(0, &f, sizeof f, GLCALL_RESULT(glUniform1f(id, f), name.c_str()));
}

// GL takes a sampler's texture unit through glUniform1i, so samplers are set here too.
bool Shader::SetInt(std::string_view uniformName, int i) {
  GLint id = GetUniformLocation(uniformName);
  SEND_UNIFORM(1, &i, sizeof i, GLCALL_RESULT(glUniform1i(id, i), name.c_str()));
}

bool Shader::SetVector(std::string_view uniformName, const glm::vec4& v) {
  GLint id = GetUniformLocation(uniformName);
  SEND_UNIFORM(2, &v, sizeof v, GLCALL_RESULT(glUniform4f(id, v.x, v.y, v.z, v.w), name.c_str()));
}

// GL_FALSE means no transpose, as glm stores matrices by column just as GL expects. The 64 bytes
// fill a cache slot exactly.
bool Shader::SetMatrix(std::string_view uniformName, const glm::mat4& matrix) {
  GLint id = GetUniformLocation(uniformName);
  SEND_UNIFORM(3, &matrix, sizeof matrix,
               GLCALL_RESULT(glUniformMatrix4fv(id, 1, GL_FALSE, &matrix[0][0]), name.c_str()));
}

// Shares its kind with SetMatrix, so a matrix already set through SetMatrix("_M", m) is recognised
// and not sent twice.
bool Shader::SetModelMatrix(const glm::mat4& matrix) {
  GLint id = GetUniformLocation("_M");
  SEND_UNIFORM(3, &matrix, sizeof matrix,
               GLCALL_RESULT(glUniformMatrix4fv(id, 1, GL_FALSE, glm::value_ptr(matrix)), name.c_str()));
}

// The inserted scene uniforms don't declare _VP, so a shader has to declare it itself; for others
// the call sends nothing and returns true.
bool Shader::SetViewProjection(const glm::mat4& matrix) {
  GLint id = GetUniformLocation("_VP");
  SEND_UNIFORM(3, &matrix, sizeof matrix,
               GLCALL_RESULT(glUniformMatrix4fv(id, 1, GL_FALSE, glm::value_ptr(matrix)), name.c_str()));
}
