/*
 * Fills sections of the "Drive" window, from surfaces to split times, with widgets bound directly
 * to live state. The functions run anew each frame inside an open window; a folded header skips
 * its widgets, and an edit is in the variable as soon as the widget returns. The field of view
 * needs more than that: its change is also recorded in guiState and passed on to the projection.
 */
#include <algorithm>
#include <cfloat>
#include <string>

#include <imgui.h>

#include "engine.h"
#include "game_state.h"
#include "gui_drive.h"
#include "gui_menus.h"
#include "surfaces.h"

#include "cameras.h"
#include "car_rendering.h"
#include "particles.h"

namespace {

constexpr ImGuiSliderFlags kClamp = ImGuiSliderFlags_AlwaysClamp;
// Lifetimes and fade sizes divide later: never zero or negative.
constexpr float kMinDivisor = 0.001f;

// Equal limits of 0 mean no limits to ImGui, so negative values are accepted here.
void DragSetting(const char* label, float* value) {
  ImGui::DragFloat(label, value, 0.01f, 0.0f, 0.0f, "%.3f");
}

// The clamp flag extends the range to numbers typed with Ctrl+click, which ImGui otherwise accepts
// unchecked: typing 0 stores 0.001.
void DragDivisor(const char* label, float* value) {
  ImGui::DragFloat(label, value, 0.01f, kMinDivisor, FLT_MAX, "%.3f", kClamp);
}

// The drags share one label, and ImGui identifies widgets by label and ID stack, so the pushed
// number is what tells them apart. The caller's id goes on counting: after three values in one
// list, the next list starts at 3.
void DragList(std::vector<float>& values, int& id) {
  for (float& v : values) {
    ImGui::PushID(id++);
    ImGui::DragFloat("", &v, 1.0f, 0.0f, 0.0f, "%.3f");
    ImGui::PopID();
  }
}

} // namespace

void DrawSurfacesSection() {
  if (ImGui::CollapsingHeader("Surfaces")) {
    if (ImGui::TreeNode("Map-based")) {
      // While the pointer is null the node opens empty; TreePop still runs, because it has to
      // match the opened node.
      if (guiState.configSurfaces)
        for (const auto& entry : *guiState.configSurfaces)
          entry.second.DrawDebug();
      ImGui::TreePop();
    }
    if (ImGui::TreeNode("Splats list")) {
      if (guiState.splatDefinitions)
        for (const SplatDefinition& splat : *guiState.splatDefinitions) {
          ImGui::Text("%s", splat.id.c_str());
          // Index 0 is the entry labelled 0; the red, green and blue channels follow at 1 to 3.
          ImGui::Text("\t0: %s", splat.channelSurfaceNames[0].c_str());
          ImGui::Text("\tR: %s", splat.channelSurfaceNames[1].c_str());
          ImGui::Text("\tG: %s", splat.channelSurfaceNames[2].c_str());
          ImGui::Text("\tB: %s", splat.channelSurfaceNames[3].c_str());
        }
      ImGui::TreePop();
    }
    if (ImGui::TreeNode("Hardcoded")) {
      for (const SurfaceInfo& surface : game.pcar.surfaceTable.entries)
        surface.DrawDebug();
      ImGui::TreePop();
    }
  }
  // Outside the header test, so the line shows with the section folded too.
  ImGui::Separator();
}

void DrawRenderingSection() {
  if (!ImGui::CollapsingHeader("Rendering")) return;
  // ImGui edits consecutive floats from the address given, so these members need their components
  // in order: four here, three for "Shadow Mult" below.
  ImGui::ColorEdit4("Car shadow", &carRendering.carShadowTint.x);
  ImGui::Checkbox("Debug Sun Rays", &carRendering.debugSunRays);
  ImGui::ColorEdit3("Shadow Mult", &game.shadowColor.x);
  ImGui::DragFloat("car.lightsIntensity", &car.lightsIntensity, 0.01f, 0.0f, 0.0f, "%.3f");
  ImGui::Text("Wheel Motion Blur, at: %i", carRendering.wheelBlurStep);
  // The step count indexes the eight thresholds and the blur columns.
  ImGui::SliderInt("Blur Steps", &game.wheelMotionBlurSteps, 1, 8, "%d", kClamp);
  // The slider limits the value only when it is used, so a count set elsewhere is limited again
  // before it indexes the array: 12 gives eight rows, -1 gives none.
  const int steps = std::clamp(game.wheelMotionBlurSteps, 0, 8);
  for (int i = 0; i < steps; ++i) {
    const std::string label = "step " + std::to_string(i);
    ImGui::DragFloat(label.c_str(), &game.wheelMotionBlurThresholds[i], 1.0f, 0.0f, 0.0f, "%.3f");
  }
}

void DrawParticlesSection() {
  if (!ImGui::CollapsingHeader("Particles")) return;
  ParticleSettings& p = game.particles;
  ImGui::Checkbox("game.emitParticles", &game.emitParticles);
  ImGui::Text("Num: %i", game.particleSystem ? game.particleSystem->particleCount : 0);
  DragSetting("particles.startScale", &p.startScale);
  DragSetting("particles.endScale", &p.endScale);
  // The three lifetimes go through DragDivisor; the other floats of this section may be dragged to
  // zero or below.
  DragDivisor("particles.startLifetime", &p.startLifetime);
  DragSetting("particles.inheritVelocityFactor", &p.inheritVelocityFactor);
  DragSetting("particles.velocityUpBend", &p.velocityUpBend);
  ImGui::DragInt("Emit per frame", &p.emitPerFrame, 1.0f, 0, 100, "%d", kClamp);
  DragSetting("particles.randomSpreadMult", &p.randomSpreadMult);
  DragSetting("particles.slipEmitLimit", &p.slipEmitLimit);
  DragSetting("particles.speedMult", &p.speedMult);
  DragSetting("particles.velocitySlipMult", &p.velocitySlipMult);
  DragSetting("particles.velocitySlipFactorLimit", &p.velocitySlipFactorLimit);
  DragSetting("particles.gravityMult", &p.gravityMult);
  DragSetting("particles.velocityDampingMult", &p.velocityDampingMult);
  DragSetting("particles.emitHeightOffset", &p.emitHeightOffset);
  DragDivisor("particles.trailLifetime", &p.trailLifetime);
  DragSetting("particles.trailGrowthMult", &p.trailGrowthMult);
  DragDivisor("particles.collisionLifetime", &p.collisionLifetime);
  DragSetting("particles.collisionGrowthMult", &p.collisionGrowthMult);
  DragSetting("particles.collisionSlowDown", &p.collisionSlowDown);
}

void DrawShadowBlobSection() {
  if (!ImGui::CollapsingHeader("Shadow Blob")) return;
  ImGui::DragFloat4("Blob pos", &carRendering.blobPosition.x, 0.2f, 0.0f, 0.0f, "%.3f");
  DragSetting("Blob scale", &game.blobScale);
  // Fade size and fade height are divisors and cannot be edited below 0.001, while the center
  // height may take either sign.
  DragDivisor("Blob fade size", &game.blobFadeSize);
  DragDivisor("Blob fade height", &game.blobFadeHeight);
  DragSetting("Blob fade center height", &game.blobFadeCenterHeight);
}

void DrawCameraSection() {
  if (!ImGui::CollapsingHeader("Camera")) return;
  Camera& camera = gEngine.camera;
  ImGui::DragFloat3("Current pos", &camera.position.x, 0.1f, 0.0f, 0.0f, "%.3f");
  ImGui::TextUnformatted("Onboard");
  ImGui::DragFloat3("Onboard pos", &game.onboardCameraPosition.x, 0.05f, 0.0f, 0.0f, "%.3f");
  ImGui::TextUnformatted("Chase");
  ChaseCameraParams& chase = chaseCamera;
  ImGui::DragFloat("Chase Cam distance", &chase.distanceTarget, 0.1f, 0.0f, 0.0f, "%.3f");
  ImGui::DragFloat("Chase Cam up", &chase.upTarget, 0.1f, 0.0f, 0.0f, "%.3f");
  ImGui::DragFloat("Chase Cam up rate", &chase.upRate, 0.1f, 0.0f, 0.0f, "%.3f");
  ImGui::DragFloat("Chase Cam up angle", &chase.upAngle, 0.1f, 0.0f, 0.0f, "%.3f");
  ImGui::DragFloat("Chase Cam distance rate", &chase.distanceRate, 0.1f, 0.0f, 0.0f, "%.3f");
  ImGui::DragFloat("Chase Cam sideways rate", &chase.sidewaysRate, 0.1f, 0.0f, 0.0f, "%.3f");
  ImGui::DragFloat3("Chase Cam look at offset", &chase.lookAtOffset.x, 0.1f, 0.0f, 0.0f, "%.3f");
  // The projection divides by tan(fov / 2): a typed value stays inside 1..179.
  if (ImGui::SliderFloat("FoV", &camera.fov, 1.0f, 179.0f, "%.3f", kClamp)) {
    // Only a change made with this slider is recorded here as the player's choice; values the
    // cameras set at run time are not. The new angle then goes to the projection with the window's
    // current aspect.
    guiState.configuredFov = camera.fov;
    camera.SetPerspective(camera.fov, gEngine.window.aspect);
  }
  ImGui::TextUnformatted("Freelook");
  ImGui::SliderFloat("freelookCam.smoothing", &freelookCam.smoothing, 0.0f, 2.0f, "%.3f");
  ImGui::SliderFloat("freelookCam.noiseGain", &freelookCam.noiseGain, 0.0f, 2.0f, "%.3f");
  ImGui::SliderFloat("freelookCam.noisePersistence", &freelookCam.noisePersistence, 0.0f, 2.0f, "%.3f");
  ImGui::TextUnformatted("Intro");
  ImGui::Checkbox("Simulate Intro", &cameraRig.simulateIntro);
  ImGui::DragFloat3("Intro Position", &game.introCameraPosition.x, 0.1f, 0.0f, 0.0f, "%.3f");
  ImGui::DragFloat3("Intro LookAt Point", &game.introCameraLookAtPoint.x, 0.1f, 0.0f, 0.0f, "%.3f");
  ImGui::DragFloat("Intro FoV", &game.introCameraFoV, 1.0f, 0.0f, 0.0f, "%.3f");
  ImGui::Checkbox("Draw LookAt Point", &carRendering.drawIntroLookAt);
  if (ImGui::Button("Set current camera to intro")) {
    game.introCameraPosition = camera.position;
    // With the camera at (0, 2, 0), forward (0, 0, -1) and a distance of 10, the point becomes (0,
    // 2, -10). The distance is used at the press alone, so dragging it later leaves the stored
    // point where it is.
    game.introCameraLookAtPoint = camera.position + camera.forward * guiState.introLookAtDistance;
    game.introCameraFoV = camera.fov;
  }
  ImGui::DragFloat("Intro LookAt Distance", &guiState.introLookAtDistance, 1.0f, 0.0f, 0.0f, "%.3f");
}

void DrawTimingSection() {
  if (!ImGui::CollapsingHeader("Timing")) return;
  int id = 0; // one count over both lists, so no two fields share an ID
  ImGui::TextUnformatted("Splits:");
  DragList(game.splits, id);
  ImGui::TextUnformatted("Best splits:");
  DragList(game.bestSplits, id);
}
