#pragma once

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
