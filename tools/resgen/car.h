#pragma once

#include "gltf_builder.h"

namespace resgen {

struct CarInfo {
  size_t triangles = 0;
  size_t objects = 0;
};

// Builds res/cars/vesk12/vesk12.glb into `model` from the default car's
// dimensions: every node at the origin, geometry in car space (+Z forward).
CarInfo BuildCar(GltfBuilder& model);

} // namespace resgen
