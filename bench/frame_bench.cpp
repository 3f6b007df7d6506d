// The whole game in this process: start-up to the first intro frame, then
// frames with the car driving on the default stage, beside a bare draw of the
// same triangles for scale. Needs a display (DISPLAY, e.g. Xvfb).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <GL/glew.h>

#include <GLFW/glfw3.h>

#include "engine.h"
#include "frame_loop.h"
#include "game_state.h"
#include "input_bindings.h"
#include "scene.h"
#include "startup.h"

namespace {

// GLFW for everything but the throttle key, which is held.
class ThrottleHeldDevice : public InputDevice {
public:
  int GetKey(int key) override { return key == inputBindings.throttle ? GLFW_PRESS : InputDevice::GetKey(key); }
};

struct BenchGame {
  GameSession session;
  FrameLoop loop;
  ThrottleHeldDevice device;
  bool started = false;
  double startupSeconds = 0.0;
};

BenchGame& Game() {
  static BenchGame* game = [] {
    auto* g = new BenchGame;
    if (!std::getenv("DISPLAY")) return g;
    const std::string res = std::string(KESTRAVEL_BINARY_DIR) + "/res";
    const std::string cfg = res + "/config.ini";
    const char* argv[] = {"kestravel_bench", "-r", res.c_str(), "-cfg", cfg.c_str()};
    const auto t0 = std::chrono::steady_clock::now();
    g->started = RunStartup(g->session, 5, argv) && gEngine.BeginFrame();
    if (g->started) {
      RunFrame(g->loop); // the first intro frame
      gEngine.EndFrame();
    }
    g->startupSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return g;
  }();
  return *game;
}

void BM_StartupToIntro(benchmark::State& state) {
  BenchGame& g = Game();
  if (!g.started) {
    state.SkipWithError("no display or the start-up failed");
    return;
  }
  for (auto _ : state)
    state.SetIterationTime(g.startupSeconds);
  state.counters["seconds"] = g.startupSeconds;
}
BENCHMARK(BM_StartupToIntro)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One whole frame of the game as main runs it.
void GameFrame(BenchGame& g) {
  gEngine.BeginFrame();
  RunFrame(g.loop);
  gEngine.EndFrame();
}

void BM_FrameDefaultStage(benchmark::State& state) {
  BenchGame& g = Game();
  if (!g.started) {
    state.SkipWithError("no display or the start-up failed");
    return;
  }
  gEngine.input.device = &g.device;
  if (game.intro) {
    // Enter, as the player presses it, on top of this frame's events.
    gEngine.BeginFrame();
    gEngine.input.keyEvents.push_back({GLFW_KEY_ENTER, 0, GLFW_PRESS, 0});
    gEngine.input.anyKeyPressed = true;
    RunFrame(g.loop);
    gEngine.EndFrame();
  }
  for (int i = 0; i < 30; ++i)
    GameFrame(g); // countdown under way, the throttle held
  for (auto _ : state)
    GameFrame(g);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["km/h"] = game.pcar.forwardVelocity * 3.6f;
  state.counters["drawCalls"] = gEngine.scene ? gEngine.scene->drawCalls : 0;
}
BENCHMARK(BM_FrameDefaultStage)->UseRealTime()->MinTime(5.0)->Unit(benchmark::kMillisecond);

GLuint Compile(GLenum type, const char* source) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  return s;
}

// The stage's drawn triangles in one vertex array with a fog shader, drawn
// into a half-resolution framebuffer and blitted to the window: the floor of
// what any renderer of this stage costs on this display.
void BM_BareDrawDefaultStage(benchmark::State& state) {
  BenchGame& g = Game();
  if (!g.started || !gEngine.scene) {
    state.SkipWithError("no display or the start-up failed");
    return;
  }
  std::vector<glm::vec3> positions;
  for (GameObject& o : gEngine.scene->gameObjects) {
    if (!o.render || !o.mesh || !o.mesh->valid) continue;
    const glm::mat4 m = ComposeModelMatrix(o.transform.position, o.transform.rotation, o.transform.scale);
    for (uint32_t i : o.mesh->indices)
      if (i < o.mesh->vertices.size()) positions.push_back(glm::vec3(m * glm::vec4(o.mesh->vertices[i].position, 1.0f)));
  }
  const char* vs = "#version 330 core\nlayout(location=0) in vec3 p; uniform mat4 vp; uniform vec3 cam; out float d;\n"
                   "void main(){ gl_Position = vp * vec4(p, 1.0); d = length(p - cam); }\n";
  const char* fs = "#version 330 core\nin float d; out vec4 c;\n"
                   "void main(){ float f = clamp(d / 800.0, 0.0, 1.0); c = mix(vec4(0.4, 0.5, 0.3, 1.0), vec4(0.7, 0.8, 0.9, 1.0), f); }\n";
  GLuint program = glCreateProgram();
  GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(program, v);
  glAttachShader(program, f);
  glLinkProgram(program);
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(glm::vec3)), positions.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
  const int w = gEngine.window.settings.width, h = gEngine.window.settings.height;
  GLuint fbo = 0, color = 0, depth = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGenTextures(1, &color);
  glBindTexture(GL_TEXTURE_2D, color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w / 2, h / 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w / 2, h / 2);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);

  const Camera& camera = gEngine.camera; // where the game's last frame left it
  for (auto _ : state) {
    glfwPollEvents();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, w / 2, h / 2);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.7f, 0.8f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "vp"), 1, GL_FALSE, &camera.viewProjection[0][0]);
    glUniform3fv(glGetUniformLocation(program, "cam"), 1, &camera.position[0]);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(positions.size()));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w / 2, h / 2, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glfwSwapBuffers(gEngine.window.handle);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles"] = static_cast<double>(positions.size() / 3);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &depth);
  glDeleteTextures(1, &color);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
  glDeleteShader(v);
  glDeleteShader(f);
  glBindVertexArray(0);
  glUseProgram(0);
}
BENCHMARK(BM_BareDrawDefaultStage)->UseRealTime()->MinTime(5.0)->Unit(benchmark::kMillisecond);

} // namespace
