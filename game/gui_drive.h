#pragma once

struct GameSession;

// ImGui PlotLines of `count` values at the item width, automatic scale.
void PlotSamples(const char* label, const float* values, int count, float height);

// The "Drive" window's parts, in the window's order.
void DrawDriveWindowHead();
void DrawInputsSection(const GameSession& session);
void DrawCarParametersSection(const GameSession& session);
void DrawStartPositionSection();
void DrawCarOutputsSection();
void DrawTireOutputsSection();
void DrawSurfacesSection(const GameSession& session);
void DrawRenderingSection();
void DrawParticlesSection();
void DrawShadowBlobSection();
void DrawCameraSection();
void DrawTimingSection();
