#pragma once

// The "Ingame Menu" window while the game is paused. It only shows the keys;
// the driving rules handle them.
void DrawPauseMenu();
