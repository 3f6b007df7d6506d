#pragma once

#include <functional>
#include <string>

namespace testsupport {

// The process-wide objects of the game and the engine (game, car, gEngine's
// plain parts, window settings and physics world, Engine::instance, the
// messages clock, the log's default logger and sinks, inputBindings,
// centerText, quickDebugValues, timingRules, ruleHooks, the cameras, the GUI
// state, the broken-car report gap, ...) put back as they were at the start of
// the test program. Copyable objects come back from a copy taken before the
// first test; the game state, which cannot be copied, is rebuilt from its
// default, which is its start; the physics world is shut down, and the
// engine's scene and asset store emptied, when they were not there at the
// start. The debug lines are dropped and the GL state and uniform caches
// forget what they knew.
//
// The window, GL context, GUI context and audio device, once opened, stay for
// the rest of the process (gl_window.h); what they hold goes back to how they
// were opened: the window's settings, the GUI's style, settings and input, the
// fallback shader, no voices and the global volume. A GUI context a test made
// itself and left behind is destroyed, and an audio device opened on
// gEngine.soloud after the start is closed.
//
// The shared test main (test_main.cpp) calls this after every test, so each
// test starts from the same state whatever ran before it. Call it yourself
// only to start afresh inside one test (a table of cases over the globals).
void ResetGameGlobals();

// Takes the start copy; the test main calls it before the first test.
void CaptureGameGlobalsAtStart();

// Takes the engine's window, GUI context and audio device as they are now as
// their start (gl_window.cpp calls it right after opening them).
void KeepOpenedEngineAsStart();

// The pass of a repeated run (--gtest_repeat) now running, 0 for the first;
// the test main keeps it.
void SetTestIteration(int iteration);

// One kind of state in a check of the reset: the writer changes it as a test
// may leave it; the reader tells whether it is as at the start (and may
// change it itself).
struct ResetCase {
  const char* what;
  std::function<void()> write;
  std::function<bool()> atStart;
};
// The reader holds, fails after the writer (so it can fail at all), and holds
// again after ResetGameGlobals.
void ExpectResetPutsBack(const ResetCase& c);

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
// It is skipped, saying why, when the program runs more than this one test,
// and on every pass of a repeated run after the first (the first pass has
// used the process up); ctest runs every test alone, so there it always runs.
// Empty when the running test has the process to itself, else why not.
std::string OwnProcessRefusal();
#define KESTRAVEL_OWN_PROCESS(why)                                                       \
  do {                                                                                   \
    const std::string ownProcessRefusal = ::testsupport::OwnProcessRefusal();            \
    if (!ownProcessRefusal.empty())                                                      \
      GTEST_SKIP() << "needs its own process (" << (why) << "); " << ownProcessRefusal; \
  } while (false)

} // namespace testsupport
