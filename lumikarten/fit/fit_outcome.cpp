#include "lumikarten/fit/fit_outcome.h"

std::string fitFailureReason(std::int32_t outcome) {
    switch (outcome) {
        case -289:
        case -290:
        case -545:
        case -546: return "Matrix singulär";
        case -801:
        case -802: return "Kovarianzmatrix singulär";
        case -4096: return "keine Konvergenz";
        case -1: return "Modell oder Startwerte ungültig";
        default: break;
    }
    if (outcome >= 0) return std::string();
    return "Fehlercode " + std::to_string(outcome);
}
