// The synthetic sample: a realistic spatially resolved OSL measurement of one
// sample, with the truth it was made from.
//
// Physics, per pixel:
//   - Surface: a dim matrix (low sensitivity, one matrix dose) with grains
//     scattered on it; each grain has its own sensitivity (log-normal, brighter
//     towards its centre) and its own true dose. A pixel belongs to the grain
//     that covers its centre last, otherwise to the matrix.
//   - Dose response: saturating, L(D) = brightness · S · (1 − e^(−D/D0)).
//   - Decay during stimulation: two exponential components (rates fastRate and
//     slowRate, fast share fastFraction of the light); frame j of exposure Δ
//     starting at t = j·Δ collects L · Σ_c share_c · (e^(−k_c t) − e^(−k_c (t+Δ))).
//   - Cycles: group 0 is the natural signal (true dose), groups 1 … are the
//     regenerative doses. Every cycle has its own sensitivity factor (a trend
//     over the cycles times a per-grain scatter); the normalisation series of a
//     cycle is the response to the same test dose with that cycle's
//     sensitivity, so dividing by it removes the change.
//   - Camera: Poisson counting noise on the expected photo-electrons (gain 1),
//     a readout offset (bias) and Gaussian readout noise, rounded to whole
//     counts and clipped to 0 … 65535 as an unsigned 16-bit camera stores them.
//
// The result is deterministic for a seed (own random generator, one stream,
// fixed generation order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumikarten/image/image_matrix.h"

namespace sim {

struct SampleSettings {
    std::int32_t width = 256;
    std::int32_t height = 256;
    std::int32_t frames = 20;                 // images per timeline
    double frameExposure = 1.0;               // s per frame; frame j starts at j·frameExposure
    std::vector<double> regenerativeDoses{100, 200, 300, 400, 500};  // s of irradiation
    std::uint64_t seed = 1;

    double characteristicDose = 300.0;        // D0 of the saturating dose response, s
    double brightness = 12000.0;              // counts of the whole decay of a grain of S = 1 in saturation
    double fastRate = 0.5;                    // 1/s
    double slowRate = 0.05;                   // 1/s
    double fastFraction = 0.7;                // share of the light in the fast component
    double testDose = 100.0;                  // s, dose of every normalisation measurement
    double sensitivityTrend = 0.06;           // sensitivity gain per cycle (cycle k: 1 + k·trend)
    double grainCycleScatter = 0.03;          // log-normal scatter of a grain's cycle factor
    double readoutOffset = 100.0;             // counts (bias)
    double readoutNoise = 1.5165750888103102; // counts, σ (√2.3, the variance the fits assume)

    double grainCover = 0.35;                 // share of the surface covered by grains
    double grainRadiusMin = 2.5;              // px
    double grainRadiusMax = 7.0;              // px
    double grainSensitivitySpread = 0.5;      // σ of ln S of the grains (median 1)
    double matrixSensitivity = 0.03;          // median S of the matrix
    double grainDoseMedian = 180.0;           // s
    double grainDoseSpread = 0.35;            // σ of ln D of the grains
    double grainDoseMin = 40.0;               // s
    double grainDoseMax = 450.0;              // s
    double matrixDose = 150.0;                // s
};

// One dose group as measured: its name, its irradiation duration (0 for the
// natural signal) and both series of frames with their acquisition data.
struct SampleGroup {
    std::string name;
    double irradiationDuration = 0.0;
    std::vector<ImageMatrix> measurement;    // frames in acquisition order
    std::vector<ImageMatrix> normalisation;
};

struct SyntheticSample {
    SampleSettings settings;
    std::vector<SampleGroup> groups;  // group 0: natural signal
    ImageMatrix trueDose{"Wahre Äquivalenz-Dosen"};   // s, per pixel
    ImageMatrix trueSensitivity{"Wahre Empfindlichkeit"};  // S, per pixel
    // The grain each pixel belongs to (1, 2, … in the order the grains were
    // made), 0 for the matrix.
    ImageMatrix trueGrains{"Wahre Körner"};
    std::int32_t grainCount = 0;

    // Acquisition data shared by all frames.
    double exposure() const { return settings.frameExposure; }
    double timeOffset(std::int32_t frame) const { return frame * settings.frameExposure; }
    double readoutOffset() const { return settings.readoutOffset; }
};

// Empty text when the settings can be simulated, otherwise a German reason.
std::string checkSettings(const SampleSettings& settings);

// Generates the sample (the settings must pass checkSettings).
SyntheticSample generateSample(const SampleSettings& settings);

// Expected (noise-free) share of the whole decay that frame j collects.
double frameShare(const SampleSettings& settings, std::int32_t frame);

}  // namespace sim
