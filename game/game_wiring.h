#pragma once

class CarController;
struct GameState;

// Points the car controller and the car body at the game state they read:
// the body, the load factor, the replay's playing state, the watch list, the
// replay's message log, and the shift clips of the car audio (silent until
// the clips are resolved). Called once at start-up; calling again is harmless.
void WireGameHooks(CarController& controller, GameState& state);
