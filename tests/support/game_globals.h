#pragma once

#include <string>

namespace testsupport {

// The process-wide objects of the game and the engine (game, car, gEngine's
// plain parts and physics world, the messages clock, the log's default logger
// and sinks, inputBindings, centerText, quickDebugValues, timingRules,
// ruleHooks, the cameras, the GUI state, ...) put back as they were at the
// start of the test program. Copyable objects come back from a copy taken
// before the first test; the game state, which cannot be copied, is rebuilt
// from its default, which is its start; the physics world is shut down, and
// the engine's scene and asset store emptied, when they were not there at the
// start. The window, GL context, GUI context and audio device, once opened,
// stay for the rest of the process (gl_window.h).
//
// The shared test main (test_main.cpp) calls this after every test, so each
// test starts from the same state whatever ran before it. Call it yourself
// only to start afresh inside one test (a table of cases over the globals).
void ResetGameGlobals();

// Takes the start copy; the test main calls it before the first test.
void CaptureGameGlobalsAtStart();

// ResetGameGlobals when the scope ends.
class GameGlobalsGuard {
public:
  GameGlobalsGuard();
  ~GameGlobalsGuard();
  GameGlobalsGuard(const GameGlobalsGuard&) = delete;
  GameGlobalsGuard& operator=(const GameGlobalsGuard&) = delete;
};

// A test that cannot share its process with others (a first engine or window
// start, a process-wide library state) begins with
//   KESTRAVEL_OWN_PROCESS("why");
// It is skipped, saying why, when the program runs more than this one test;
// ctest runs every test alone, so there it always runs.
bool RunsInItsOwnProcess();
#define KESTRAVEL_OWN_PROCESS(why)                                                     \
  do {                                                                                 \
    if (!::testsupport::RunsInItsOwnProcess())                                         \
      GTEST_SKIP() << "needs its own process (" << (why) << "); ctest runs it alone"; \
  } while (false)

} // namespace testsupport
