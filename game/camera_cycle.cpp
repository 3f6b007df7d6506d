#include <string>

#include <spdlog/spdlog.h>

#include "cameras.h"
#include "car_audio.h"
#include "game_state.h"

// Apart from the cameras: the message log is the only thing it adds.
void CycleCameraMode() {
  game.cameraMode = game.cameraMode == Freelook ? uint8_t(Chase) : static_cast<uint8_t>(game.cameraMode + 1);
  game.messages.Push(std::string("Camera: ") + CameraModeName(game.cameraMode));
  spdlog::info("Switched cam mode: {}", game.cameraMode);
  ResetListenerHistory();
}
