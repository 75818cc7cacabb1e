#include "lumikarten/fit/fit_outcome.h"

std::string fitFailureText(std::int32_t outcome, TextLanguage language) {
    const bool german = language == TextLanguage::German;
    if (outcome >= 0) return std::string();
    switch (static_cast<FitFailure>(outcome)) {
        case FitFailure::FirstStepColumnTwice:
        case FitFailure::FirstStepSingular:
        case FitFailure::LaterStepColumnTwice:
        case FitFailure::LaterStepSingular:
            return german ? "Matrix singulär" : "singular matrix";
        case FitFailure::CovarianceColumnTwice:
        case FitFailure::CovarianceSingular:
            return german ? "Kovarianzmatrix singulär" : "singular covariance matrix";
        case FitFailure::NoConvergence: return german ? "keine Konvergenz" : "no convergence";
        case FitFailure::None: return std::string();
        case FitFailure::InvalidModel:
            return german ? "Modell oder Startwerte ungültig" : "invalid model or start values";
    }
    return (german ? "Fehlercode " : "error code ") + std::to_string(outcome);
}
