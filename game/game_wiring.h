#pragma once

class CarController;
struct GameState;

// Points the car controller and the car body at the game state they read:
// the body, the load factor, the replay's playing state, the watch list, and
// the replay's message log. The shift-clip hook stays unset (no clip plays)
// until the car audio sets it. Called once at start-up; calling again is harmless.
void WireGameHooks(CarController& controller, GameState& state);
