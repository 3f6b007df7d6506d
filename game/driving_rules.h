#pragma once

class Input;

// What one frame of the game rules reads and may change.
struct RulesFrame {
  float dt = 0.0f;             // the engine's frame time
  float scaledDt = 0.0f;       // dt x time scale; playback multiplies it by the playback speed
  bool guiTakesKeyboard = false; // keys are ignored and the car keys read as released
  bool quit = false;           // set by the pause menu's quit key
};

// The GUI keeps the keyboard: the replay file dialog is open, a text field
// takes typing, or a menu or popup is open (Escape then closes it). Read at
// the end of a frame's GUI for the next frame's rules: ImGui's next frame
// already closes a menu on Escape before the rules run.
bool GuiTakesKeyboard();

// Intro state: ENTER starts the drive; the car is held still every intro frame.
void UpdateIntroState(const Input& input);
// Driving state, in order: start check, key values, joystick values, car
// inputs, hold before the start, keys, steering, playback restore.
void UpdateDrivingState(const Input& input, RulesFrame& frame);
// The keys of the driving state, for a frame with a key press.
void HandleDrivingKeys(const Input& input, RulesFrame& frame);
// The key and axis values the driving state smooths, back at rest; for tests,
// which otherwise inherit what an earlier test held.
void ResetDrivingInputs();


