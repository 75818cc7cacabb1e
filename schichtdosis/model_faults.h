// Why parameters of the depth model give no meaningful result, as German
// sentences naming the field of the window at fault. Shared by the window, the
// exports and schichtdosis-batch; empty when the parameters are usable.
#pragma once

#include <string>

#include "schichtdosis/depth_model.h"

// The layer needs finite edges with the lower edge below the upper one.
std::string layerFault(float upperEdge, float lowerEdge);

// The OSL read-out needs a rate 1 and an evaluation interval greater than 0:
// otherwise nothing is read out and every effective value is 0.
std::string readOutFault(float rate1, float evaluationInterval);

// The first of the two faults above for the parameters; empty when none.
std::string parameterFault(const DepthModelParameters& parameters);
