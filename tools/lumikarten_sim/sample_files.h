// Writes a synthetic sample as a measurement folder: one multi-frame SPE file
// per series (group00_measurement.spe, group00_normalisation.spe, …), the
// matching configuration sample.lkd, the true maps (truth_equivalent_dose.spe,
// truth_sensitivity.spe) and sample.json with the settings and the file list.
#pragma once

#include <filesystem>
#include <string>

#include "tools/lumikarten_sim/synthetic_sample.h"

namespace sim {

inline constexpr const char* kConfigurationFile = "sample.lkd";
inline constexpr const char* kTrueDoseFile = "truth_equivalent_dose.spe";
inline constexpr const char* kTrueSensitivityFile = "truth_sensitivity.spe";

// Writes into folder (which must exist); false with a German reason.
// Consumes the sample's frames (they move into the configuration).
bool writeSampleFiles(SyntheticSample& sample, const std::filesystem::path& folder,
                      std::string* error);

}  // namespace sim
