#pragma once

#include <map>
#include <string>
#include <vector>

struct SplatDefinition;
struct SurfaceInfo;

// Values of the frame loop and the start-up that the "Drive" window shows;
// set by whoever owns them, nothing shown while null.
struct DriveWindowSources {
  const float* joystickAxes = nullptr; // 16 entries
  const int* joystickAxisCount = nullptr; // -1 before any joystick was read
  const std::map<std::string, SurfaceInfo>* configSurfaces = nullptr;
  const std::vector<SplatDefinition>* splatDefinitions = nullptr;
};
extern DriveWindowSources driveWindowSources;

// ImGui PlotLines of `count` values at the item width, automatic scale.
void PlotSamples(const char* label, const float* values, int count, float height);

// The "Drive" window's parts, in the window's order.
void DrawDriveWindowHead();
void DrawInputsSection();
void DrawCarParametersSection();
void DrawStartPositionSection();
void DrawCarOutputsSection();
void DrawTireOutputsSection();
void DrawSurfacesSection();
void DrawRenderingSection();
void DrawParticlesSection();
void DrawShadowBlobSection();
void DrawCameraSection();
void DrawTimingSection();
