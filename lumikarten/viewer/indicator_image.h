// The viewer's orientation mark: a small picture of an upright letter R, white
// on black, that undergoes every turn, mirroring and smoothing together with
// the viewed image, so that the user sees which way the image now lies. It is
// built into the program, so it is there on every system.
#pragma once

#include <cstdint>

#include "lumikarten/image/image_matrix.h"

inline constexpr std::int32_t kIndicatorSize = 32;
inline constexpr const char* kIndicatorName = "Indikator-Bild";

// Sizes an empty image as the indicator: 32 × 32 pixels named
// "Indikator-Bild", the letter 255 and the ground 0, with minimum and display
// minimum 0 and maximum and display maximum 255.
void makeIndicatorImage(ImageMatrix& image);
