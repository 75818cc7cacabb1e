// Checks made before a calculation starts. A configuration that a calculation
// cannot read safely (an image missing at a slot it needs, an image smaller
// than the maps, a late-light frame beyond a timeline, a normalisation image
// missing) is refused with a German message for the window ("Lumikarten") or
// the batch tool; the calculation then does not start and changes nothing.
#pragma once

#include <string>
#include <utility>

enum class CalculationError {
    None = 0,
    NoSuchDoseGroup,            // the chosen dose group does not exist
    NoNaturalGroup,             // a growth calculation without dose group 0
    NoDecayModel,               // the shine-down model is none of 5, 6, 9
    NoGrowthModel,              // the growth model is none of 0, 1, 2
    EmptyTimeline,              // the shine-down timeline holds no image
    BadTimeSlot,                // a negative time slot
    ImageMissing,               // no image (or no pixels) at a slot the calculation reads
    ImageTooSmall,              // an image smaller than the maps it feeds
    LateLightFrameBeyondTimeline,
    NormalisationImageMissing,
    TooFewEvaluations,          // plateau: fewer than two evaluations chosen
    EvaluationWithoutDoses,     // plateau: an evaluation without "Äquivalenz-Dosen"
    DifferentMapSizes,          // plateau: dose maps of different sizes
    NoFitSucceeded,             // no pixel's fit succeeded: the result would be empty
};

// The outcome of a check: None, or the reason with a message that names the
// dose group and the image concerned.
struct CalculationCheck {
    CalculationError error = CalculationError::None;
    std::string message;  // German, UTF-8; empty for None

    bool ok() const noexcept { return error == CalculationError::None; }
};

inline CalculationCheck refuse(CalculationError error, std::string message) {
    return CalculationCheck{error, std::move(message)};
}
