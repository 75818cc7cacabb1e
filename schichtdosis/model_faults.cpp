#include "schichtdosis/model_faults.h"

#include <cmath>

std::string layerFault(float upperEdge, float lowerEdge) {
    if (!std::isfinite(lowerEdge)) return "Unterkante [mm] ist keine endliche Zahl.";
    if (!std::isfinite(upperEdge)) return "Oberkante [mm] ist keine endliche Zahl.";
    const float thickness = lowerEdge - upperEdge;
    if (!std::isfinite(thickness)) return "Unterkante [mm] minus Oberkante [mm] ist zu groß.";
    if (!(thickness > 0.0f)) return "Unterkante [mm] muss größer als Oberkante [mm] sein.";
    return {};
}

std::string readOutFault(float rate1, float evaluationInterval) {
    if (!std::isfinite(rate1)) return "Rate1 [%/s] ist keine endliche Zahl.";
    if (!(rate1 > 0.0f)) return "Rate1 [%/s] muss größer als 0 sein.";
    if (!(std::isfinite(evaluationInterval) && evaluationInterval > 0.0f)) {
        return "Das Auswerteintervall [s] muss größer als 0 sein.";
    }
    return {};
}

std::string parameterFault(const DepthModelParameters& parameters) {
    std::string fault = layerFault(parameters.upperEdge, parameters.lowerEdge);
    if (fault.empty()) fault = readOutFault(parameters.rate1, parameters.evaluationInterval);
    return fault;
}
