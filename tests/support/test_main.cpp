// The main of every test program: GoogleTest's, plus the game's globals put
// back after each test, so that no test sees what another left behind,
// whether the program runs one test (as ctest does), all, or a shuffled order.
#include <gtest/gtest.h>

#include "game_globals.h"

namespace {

class ResetGlobalsAfterEachTest : public ::testing::EmptyTestEventListener {
  void OnTestIterationStart(const ::testing::UnitTest&, int iteration) override {
    testsupport::SetTestIteration(iteration);
  }
  // After the fixture is gone, so its own tear-down still sees the test's state.
  void OnTestEnd(const ::testing::TestInfo&) override { testsupport::ResetGameGlobals(); }
};

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::CaptureGameGlobalsAtStart();
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetGlobalsAfterEachTest);
  return RUN_ALL_TESTS();
}
