#pragma once

#include <optional>

// The HUD pass of a driving frame, in order: the HUD windows (gear, engine
// speed, road speed, input bars, stage times and splits, the replay bar) when
// the HUD is shown, the message log, the build line, the centre text with the
// countdown, and the pause menu.
void DrawHud();

// The gear as the HUD shows it: "R", "N", then "1" to "6".
const char* GearText(int gear);

// The countdown number shown for a stage clock below 0: int(-stageTime) + 1,
// saturated at the ends of the int range; 1 for NaN (never shown).
int CountdownNumber(float stageTime);

// A float as the HUD shows it as an int: truncated toward zero, and beyond
// the int range its nearest end; none for NaN (the HUD shows a dash).
std::optional<int> HudInt(float value);

// The "Quick Debug" window of this frame's watch list, which it then empties.
void DrawQuickDebugWindow();
