/*
 * Produces the complete text of a configuration file for one stage. Most sections are fixed text;
 * the start pose, intro camera and splat table come from the StageInfo, while car and surface
 * values come from the defaultcar tables. The numbers taken from the stage and the tables pass
 * through ConfigNumber, directly or by way of Vec and List, so they share one format. Everything
 * is collected with plain LF line ends and converted to CR LF in a single last pass.
 */
#include "config_ini.h"

#include <cstdio>
#include <default_car.h>
#include <surfaces.h>
#include <glm/gtc/quaternion.hpp>
#include <sstream>

namespace resgen {

std::string ConfigNumber(float value) {
  // Room enough for any float: the largest has 39 digits before the point, plus a sign, the point
  // and six decimals.
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(value));
  std::string s = buf;
  // Zeros are stripped only behind a decimal point, so 10 goes from 10.000000 to 10 and stops
  // there, and 0.5 becomes 0.5 again. Text without a point, such as inf, is left alone.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0')
      s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // Negative zero, and negative values too small for six decimals, would otherwise come out as -0.
  if (s == "-0") s = "0";
  return s;
}

namespace {
// Joins values in the vector form the file header describes, so 0, 0.4 and 0 become "0, 0.4, 0".
std::string List(std::initializer_list<float> values) {
  std::string out;
  for (float v : values) {
    if (!out.empty()) out += ", ";
    out += ConfigNumber(v);
  }
  return out;
}
std::string Vec(glm::vec3 v) {
  return List({v.x, v.y, v.z});
}

} // namespace

// The result depends only on the stage and the compiled-in tables, so calling it for another stage
// changes just the start, intro and splat sections.
std::string MakeConfigIni(const StageInfo& stage) {
  std::ostringstream o;
  o << "; Kestravel configuration. Written by the resource generator; the game reads it\n"
       "; from its working folder (or -cfg) and the tuning windows save back into it.\n"
       "; Bools are 1 or 0, vectors \"x, y, z\".\n\n";

  o << "[screen]\n; 0 windowed, 1 borderless fullscreen\nfullscreen = 0\nwidth = 800\nheight = 600\nvsync = "
       "1\n"
       "maximized = 0\n\n";
  o << "[graphics]\nmipBias = -0.5\nhotReloadShaders = 0\nfov = 75\ndrawFrameBuffer = 1\n\n";
  // By the formula in the text, the value 1 selects level 4 - 1 = 3, the one just below error.
  o << "[log]\n; flush the log file from warnings up (4 - value: 0 trace ... 4 error)\nflushOnLevel = 1\n"
       "autoRecordReplay = 1\n\n";
  o << "[controls]\nautoShifting = 1\noutputKeyEvents = 0\nkeyboardSteerAttack = 5\nkeyboardSteerRelease = "
       "10\n\n";
  o << "[audio]\nmasterVolume = 0.5\nmusicWhileDrivingVolume = 0\n\n";
  o << "[chase camera]\ndistanceTarget = 5.5\ndistanceRate = 10\nsidewaysRate = 2\nupTarget = 2\nupAngle = "
       "25\n"
       "upRate = 4\nlookAtOffset = 0, 0.4, 0\n\n";
  o << "[freelook camera]\npanSmoothing = 0.2\nnoiseFreq = 0.5\nnoiseGain = 0.088\nnoisePersistence = "
       "0.3321\n\n";

  // The same Euler angles the game takes from the start object.
  glm::vec3 euler = glm::eulerAngles(stage.startRotation);
  // glm::eulerAngles returns radians, as pitch, yaw and roll about x, y and z, so startRotation is
  // not in degrees.
  o << "[start]\noverrideStartPosition = 0\nstartPosition = " << Vec(stage.startPosition)
    << "\nstartRotation = " << Vec(euler) << "\n\n";

  // GLFW letter codes equal the uppercase ASCII codes, so steering is on A (65) and D (68),
  // throttle on W (87) and brake on S (83). Of the axes only steering is bound here; brake and
  // throttle start at -1.
  o << "[bindings]\n; GLFW key codes; 500 + n is joystick button n. Axes: index -1 is unbound.\n"
       "steerLeft = 65\nsteerRight = 68\nthrottle = 87\nbrake = 83\nclutch = 340\ngearUp = 46\ngearDown = "
       "44\n"
       "gearNeutral = 78\ntoggleAutoShifting = 257\ntoggleHeadlights = 76\nchangeCamera = 67\nunflip = 70\n"
       "restartStage = 256\ntoggleGUI = 96\ntoggleHUD = 258\ntoggleMouseLock = 341\ncameraMoveForward = 328\n"
       "cameraMoveBack = 325\ncameraMoveLeft = 324\ncameraMoveRight = 326\ncameraZoomIn = 334\ncameraZoomOut "
       "= 333\n"
       "steerAxis = 0\nsteerAxisDeadzone = 0.08\nsteerAxisNormalized = 0\nsteerAxisInvert = 0\n"
       "brakeAxis = -1\nbrakeAxisDeadzone = 0.05\nbrakeAxisNormalized = 1\nbrakeAxisInvert = 0\n"
       "throttleAxis = -1\nthrottleAxisDeadzone = 0.05\nthrottleAxisNormalized = 1\nthrottleAxisInvert = "
       "0\n\n";

  o << "[car]\n";
  // Each entry becomes one line in table order, with as many comma-separated values as it holds,
  // so scalars and vectors need no separate handling.
  for (const defaultcar::Entry& e : defaultcar::carEntries) {
    o << e.key << " = ";
    for (size_t i = 0; i < e.values.size(); ++i)
      o << (i ? ", " : "") << ConfigNumber(e.values[i]);
    o << "\n";
  }
  o << "\n[car audio]\nengineOnHiClip = engine_hi\ntransmissionClip = transmission_clean\nturboClip = "
       "turbine\n"
       "gearUpshiftClip = gear_squeak\ngearDownshiftClip = shift\n\n";

  o << "[map]\nobjectCapacity = 2048\nstartWithHeadlightsOn = 0\n\n";
  o << "[physics]\ngravity = 0, -9.81, 0\nsoftCollisionStiffness = 300000\nsoftCollisionDamping = 5000\n\n";
  // With heightMult at 0 the height mist adds nothing, so heightOffset has no visible effect until
  // the multiplier is raised.
  o << "[fog]\n; distance fog reaches full at radiusRange, shaped by radiusPower (0 turns it off);\n"
       "; mist below heightOffset thickens by heightMult per metre\n"
       "radiusRange = 1100\nradiusPower = 1.4\nheightOffset = -20\nheightMult = 0\n\n";
  o << "[colors]\n; fogColor is also the sky\nfogColor = 0.72, 0.8, 0.88, 1\nambientColor = 1, 1, 1, 1\n"
       "shadowColor = 0.45, 0.47, 0.55, 1\n\n";
  // The trail is a mid-tone dust: light enough to show on snow, dark enough
  // not to wash out the car it drifts past in the chase view.
  o << "[particles]\nkickParticlesColor = 0.62, 0.56, 0.47\ntrailParticlesColor = 0.66, 0.62, 0.55\n"
       "doCollisionParticles = 1\n\n";
  o << "[intro]\ncameraPosition = " << Vec(stage.introCameraPosition)
    << "\ncameraLookAtPoint = " << Vec(stage.introLookAt) << "\ncameraFoV = 56\n\n";

  // Keys and values are paired by index alone. Reordering kSurfaceValueKeys or the table columns
  // without the other would store numbers under wrong names, and the key list must be at least as
  // long as a row.
  for (const defaultcar::SurfaceEntry& s : defaultcar::surfaces) {
    o << "[surface:" << s.name << "]\n";
    for (size_t i = 0; i < s.values.size(); ++i)
      o << kSurfaceValueKeys[i] << " = " << ConfigNumber(s.values[i]) << "\n";
    o << "\n";
  }
  o << "[splat:" << stage.splatId << "]\n";
  const char* channels[4] = {"0", "R", "G", "B"};
  // Surface 0 goes under key 0 and the next three under R, G and B. A stage with two surfaces
  // writes only 0 and R; entries past the fourth are not written.
  for (size_t c = 0; c < 4 && c < stage.channelSurfaces.size(); ++c)
    o << channels[c] << " = " << stage.channelSurfaces[c] << "\n";
  // The game's own writer ends lines with CR LF: shipped that way, a save of
  // unchanged values leaves the file as it was.
  std::string text;
  // Every LF gains a CR here, so the text above must contain none of its own. The result also has
  // to be written in binary mode, as WriteFileWhole does, or Windows would expand the line ends
  // again.
  for (char c : o.str()) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

} // namespace resgen
