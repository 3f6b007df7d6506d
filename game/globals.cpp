#include "engine.h"

// One translation unit defines the process-wide objects, in construction order:
// the engine first (its log must exist before anything else logs).
Engine gEngine;
