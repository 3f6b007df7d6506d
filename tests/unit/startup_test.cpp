/*
 * Checks two start-up steps: deriving the track model's path from the map set's path, and reading
 * the window size from a config file, with a logged fallback.
 */
#include <gtest/gtest.h>

#include "log_capture.h"
#include "startup.h"
#include "temp_files.h"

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
  // The ending .map.ini goes as a whole: dorrow.map.ini gives dorrow.glb, not dorrow.map.glb.
  for (const auto& c : cases)
    EXPECT_EQ(TrackModelPath("res", c.mapIni), c.model) << c.mapIni;
}

TEST(Startup, WindowSizesThatCannotBeBuiltFallBackTo800By600) {
  const struct {
    const char* size;
    int width, height;
  } cases[] = {
      {"width = 1280\nheight = 720", 1280, 720}, {"width = 40000\nheight = 600", 800, 600},
      {"width = 0\nheight = -5", 800, 600},     {"width = 800\nheight = 100000", 800, 600},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const auto path = dir / "config.ini";
    ASSERT_TRUE(testsupport::WriteFile(path, std::string("[screen]\n") + c.size + "\n"));
    // A new session for each case, so no size carries over from the one before; config.ini itself
    // is overwritten.
    GameSession session;
    session.configPath = path.string();
    testsupport::LogCapture log;
    ReadConfiguration(session);
    EXPECT_EQ(session.windowSettings.width, c.width);
    EXPECT_EQ(session.windowSettings.height, c.height);
    // Only the 1280 x 720 case is accepted, so it alone must not log the fallback.
    EXPECT_EQ(log.Contains("using 800 x 600"), c.width != 1280);
  }
}
