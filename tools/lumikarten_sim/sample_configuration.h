// A synthetic sample as Lumikarten's Configuration: one dose group per cycle
// (group 0 the natural signal), every frame a TimelineImage with its
// exposure, its time offset (start of the frame) and the camera's readout
// offset as readoutNoise (the value the calculations subtract).
#pragma once

#include "lumikarten/config/configuration.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace sim {

// Moves the sample's frames into a new configuration (the sample keeps its
// settings and truth maps; its frame lists are left empty).
Configuration takeConfiguration(SyntheticSample& sample);

}  // namespace sim
