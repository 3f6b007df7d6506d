/*
 * Checks the thread count derived from a number of cores, and that LeaveCoresToTheGame puts it
 * into LP_NUM_THREADS only when the variable is not already set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "window.h"

namespace {

// LP_NUM_THREADS as the test found it, put back when it ends.
class RasteriserThreadsEnv : public ::testing::Test {
protected:
  void SetUp() override {
    // Copied into a string, because a later setenv may invalidate the pointer from getenv.
    if (const char* v = std::getenv("LP_NUM_THREADS")) saved = v;
  }
  void TearDown() override {
    if (saved)
      setenv("LP_NUM_THREADS", saved->c_str(), 1);
    else
      unsetenv("LP_NUM_THREADS");
  }
  // Empty means the variable was unset, so TearDown removes it.
  std::optional<std::string> saved;
};

TEST(SoftwareRasteriser, LeavesThreeCoresWhereHalfStayWithTheRasteriser) {
  const struct {
    unsigned cores;
    int threads;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {5, 0}, {6, 3}, {8, 5}, {15, 12}, {64, 61}};
  // 5 cores less 3 leave 2, under half, so the result is 0; 6 less 3 leave exactly half, so 3.
  for (const auto& c : cases) EXPECT_EQ(SoftwareRasteriserThreads(c.cores), c.threads) << c.cores << " cores";
}

TEST_F(RasteriserThreadsEnv, ThePlayersOwnSettingStaysAndOtherwiseTheRuleIsSet) {
  setenv("LP_NUM_THREADS", "3", 1);
  EXPECT_EQ(LeaveCoresToTheGame(), 0);
  EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "3");

  unsetenv("LP_NUM_THREADS");
  // hardware_concurrency may return 0, which gives 0 threads and leaves the variable unset.
  const int expected = SoftwareRasteriserThreads(std::thread::hardware_concurrency());
  EXPECT_EQ(LeaveCoresToTheGame(), expected);
  const char* set = std::getenv("LP_NUM_THREADS");
  if (expected > 0) {
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(std::string(set), std::to_string(expected));
  } else {
    EXPECT_EQ(set, nullptr);
  }
}

} // namespace
