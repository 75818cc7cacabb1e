// What the calculation dialogs and commands decide before a calculation runs,
// apart from showing it: the late-light frame list of the growth-curve dialog,
// the protocol it accepts, and which evaluations the plateau command combines.
//
// Numbering: the frame list names images by their number within the
// timeline counted from 1, as the tiles ("Bild Nr.") and the calculations'
// messages do; the calculation itself takes the position (number − 1).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lumikarten/config/configuration.h"

// The smallest number of images in the measurement timelines of all dose
// groups (N_min); 0 without dose groups.
std::int32_t smallestMeasurementCount(const Configuration& configuration);

// The late-light frame list is usable only when every measurement timeline
// holds at least two images.
bool lateLightFrameListEnabled(std::int32_t smallestCount) noexcept;

// The image numbers the frame list offers: 2, 3, … N_min − 1 (none for
// N_min ≤ 2). The first image is the signal itself and never a late-light frame.
std::vector<std::int32_t> lateLightFrameNumbers(std::int32_t smallestCount);

// The late-light frame position the growth calculation uses: −1 when the
// correction is not ticked or no entry is chosen (selectedEntry −1, e.g. a
// typed text), otherwise the position of the image the chosen entry names.
std::int32_t lateLightFramePosition(bool correctionTicked, std::int32_t selectedEntry,
                                    std::span<const std::int32_t> frameNumbers) noexcept;

// The growth calculation knows the protocols 0 ("Standard-SAR-Protokoll")
// and 1 ("MASS-Protokoll"). Another value (no entry chosen) would calculate
// nothing, so the dialog refuses it with this message before a run.
bool isGrowthProtocol(std::int32_t protocol) noexcept;
inline constexpr const char* kNoProtocolText = "Es ist kein Protokoll gewählt.";

// The evaluations the plateau calculation combines for the selected lines of
// the evaluation list: ascending, each once, only lines that stand for a kept
// evaluation, at most the first 10.
std::vector<std::int32_t> plateauSelection(std::span<const int> selectedLines,
                                           std::int32_t evaluationCount);
