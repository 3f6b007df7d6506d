#include "engine.h"

Engine* Engine::instance = nullptr;

Engine::Engine() { instance = this; }

Engine::~Engine() { instance = nullptr; }
