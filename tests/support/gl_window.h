#pragma once

struct WindowSettings;

namespace testsupport {

// Opens the global engine's window and GL context (default settings when
// null); true when it is ready. Every test that needs GL calls this itself;
// the window stays open for the rest of the process.
bool OpenEngineWindow(const WindowSettings* settings = nullptr);

// OpenEngineWindow, then Engine::Init (GUI, input callbacks, camera) the first
// time; later calls start again only the physics world, the asset store and
// the camera.
bool StartEngine();

} // namespace testsupport
