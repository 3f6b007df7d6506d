// Weak stand-ins for functions the rules call but other parts of the game
// define (the message log and the program clock). A strong definition
// elsewhere in the program replaces each of them.

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>

#include "game_state.h"
#include "messages.h"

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
