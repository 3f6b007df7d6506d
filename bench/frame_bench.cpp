// The whole game in this process: start-up to the first intro frame, then
// frames with the car driving on the default stage, beside a bare draw of the
// same triangles for scale. Needs a display (DISPLAY, e.g. Xvfb).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <GL/glew.h>

#include <GLFW/glfw3.h>

#include "engine.h"
#include "frame_loop.h"
#include "gl_utils.h"
#include "game_state.h"
#include "input_bindings.h"
#include "scene.h"
#include "mesh.h"
#include "physics_callbacks.h"
#include "particles.h"
#include "car_rendering.h"
#include "startup.h"
#include "texture.h"
#include "timing.h"

namespace {

// GLFW for every key but the driving ones, which the route's driver holds.
class RouteDevice : public InputDevice {
public:
  bool throttle = false, brake = false, left = false, right = false;
  int GetKey(int key) override {
    const InputBindings& b = inputBindings;
    if (key == b.throttle) return throttle ? GLFW_PRESS : GLFW_RELEASE;
    if (key == b.brake) return brake ? GLFW_PRESS : GLFW_RELEASE;
    if (key == b.steerLeft) return left ? GLFW_PRESS : GLFW_RELEASE;
    if (key == b.steerRight) return right ? GLFW_PRESS : GLFW_RELEASE;
    return InputDevice::GetKey(key);
  }
};

// Every frame of the game here, the intro's too, takes this time step: the
// physics steps in the intro as well, so a frame as long as the wall clock
// made it would start every run from another state.
constexpr float kRouteStep = 1.0f / 60.0f;
// The hit sounds' gap runs on this clock, a step per frame, instead of the
// wall clock: which clip a hit picks draws from rand(), and so do the kicks.
double routeClock = 0.0;

struct BenchGame {
  GameSession session;
  FrameLoop loop;
  RouteDevice device;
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
    SeedParticleRandom(); // the same sun rays and particles in every build
    ruleHooks.clock = [] { return routeClock; };
    const auto t0 = std::chrono::steady_clock::now();
    g->started = RunStartup(g->session, 5, argv) && gEngine.BeginFrame();
    if (g->started) {
      gEngine.deltaTime = kRouteStep;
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

// The stage's drawn triangles in one vertex array with a fog shader, drawn
// into a half-resolution framebuffer and blitted to the window: the floor of
// what any renderer of this stage costs on this display. It keeps the GL
// state the game's frames rely on (program, vertex array, framebuffer,
// texture, depth test) as it found it.
class BareDraw {
public:
  bool Build() {
    if (program != 0) return true;
    if (!gEngine.scene) return false;
    std::vector<glm::vec3> positions;
    for (GameObject& o : gEngine.scene->gameObjects) {
      if (!o.render || !o.mesh || !o.mesh->valid) continue;
      const glm::mat4 m = ComposeModelMatrix(o.transform.position, o.transform.rotation, o.transform.scale);
      for (uint32_t i : o.mesh->indices)
        if (i < o.mesh->vertices.size()) positions.push_back(glm::vec3(m * glm::vec4(o.mesh->vertices[i].position, 1.0f)));
    }
    vertexCount = static_cast<GLsizei>(positions.size());
    const char* vs = "#version 330 core\nlayout(location=0) in vec3 p; uniform mat4 vp; uniform vec3 cam; out float d;\n"
                     "void main(){ gl_Position = vp * vec4(p, 1.0); d = length(p - cam); }\n";
    const char* fs = "#version 330 core\nin float d; out vec4 c;\n"
                     "void main(){ float f = clamp(d / 800.0, 0.0, 1.0); c = mix(vec4(0.4, 0.5, 0.3, 1.0), vec4(0.7, 0.8, 0.9, 1.0), f); }\n";
    Saved saved;
    program = glCreateProgram();
    v = Compile(GL_VERTEX_SHADER, vs);
    f = Compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(glm::vec3)), positions.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    w = gEngine.window.settings.width;
    h = gEngine.window.settings.height;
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
    vpLocation = glGetUniformLocation(program, "vp");
    camLocation = glGetUniformLocation(program, "cam");
    return true;
  }

  // `frames` frames from where the game's last frame left the camera; returns their seconds.
  // A few frames go first untimed: right after the game's frames the first
  // bare ones run about a tenth slower (caches, the driver's state), which a
  // short sample would count against the bare draw.
  double Run(int frames) {
    Saved saved;
    const Camera& camera = gEngine.camera;
    for (int i = 0; i < kWarmFrames; ++i) Frame(camera);
    glFinish();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) Frame(camera);
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

  void Frame(const Camera& camera) {
    glfwPollEvents();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, w / 2, h / 2);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.7f, 0.8f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    glUniformMatrix4fv(vpLocation, 1, GL_FALSE, &camera.viewProjection[0][0]);
    glUniform3fv(camLocation, 1, &camera.position[0]);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, vertexCount);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w / 2, h / 2, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glfwSwapBuffers(gEngine.window.handle);
  }

  GLsizei Triangles() const { return vertexCount / 3; }

private:
  static constexpr int kWarmFrames = 5;
  // GL state restored when it goes out of scope.
  struct Saved {
    GLint program = 0, vao = 0, framebuffer = 0, texture = 0, arrayBuffer = 0;
    GLint viewport[4] = {};
    GLboolean depthTest = GL_FALSE;
    GLfloat clear[4] = {};
    Saved() {
      glGetIntegerv(GL_CURRENT_PROGRAM, &program);
      glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
      glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
      glGetIntegerv(GL_VIEWPORT, viewport);
      glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
      depthTest = glIsEnabled(GL_DEPTH_TEST);
    }
    ~Saved() {
      glUseProgram(static_cast<GLuint>(program));
      glBindVertexArray(static_cast<GLuint>(vao));
      glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
      glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
      glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
      glClearColor(clear[0], clear[1], clear[2], clear[3]);
      if (depthTest) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
    }
  };

  static GLuint Compile(GLenum type, const char* source) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
  }

  GLuint program = 0, v = 0, f = 0, vao = 0, vbo = 0, fbo = 0, color = 0, depth = 0;
  GLint vpLocation = -1, camLocation = -1;
  GLsizei vertexCount = 0;
  int w = 0, h = 0;
};

BareDraw& Bare() {
  static BareDraw bare;
  return bare;
}

// The game started and the bare draw built; else the benchmark is skipped.
bool ReadyForBareDraw(benchmark::State& state) {
  if (Game().started && gEngine.scene && Bare().Build()) return true;
  state.SkipWithError("no display or the start-up failed");
  return false;
}

// The road's centre line, start to finish, from the splat-mapped road pieces:
// each cross-section is five vertices symmetric about the centre.
std::vector<glm::vec3> RoadCentreLine() {
  std::vector<glm::vec3> line;
  Scene& scene = *gEngine.scene;
  for (size_t i = 0; i < scene.gameObjects.size(); ++i) {
    const GameObject& o = scene.gameObjects[i];
    if (!scene.objectNames[i].starts_with("road_") || !o.mesh) continue;
    const glm::mat4 m = ComposeModelMatrix(o.transform.position, o.transform.rotation, o.transform.scale);
    const auto& vertices = o.mesh->vertices;
    for (size_t k = 0; k + 5 <= vertices.size(); k += 5)
      line.push_back(glm::vec3(m * glm::vec4(vertices[k + 2].position, 1.0f)));
  }
  return line;
}

// The same start for every route, whatever ran before in this process: the
// stage restarted afresh (the same drive bit for bit), no particles and their
// randomness at its seed, the chase camera at one place behind the car (the
// same pictures).
void StartRoute() {
  RestartStageAfresh();
  if (ParticleSystem* particles = game.particleSystem) particles->particleCount = particles->vertexCount = 0;
  particleEffects.trailCounter = 0;
  SeedParticleRandom();
  routeClock = 0.0;
  game.lastHitTime = 0.0f;
  const btTransform t = game.pcar.body.GetTransform();
  gEngine.camera.position = ToGlm(t * btVector3(0.0f, 2.0f, -6.0f));
}

// The route's keys only from here on; Enter, as the player presses it, when
// the game is still in its intro.
void LeaveIntro(BenchGame& g) {
  g.device = RouteDevice{};
  gEngine.input.device = &g.device;
  if (!game.intro) return;
  gEngine.BeginFrame();
  gEngine.deltaTime = kRouteStep;
  gEngine.input.keyEvents.push_back({GLFW_KEY_ENTER, 0, GLFW_PRESS, 0});
  gEngine.input.anyKeyPressed = true;
  RunFrame(g.loop);
  gEngine.EndFrame();
}

// One whole frame of the game as main runs it, at a fixed time step so that a
// route is the same drive whatever the frame rate.
void GameFrame(BenchGame& g) {
  gEngine.BeginFrame();
  gEngine.deltaTime = kRouteStep;
  routeClock += kRouteStep;
  RunFrame(g.loop);
  gEngine.EndFrame();
}

// With KESTRAVEL_BENCH_PICTURES set to a folder: at a few points of each
// route the 3D view (the scene's framebuffer) is drawn again and written as
// "<route>_<frame>.ppm", and once more with the particles' whole quads as
// "<route>_<frame>_whole.ppm", for an exact comparison of the two draws.
void WriteViewPicture(const std::string& path) {
  const FrameBuffer& fb = gEngine.scene->frameBuffer;
  std::vector<unsigned char> rgb(static_cast<size_t>(fb.width) * fb.height * 3);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fb.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, fb.width, fb.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", fb.width, fb.height);
  for (int y = fb.height - 1; y >= 0; --y) std::fwrite(&rgb[static_cast<size_t>(y) * fb.width * 3], 1, fb.width * 3, f);
  std::fclose(f);
}

void DrawViewPictures(const std::string& stem) {
  Scene& scene = *gEngine.scene;
  if (!scene.frameBufferExists) return;
  for (bool outlined : {true, false}) {
    if (game.particleSystem) game.particleSystem->outlined = outlined;
    gGLState.Invalidate();
    scene.frameBuffer.Bind();
    ClearColor(scene.sceneUniforms.inputColor1);
    DrawScene();
    DrawParticles();
    glFinish();
    WriteViewPicture(stem + (outlined ? ".ppm" : "_whole.ppm"));
  }
  if (game.particleSystem) game.particleSystem->outlined = true;
  gGLState.Invalidate();
}

// The routes: 0 keeps to the road through the first bends at a steady pace,
// 1 holds the throttle straight on, off the road at the first bend and over the verge.
constexpr int kRouteFrames = 900;
constexpr int kBareSamples = 6;
constexpr int kBareFramesPerSample = 30;

void BM_FrameDefaultStage(benchmark::State& state) {
  BenchGame& g = Game();
  if (!ReadyForBareDraw(state)) return;
  const bool onRoad = state.range(0) == 0;
  state.SetLabel(onRoad ? "road" : "verge");
  RouteDevice& d = g.device;
  LeaveIntro(g);
  StartRoute();
  const std::vector<glm::vec3> centre = RoadCentreLine();
  size_t nearest = 0;
  float maxOffset = 0.0f;
  auto drive = [&] {
    const btTransform t = game.pcar.body.GetTransform();
    const glm::vec3 p(t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z());
    const btVector3 z = t.getBasis().getColumn(2);
    const glm::vec3 forward(z.x(), 0.0f, z.z());
    const float kmh = game.pcar.forwardVelocity * 3.6f;
    d.throttle = !onRoad || kmh < 60.0f;
    d.brake = onRoad && kmh > 70.0f;
    if (!onRoad || centre.size() < 2) return;
    // Look ahead from the nearest centre point (searched forwards only).
    auto dist2 = [&](size_t i) {
      const glm::vec2 q(centre[i].x - p.x, centre[i].z - p.z);
      return glm::dot(q, q);
    };
    for (size_t i = nearest; i < centre.size() && i < nearest + 40; ++i)
      if (dist2(i) < dist2(nearest)) nearest = i;
    maxOffset = std::max(maxOffset, std::sqrt(dist2(nearest)));
    const glm::vec3 target = centre[std::min(centre.size() - 1, nearest + 8)];
    const glm::vec3 to(target.x - p.x, 0.0f, target.z - p.z);
    // +X is left of +Z: a positive cross product puts the target on the left.
    const float side = forward.z * to.x - forward.x * to.z;
    const float sine = side / std::max(1e-3f, glm::length(to) * glm::length(forward));
    d.left = sine > 0.02f;
    d.right = sine < -0.02f;
  };
  for (int i = 0; i < 30; ++i) { // the countdown
    drive();
    GameFrame(g);
  }
  double bareSeconds = 0.0;
  int bareFrames = 0, frame = 0;
  long long triangles = 0, binds = 0, draws = 0;
  double frameSeconds = 0.0;
  const char* pictures = std::getenv("KESTRAVEL_BENCH_PICTURES");
  for (auto _ : state) {
    drive();
    const auto t0 = std::chrono::steady_clock::now();
    GameFrame(g);
    frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    binds += gGLState.stats.textureBinds; // this frame's, counted from its BeginFrame
    triangles += gEngine.scene->drawnTriangles;
    draws += gEngine.scene->drawCalls;
    if (pictures && frame % 150 == 149) {
      state.PauseTiming();
      char stem[64];
      std::snprintf(stem, sizeof stem, "/%s_%03d", onRoad ? "road" : "verge", frame + 1);
      DrawViewPictures(pictures + std::string(stem));
      state.ResumeTiming();
    }
    if (++frame % (kRouteFrames / kBareSamples) == 0) {
      state.PauseTiming();
      bareSeconds += Bare().Run(kBareFramesPerSample);
      bareFrames += kBareFramesPerSample;
      state.ResumeTiming();
    }
  }
  const double n = std::max(1, frame);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["km/h"] = game.pcar.forwardVelocity * 3.6f;
  state.counters["drawCalls"] = static_cast<double>(draws) / n;
  state.counters["triangles"] = static_cast<double>(triangles) / n;
  state.counters["textureBinds"] = static_cast<double>(binds) / n;
  if (onRoad) state.counters["maxOffset"] = maxOffset;
  if (bareSeconds > 0.0 && frameSeconds > 0.0) {
    const double bareFps = bareFrames / bareSeconds;
    state.counters["bareFps"] = bareFps;
    // The game's frames over the bare draw's at the same points of the same route.
    state.counters["ratio"] = frame / frameSeconds / bareFps;
  }
  d = RouteDevice{};
}
BENCHMARK(BM_FrameDefaultStage)->Arg(0)->Arg(1)->Iterations(kRouteFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

// The particle pass alone over the scene's depth, from where the last route
// (the verge, in its dust) left the camera and the particles: outlined
// octagons against whole quads, in alternating batches of 20 passes. The
// counters are milliseconds per pass (glFinish after each batch) and the
// fragments that passed the depth test per pass.
void BM_ParticlePassDefaultStage(benchmark::State& state) {
  BenchGame& g = Game();
  ParticleSystem* system = game.particleSystem;
  if (!g.started || !gEngine.scene || !gEngine.scene->frameBufferExists || !system) {
    state.SkipWithError("no display or the start-up failed");
    return;
  }
  Scene& scene = *gEngine.scene;
  gGLState.Invalidate();
  scene.frameBuffer.Bind();
  ClearColor(scene.sceneUniforms.inputColor1);
  DrawScene();
  glFinish();
  GLuint query = 0;
  glGenQueries(1, &query);
  double seconds[2] = {0.0, 0.0}, fragments[2] = {0.0, 0.0};
  int batches = 0;
  constexpr int kBatch = 20;
  for (auto _ : state) {
    for (int whole = 0; whole < 2; ++whole) {
      system->outlined = whole == 0;
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kBatch; ++i) {
        if (i == 0) glBeginQuery(GL_SAMPLES_PASSED, query);
        DrawParticles();
        if (i == 0) glEndQuery(GL_SAMPLES_PASSED);
      }
      glFinish();
      seconds[whole] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      GLuint passed = 0;
      glGetQueryObjectuiv(query, GL_QUERY_RESULT, &passed);
      fragments[whole] += passed;
    }
    ++batches;
  }
  system->outlined = true;
  glDeleteQueries(1, &query);
  gGLState.Invalidate();
  const double n = std::max(1, batches);
  state.counters["particles"] = system->particleCount;
  state.counters["drawn"] = system->instanceCount;
  state.counters["msOutlined"] = 1000.0 * seconds[0] / (n * kBatch);
  state.counters["msWhole"] = 1000.0 * seconds[1] / (n * kBatch);
  state.counters["fragOutlined"] = fragments[0] / n;
  state.counters["fragWhole"] = fragments[1] / n;
}
BENCHMARK(BM_ParticlePassDefaultStage)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

// The bare draw along the real game's drive off the start that
// bench/drive_fps.sh times (Enter, then the throttle held straight on, for
// KESTRAVEL_DRIVE_SECONDS, default 8): the game's frames at the fixed step
// move the camera as the drive does, and every half second the bare stage
// is drawn from there, so that the drive's frame rate has its scale from
// the same views.
void BM_BareDrawDriveOffTheStart(benchmark::State& state) {
  BenchGame& g = Game();
  if (!ReadyForBareDraw(state)) return;
  const char* env = std::getenv("KESTRAVEL_DRIVE_SECONDS");
  const double seconds = env ? std::clamp(std::atof(env), 1.0, 600.0) : 8.0;
  const int frames = static_cast<int>(seconds / kRouteStep);
  constexpr int kEvery = 30, kBareFrames = 20;
  double bareSeconds = 0.0;
  int bareFrames = 0;
  for (auto _ : state) {
    LeaveIntro(g);
    StartRoute();
    g.device.throttle = true;
    for (int frame = 1; frame <= frames; ++frame) {
      GameFrame(g);
      if (frame % kEvery == 0) {
        bareSeconds += Bare().Run(kBareFrames);
        bareFrames += kBareFrames;
      }
    }
    state.SetIterationTime(bareSeconds);
  }
  g.device = RouteDevice{};
  state.counters["seconds"] = seconds;
  if (bareSeconds > 0.0) state.counters["fps"] = bareFrames / bareSeconds;
  state.counters["triangles"] = Bare().Triangles();
}
BENCHMARK(BM_BareDrawDriveOffTheStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The bare draw alone, from where the last route left the camera.
void BM_BareDrawDefaultStage(benchmark::State& state) {
  if (!ReadyForBareDraw(state)) return;
  for (auto _ : state)
    Bare().Frame(gEngine.camera);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles"] = Bare().Triangles();
  glFinish();
}
BENCHMARK(BM_BareDrawDefaultStage)->UseRealTime()->MinTime(5.0)->Unit(benchmark::kMillisecond);

} // namespace
