/*
 * Checks that Engine::instance points at the global gEngine.
 */
#include <gtest/gtest.h>

#include "engine.h"

TEST(Engine, GlobalInstanceIsTheEngine) {
  EXPECT_EQ(Engine::instance, &gEngine);
}
