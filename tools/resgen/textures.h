#pragma once

#include "common.h"

namespace resgen {

// Stage surfaces (tile seamlessly).
Image TarmacTexture(); // across the road: u 0..1 spans the 7 m carriageway, edge and centre lines
Image GravelTexture();
Image SnowTexture();
Image SnowFieldTexture(); // the snow of the terrain: no ruts
Image VergeTexture();
Image GrassTexture();
Image TreeTexture();    // left half needles, right half bark
Image BarrierTexture(); // red and white bands
Image SignTexture();    // chevron arrow board, pointing right
Image HayTexture();

// The car.
Image CarBodyTexture(); // paint, livery, grille, a white patch for the lights (see car.cpp)
Image WheelTexture();   // four columns of increasing rotation blur: rim above, tread below
Image GlassTexture();

// Resources folder pictures.
Image ShadowBlobTexture();
Image SmokeTexture();
Image IntroTexture();
Image LoadingTexture();

} // namespace resgen
