#include "engine.h"
#include "game_state.h"

// One translation unit defines the process-wide objects, in construction order:
// the engine first (its log must exist before anything else logs), then the
// watch list and the game state, so both are destroyed before the engine.
Engine gEngine;
std::vector<QuickDebugValue> quickDebugValues;
GameState game;
CarController car;
