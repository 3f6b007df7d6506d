// Weak stand-ins for functions the rules call but other parts of the game
// define (the track's resets, the message log and the program clock). A
// strong definition elsewhere in the program replaces each of them.
#include <cmath>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>

#include "game_state.h"
#include "messages.h"
#include "timing.h"

__attribute__((weak)) CenterText centerText;

__attribute__((weak)) float ProgramClock() {
  return static_cast<float>(glfwGetTime());
}

__attribute__((weak)) void MessageLog::Push(const std::string& text, uint32_t color) {
  if (entries.size() >= kCapacity) entries.erase(entries.begin());
  entries.push_back({color, text});
  lastTime = ProgramClock();
  spdlog::info("{}", text);
}

__attribute__((weak)) void CenterText::Set(const std::string& newText) {
  text = newText;
  shownAt = ProgramClock();
}

__attribute__((weak)) void ResetCarToStart() {
  RigidBody& body = game.pcar.body;
  if (body.body) {
    game.pcar.StopBody();
    const glm::vec3 e = game.startRotation;
    const float cx = std::cos(e.x * 0.5f), sx = std::sin(e.x * 0.5f);
    const float cy = std::cos(e.y * 0.5f), sy = std::sin(e.y * 0.5f);
    const float cz = std::cos(e.z * 0.5f), sz = std::sin(e.z * 0.5f);
    body.SetTransform(game.startPosition,
                      glm::quat(cx * cy * cz + sx * sy * sz, sx * cy * cz - cx * sy * sz,
                                cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz));
  }
  ResetTiming();
}

__attribute__((weak)) void ResetMovingObjects() {
  for (MovingObject& m : game.movingObjects) {
    if (!m.body.body) continue;
    const glm::vec4* r = m.basis;
    btTransform t(btMatrix3x3(r[0].x, r[0].y, r[0].z, r[1].x, r[1].y, r[1].z, r[2].x, r[2].y, r[2].z),
                  btVector3(m.origin.x, m.origin.y, m.origin.z));
    m.body.body->setWorldTransform(t);
    m.body.ClearVelocities();
    m.body.SyncMotionState();
    m.body.SetNoContactResponse(true);
  }
}
