/*
 * Feeds scripted device events to the engine's input object one frame at a time and checks what it
 * reports. A test queues key, mouse or scroll events or sets joystick state on the fake device,
 * calls Frame() so that Input::Update() takes them in, then reads the recorded events and flags or
 * asks for the current down state. The fixture tests share the one gEngine.input, so whatever a
 * test leaves set there carries on into the next. The table at the end drives UpdateKeyAxis, one
 * step per case.
 */
#include <cmath>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "engine.h"
#include "fake_input.h"

using testsupport::ScopedInputDevice;

namespace {

// The fake device's events arrive through the window callbacks, which reach
// the engine through Engine::instance: these tests also show it is gEngine.
class InputTest : public ::testing::Test {
protected:
  Input& input = gEngine.input;
  ScopedInputDevice fake{gEngine.input};
  // Refers into fake, so fake has to be declared, and thus built, before it.
  testsupport::FakeInputDevice& device = fake.device;

  // The engine's input outlives each test when the whole binary runs in one process.
  void SetUp() override { input.Update(); }
  // Events queued before the call show in the input state after it, and what the previous frame
  // recorded is dropped.
  void Frame() { input.Update(); }
};

TEST_F(InputTest, HeldKeyPressesOnceRepeatsThenReleases) {
  device.QueueKey(GLFW_KEY_W, GLFW_PRESS, 17, 0);
  Frame();
  EXPECT_TRUE(input.anyKeyPressed);
  EXPECT_FALSE(input.anyKeyReleased);
  EXPECT_TRUE(input.WasPressed(GLFW_KEY_W));
  EXPECT_FALSE(input.WasPressed(GLFW_KEY_S));
  EXPECT_TRUE(input.IsDown(GLFW_KEY_W));
  ASSERT_EQ(input.keyEvents.size(), 1u);
  EXPECT_EQ(input.keyEvents[0].scancode, 17);

  // A repeat is neither a press nor a release: code that acts on WasPressed fires once, however
  // long the key is held.
  device.QueueKey(GLFW_KEY_W, GLFW_REPEAT, 17, 0);
  Frame();
  EXPECT_FALSE(input.anyKeyPressed);
  EXPECT_FALSE(input.anyKeyReleased);
  EXPECT_FALSE(input.WasPressed(GLFW_KEY_W));
  EXPECT_TRUE(input.IsDown(GLFW_KEY_W));

  device.QueueKey(GLFW_KEY_W, GLFW_RELEASE, 17, 0);
  Frame();
  EXPECT_TRUE(input.anyKeyReleased);
  EXPECT_FALSE(input.WasPressed(GLFW_KEY_W));
  EXPECT_FALSE(input.IsDown(GLFW_KEY_W));

  // A frame without events shows that the list and the flags last for a single Update().
  Frame();
  EXPECT_TRUE(input.keyEvents.empty());
  EXPECT_FALSE(input.anyKeyReleased);
}

TEST_F(InputTest, PressAndReleaseInOneFrameCountsAsPressed) {
  device.QueueKey(GLFW_KEY_SPACE, GLFW_PRESS);
  device.QueueKey(GLFW_KEY_SPACE, GLFW_RELEASE);
  Frame();
  // A press counts if it happened during the frame, while IsDown tells the state now, so a tap
  // shorter than a frame is still noticed.
  EXPECT_TRUE(input.WasPressed(GLFW_KEY_SPACE));
  EXPECT_FALSE(input.IsDown(GLFW_KEY_SPACE));
  EXPECT_TRUE(input.anyKeyPressed);
  EXPECT_TRUE(input.anyKeyReleased);
}

TEST_F(InputTest, JoystickButtonsBecomeKeyEventsAfterKeyboardEvents) {
  device.SetJoystickButton(0, 5, false); // a pad with six buttons, none down
  Frame();
  EXPECT_TRUE(input.keyEvents.empty());
  // Joystick button n has the key code 500 + n, so 503 is button 3.
  EXPECT_FALSE(input.IsDown(503));

  // Set before the keyboard event is queued, yet recorded after it: the order comes from Update(),
  // not from the order of these two calls.
  device.SetJoystickButton(0, 3, true);
  device.QueueKey(GLFW_KEY_A, GLFW_PRESS);
  Frame();
  ASSERT_EQ(input.keyEvents.size(), 2u);
  EXPECT_EQ(input.keyEvents[0].key, GLFW_KEY_A);
  // A reference into the event list, good only until the next Frame() changes that list.
  const KeyEvent& down = input.keyEvents[1];
  EXPECT_EQ(down.key, 503);
  EXPECT_EQ(down.scancode, 0);
  EXPECT_EQ(down.action, GLFW_PRESS);
  EXPECT_EQ(down.mods, 0);
  EXPECT_TRUE(input.WasPressed(503));
  EXPECT_TRUE(input.IsDown(503));
  // The held set stores plain button indices, so it has 3 where the event has 503.
  EXPECT_EQ(input.heldJoystickButtons.count(3), 1u);

  Frame(); // still held: no new event
  EXPECT_TRUE(input.keyEvents.empty());
  EXPECT_FALSE(input.WasPressed(503));
  EXPECT_TRUE(input.IsDown(503));

  device.SetJoystickButton(0, 3, false);
  Frame();
  ASSERT_EQ(input.keyEvents.size(), 1u);
  EXPECT_EQ(input.keyEvents[0].key, 503);
  EXPECT_EQ(input.keyEvents[0].action, GLFW_RELEASE);
  EXPECT_TRUE(input.anyKeyReleased);
  EXPECT_FALSE(input.WasPressed(503));
  EXPECT_FALSE(input.IsDown(503));
  EXPECT_TRUE(input.heldJoystickButtons.empty());
}

TEST_F(InputTest, HeldButtonsAreTheUnionOverJoysticks) {
  // Two pads with one button each give the set {0, 2}; which pad a button belongs to is not kept.
  device.SetJoystickButton(1, 2, true);
  device.SetJoystickButton(4, 0, true);
  Frame();
  EXPECT_EQ(input.heldJoystickButtons.size(), 2u);
  EXPECT_EQ(input.heldJoystickButtons.count(2), 1u);
  EXPECT_EQ(input.heldJoystickButtons.count(0), 1u);
  EXPECT_TRUE(input.WasPressed(502));
  EXPECT_TRUE(input.WasPressed(500));
}

TEST_F(InputTest, JoystickIsDownAsksTheFirstPadWithEnoughButtons) {
  EXPECT_FALSE(input.IsDown(500));       // no joystick at all
  device.SetJoystickButton(2, 1, true);  // two buttons, not enough for index 4
  device.SetJoystickButton(6, 4, false); // five buttons: decides index 4
  device.SetJoystickButton(9, 4, true);  // never asked for index 4
  // No Frame() has run since the buttons were set: IsDown reads the pads at the moment of asking.
  EXPECT_FALSE(input.IsDown(504));
  // Joystick 2 has two buttons, enough for index 1, and answers before joystick 6, where that
  // button is up.
  EXPECT_TRUE(input.IsDown(501));
  // Index 20 is beyond the buttons of all three pads, which counts as up.
  EXPECT_FALSE(input.IsDown(520));
}

TEST_F(InputTest, KeyCodesOutsideGlfwRangeAreNotAskedFor) {
  // GLFW's key codes start at 32 (GLFW_KEY_SPACE), so 31 and GLFW_KEY_LAST + 1 lie just outside
  // them; 499 lies just below the joystick codes.
  for (int code : {-1, 0, 31, GLFW_KEY_LAST + 1, 499}) {
    EXPECT_FALSE(input.IsDown(code)) << code;
    EXPECT_FALSE(IsKeyCodeDown(code)) << code;
  }
  // A false answer alone could also come from the device; the empty list shows that the codes were
  // turned away before it was asked.
  EXPECT_TRUE(device.askedKeys.empty());
  // The upper bound is inclusive.
  device.keys[GLFW_KEY_LAST] = GLFW_PRESS;
  EXPECT_TRUE(IsKeyCodeDown(GLFW_KEY_LAST));
}

TEST_F(InputTest, ScrollKeepsTheLastEventOfTheFrame) {
  device.QueueScroll(1.0);
  device.QueueScroll(-1.0);
  Frame();
  // Later events overwrite earlier ones; a sum of 1 and -1 would give 0 here.
  EXPECT_FLOAT_EQ(input.GetScroll(), -1.0f);
  Frame();
  EXPECT_FLOAT_EQ(input.GetScroll(), 0.0f);
}

TEST_F(InputTest, MouseButtonsAndCursor) {
  device.cursorX = 10.0;
  device.cursorY = 20.0;
  // Sets the starting point for the delta, which is the move since the previous Update(): 13.5 -
  // 10 = 3.5 and 16 - 20 = -4.
  Frame();
  device.cursorX = 13.5;
  device.cursorY = 16.0;
  device.QueueMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
  Frame();
  EXPECT_EQ(input.GetCursorPosition(), glm::vec2(13.5f, 16.0f));
  EXPECT_EQ(input.GetCursorDelta(), glm::vec2(3.5f, -4.0f));
  EXPECT_TRUE(input.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_LEFT));
  EXPECT_FALSE(input.WasMouseButtonReleased(GLFW_MOUSE_BUTTON_LEFT));
  EXPECT_TRUE(input.IsMouseButtonDown(GLFW_MOUSE_BUTTON_LEFT));
  EXPECT_FALSE(input.anyKeyPressed); // mouse buttons are not keys
  EXPECT_TRUE(input.keyEvents.empty());

  device.QueueMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
  Frame();
  EXPECT_EQ(input.GetCursorDelta(), glm::vec2(0.0f, 0.0f));
  EXPECT_FALSE(input.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_LEFT));
  EXPECT_TRUE(input.WasMouseButtonReleased(GLFW_MOUSE_BUTTON_LEFT));
  EXPECT_FALSE(input.IsMouseButtonDown(GLFW_MOUSE_BUTTON_LEFT));
  EXPECT_FALSE(input.IsMouseButtonDown(-1));
  EXPECT_FALSE(input.IsMouseButtonDown(GLFW_MOUSE_BUTTON_LAST + 1));
}

TEST_F(InputTest, ManyEventsInOneFrameAreAllKept) {
  input.Init();
  // Even i press and odd i release. The key wraps after 26, so event 39 is A + 13.
  for (int i = 0; i < 40; ++i)
    device.QueueKey(GLFW_KEY_A + (i % 26), i % 2 ? GLFW_RELEASE : GLFW_PRESS);
  for (int b = 0; b < 10; ++b)
    device.SetJoystickButton(0, b, true);
  Frame();
  // 40 keyboard events come first, then 10 joystick presses, the last being button 9 with code
  // 509.
  ASSERT_EQ(input.keyEvents.size(), 50u);
  EXPECT_EQ(input.keyEvents[39].key, GLFW_KEY_A + 13);
  EXPECT_EQ(input.keyEvents[49].key, 509);
}

// The listeners below capture nothing, so they report through these globals.
int listenedKey = 0;
double listenedScroll = 0.0;

TEST_F(InputTest, ListenersRunAfterTheEventIsRecorded) {
  input.keyCallback = [](int key, int, int, int) {
    listenedKey = key;
    EXPECT_EQ(gEngine.input.keyEvents.back().key, key);
  };
  input.scrollCallback = [](double y) { listenedScroll = y; };
  device.QueueKey(GLFW_KEY_Q, GLFW_PRESS);
  device.QueueScroll(2.5);
  Frame();
  // The input object outlives the test, so a listener left in place would go on running in later
  // ones.
  input.keyCallback = nullptr;
  input.scrollCallback = nullptr;
  EXPECT_EQ(listenedKey, GLFW_KEY_Q);
  EXPECT_DOUBLE_EQ(listenedScroll, 2.5);
}

TEST_F(InputTest, CallbacksWithoutGuiBackendOrEngineDoNotCrash) {
  // A GUI context without its GLFW backend: only the context's own IO is touched.
  ImGui::CreateContext();
  // Calls the callback directly, so the event is recorded at once, without an Update().
  Input::KeyCallback(nullptr, GLFW_KEY_E, 0, GLFW_PRESS, 0);
  Input::MouseButtonCallback(nullptr, 0, GLFW_PRESS, 0);
  Input::ScrollCallback(nullptr, 0.0, 3.0);
  Input::CharCallback(nullptr, 'x');
  EXPECT_FLOAT_EQ(ImGui::GetIO().MouseWheel, 3.0f);
  ImGui::DestroyContext();
  EXPECT_EQ(input.keyEvents.size(), 1u);

  // Only EXPECT checks stand between here and the restore: a failing ASSERT would return early and
  // leave later tests with a null instance.
  Engine* saved = Engine::instance;
  Engine::instance = nullptr;
  Input::KeyCallback(nullptr, GLFW_KEY_E, 0, GLFW_PRESS, 0);
  Input::MouseButtonCallback(nullptr, 0, GLFW_PRESS, 0);
  Input::ScrollCallback(nullptr, 0.0, 1.0);
  Input::CharCallback(nullptr, 'y');
  Window::FramebufferSizeCallback(nullptr, 640, 480);
  Window::FocusCallback(nullptr, 1);
  EXPECT_FALSE(IsKeyCodeDown(GLFW_KEY_E));
  Engine::instance = saved;
  // Still the one event from before the swap: without an engine the second KeyCallback records
  // nothing.
  EXPECT_EQ(input.keyEvents.size(), 1u);
}

TEST(InputDefaultDevice, WithoutWindowNothingIsDownAndUpdateIsQuiet) {
  Input& input = gEngine.input;
  // Uses no fixture and so no fake device; without a window handle the input has nothing to ask.
  ASSERT_EQ(gEngine.window.handle, nullptr);
  input.Update();
  EXPECT_TRUE(input.keyEvents.empty());
  EXPECT_FALSE(input.IsDown(GLFW_KEY_A));
  EXPECT_FALSE(input.IsDown(500));
  EXPECT_FALSE(input.IsMouseButtonDown(0));
  input.SetMouseLock(true);
  input.SetRawMouseMotion(true);
}

// One step of an axis: start value, held keys, frame time, the two rates and the value afterwards.
// At full speed the step is rate * dt, so an attack of 2.0 over 0.1 moves 0.2.
struct AxisCase {
  const char* name;
  float value;
  bool negativeDown, positiveDown;
  float dt, attack, release;
  float expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of AxisCase;
// otherwise a failure prints raw bytes.
void PrintTo(const AxisCase& c, std::ostream* os) {
  *os << c.name;
}

// InputTest is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class UpdateKeyAxisTest : public InputTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(UpdateKeyAxisTest, MovesTowardTheHeldDirection) {
  const AxisCase& c = GetParam();
  constexpr int kNeg = GLFW_KEY_LEFT, kPos = GLFW_KEY_RIGHT;
  // Writes the polled key state directly, so no event or Frame() is needed.
  device.keys[kNeg] = c.negativeDown ? GLFW_PRESS : GLFW_RELEASE;
  device.keys[kPos] = c.positiveDown ? GLFW_PRESS : GLFW_RELEASE;
  float value = c.value;
  input.UpdateKeyAxis(value, kNeg, kPos, c.dt, c.attack, c.release);
  EXPECT_NEAR(value, c.expected, 1e-5f);
}

// ReversalCrossesZero goes 0.1 - 3.0 * 0.1 = -0.2. ReleaseSlowsNearZero would move 0.5 * 0.1 =
// 0.05 at full speed but moves half of that. In AttackFromRestFullSpeed the release rate of 9
// would give 0.9, so picking the wrong rate shows.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateKeyAxisTest,
                         ::testing::Values(
                             // Returning to zero with no key snaps at zero instead of overshooting.
                             AxisCase{"ReleaseSnapsAtZero", 0.05f, false, false, 0.1f, 1.0f, 5.0f, 0.0f},
                             // Near the target the speed falls off, and the result is clamped to 1.
                             AxisCase{"AttackClampsAtOne", 0.95f, false, true, 0.1f, 2.0f, 1.0f, 1.0f},
                             AxisCase{"AttackFromRestFullSpeed", 0.0f, false, true, 0.1f, 2.0f, 9.0f, 0.2f},
                             AxisCase{"AttackNegative", 0.0f, true, false, 0.1f, 2.0f, 9.0f, -0.2f},
                             // A reversal moves away from zero on the other side: attack rate, no snap.
                             AxisCase{"ReversalUsesAttack", 0.5f, true, false, 0.1f, 2.0f, 50.0f, 0.3f},
                             AxisCase{"ReversalCrossesZero", 0.1f, true, false, 0.1f, 3.0f, 50.0f, -0.2f},
                             AxisCase{"PositiveWinsWhenBothHeld", 0.0f, true, true, 0.1f, 2.0f, 1.0f, 0.2f},
                             AxisCase{"ReleaseFromNegative", -0.5f, false, false, 0.1f, 1.0f, 2.0f, -0.3f},
                             AxisCase{"ReleaseNegativeSnaps", -0.05f, false, false, 0.1f, 1.0f, 5.0f, 0.0f},
                             AxisCase{"ReleaseSlowsNearZero", 0.05f, false, false, 0.1f, 1.0f, 0.5f, 0.025f},
                             AxisCase{"AtTargetStays", 1.0f, false, true, 0.1f, 2.0f, 2.0f, 1.0f},
                             AxisCase{"RestStays", 0.0f, false, false, 0.1f, 2.0f, 2.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<AxisCase>& info) {
                           // gtest accepts only letters, digits and underscores here, and each
                           // name must be unique.
                           return std::string(info.param.name);
                         });

} // namespace
