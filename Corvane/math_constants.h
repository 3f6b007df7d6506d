#pragma once

// Angle conversion shared by the engine, the car and the game.
inline constexpr float kDegToRad = 0.017453292f;
