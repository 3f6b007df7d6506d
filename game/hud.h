#pragma once

// The HUD pass of a driving frame, in order: the HUD windows (gear, engine
// speed, road speed, input bars, stage times and splits, the replay bar) when
// the HUD is shown, the message log, the build line, the centre text with the
// countdown, and the pause menu.
void DrawHud();

// The gear as the HUD shows it: "R", "N", then "1" to "6".
const char* GearText(int gear);

// The countdown number shown for a stage clock below 0: int(-stageTime) + 1.
int CountdownNumber(float stageTime);

// The "Quick Debug" window of this frame's watch list, which it then empties.
void DrawQuickDebugWindow();
