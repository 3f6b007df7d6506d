#include "engine.h"
#include "game_state.h"
#include "input_bindings.h"
#include "messages.h"

// One translation unit defines the process-wide objects, in construction order:
// the engine first (its log must exist before anything else logs), then the
// watch list and the game state, so both are destroyed before the engine.
// The bindings and the centre text hold plain data from the start; the car
// controller comes last, so it goes before the game whose car it points at.
Engine gEngine;
std::vector<QuickDebugValue> quickDebugValues;
GameState game;
constinit InputBindings inputBindings;
CenterText centerText; // plain data; its empty text needs no file or engine
CarController car;
