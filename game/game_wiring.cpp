#include "game_wiring.h"

#include "car_audio.h"
#include "game_state.h"

// Stores plain pointers into the state, also inside the replay callback, so the state must stay in
// place while the controller is used.
void WireGameHooks(CarController& controller, GameState& state) {
  state.replay.messages = &state.messages;
  state.pcar.quickDebugValues = &quickDebugValues;
  controller.pcar = &state.pcar;
  controller.Fz = &state.Fz;
  const ReplayRecorder* replay = &state.replay;
  controller.isReplayPlaying = [replay] { return replay->IsPlaying(); };
  WireShiftClipHook(controller);
}
