#pragma once

#include "gltf_builder.h"
#include "stage.h"

namespace resgen {

// The test stage: a flat straight road along +Z with three checkpoints, the
// last one the finish, the start at the origin.
inline constexpr float kStraightLength = 150.0f; // start to finish, metres
inline constexpr int kStraightCheckpoints = 3;

// Builds res/maps/straight/straight.glb into `model`.
StageInfo BuildStraightStage(GltfBuilder& model);

} // namespace resgen
