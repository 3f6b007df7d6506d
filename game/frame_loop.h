#pragma once

struct GameSession;

// What the frame loop keeps from frame to frame besides the game state.
struct FrameLoop {
  // The first frame after loading spans the whole load: its time is clamped.
  static constexpr float kMaxFirstFrameTime = 1.0f / 30.0f;
  bool firstFrame = true;
  bool quit = false; // pause menu's quit key or the menu's "Quit"
  float dt = 0.0f;       // the engine's frame time (the first frame's clamped)
  float scaledDt = 0.0f; // dt x time scale (x playback speed during playback)
  bool guiTakesKeyboard = false; // as the last frame's GUI left it (GuiTakesKeyboard)
};

// The stages of one frame, in order; main runs them between the engine's
// frame begin and end.
void BeginFrameStage(FrameLoop& loop);        // frame times, screen clear, key event log
void GameRulesStage(FrameLoop& loop);         // intro or driving rules, audio mix, pause check
void SimulationStage(FrameLoop& loop);        // sun rays, physics, particles
void ViewStage(FrameLoop& loop);              // cameras, listener, car uniforms
void DrawWorldStage(FrameLoop& loop);         // scene and particles, cursor policy
void InterfaceStage(FrameLoop& loop);         // intro image, or GUI, HUD and "Quick Debug"

// All stages of one frame.
void RunFrame(FrameLoop& loop);
// Frames until the quit flag or the window's close request.
void RunFrameLoop(FrameLoop& loop);
// The clean-up after the loop, while the GL context still exists.
void ReleaseSession(GameSession& session);
