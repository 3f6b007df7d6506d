#include <gtest/gtest.h>

#include "startup.h"

TEST(Startup, TrackModelFollowsTheMapSet) {
  const struct {
    const char* mapIni;
    const char* model;
  } cases[] = {
      {"maps/dorrow/dorrow.map.ini", "res/maps/dorrow/dorrow.glb"},
      {"maps/straight/straight.ini", "res/maps/straight/straight.glb"},
      {"stage.ini", "res/stage.glb"},
      {"maps/x/.ini", "res/maps/x/.ini.glb"}, // nothing left to strip: the name stays whole
  };
  for (const auto& c : cases)
    EXPECT_EQ(TrackModelPath("res", c.mapIni), c.model) << c.mapIni;
}
