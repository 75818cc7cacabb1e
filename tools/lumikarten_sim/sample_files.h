// Writes a synthetic sample as a measurement folder: one multi-frame SPE file
// per series (group00_measurement.spe, group00_normalisation.spe, …), the
// matching configuration sample.lkd, the true maps (truth_equivalent_dose.spe,
// truth_sensitivity.spe, truth_grains.spe), the ROI mask truth_grains.lkr and sample.json with the settings and the file list.
#pragma once

#include <filesystem>
#include <string>

#include "tools/lumikarten_sim/camera_series.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace sim {

inline constexpr const char* kConfigurationFile = "sample.lkd";
inline constexpr const char* kTrueDoseFile = "truth_equivalent_dose.spe";
inline constexpr const char* kTrueSensitivityFile = "truth_sensitivity.spe";
// The true grain map: the number of the grain each pixel belongs to, 0 for the matrix.
inline constexpr const char* kTrueGrainsFile = "truth_grains.spe";
// ROI mask of the sample's size: ROI 1 the grains (true sensitivity at least
// kGrainSensitivity), ROI 2 the matrix around them.
inline constexpr const char* kGrainRoiFile = "truth_grains.lkr";
inline constexpr float kGrainSensitivity = 0.3f;

// Writes into folder (which must exist); false with a German reason.
// Consumes the sample's frames (they move into the configuration).
// The series are written in the given camera format (camera_series.h).
bool writeSampleFiles(SyntheticSample& sample, const std::filesystem::path& folder,
                      std::string* error, CameraFormat format = CameraFormat::Spe);

}  // namespace sim
