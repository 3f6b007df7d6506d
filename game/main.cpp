/*
 * Runs startup and enters the frame loop only if that succeeds; the session is released and its
 * exit code returned either way.
 */
#include "frame_loop.h"
#include "startup.h"

// Ask hybrid-graphics drivers for the discrete GPU.
extern "C" {
__attribute__((visibility("default"), used)) int NvOptimusEnablement = 1;
__attribute__((visibility("default"), used)) int AmdPowerXpressRequestHighPerformance = 1;
}

int main(int argc, char** argv) {
  GameSession session;
  FrameLoop loop;
  if (RunStartup(session, argc, argv)) RunFrameLoop(loop);
  ReleaseSession(session);
  return session.exitCode;
}
