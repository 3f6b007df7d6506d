#pragma once

struct WindowSettings;

namespace testsupport {

// Opens the global engine's window and GL context (default settings when
// null); true when it is ready. Each test runs in its own process, so every
// test that needs GL calls this itself.
bool OpenEngineWindow(const WindowSettings* settings = nullptr);

// OpenEngineWindow, then Engine::Init (GUI, input callbacks, camera).
bool StartEngine();

} // namespace testsupport
