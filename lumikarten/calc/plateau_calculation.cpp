#include "lumikarten/calc/plateau_calculation.h"

#include <vector>

#include "lumikarten/calc/pixel_loop.h"
#include "lumikarten/fit/lm_fitter.h"
#include "lumikarten/fit/lm_lane_fitter.h"

CalculationCheck checkPlateau(std::span<const GrowthEvaluation* const> evaluations) {
    if (evaluations.size() < 2)
        return CalculationCheck{CalculationError::TooFewEvaluations, kTooFewEvaluationsText};
    const GrowthEvaluation* first = evaluations[0];
    if (first == nullptr || !first->equivalentDose || !first->equivalentDose->hasPixels())
        return CalculationCheck{CalculationError::EvaluationWithoutDoses,
                                "Die erste Auswertung enth\xC3\xA4lt keine \xC3\x84quivalenz-Dosen."};
    return {};
}

std::unique_ptr<PlateauResult> calculatePlateau(std::span<const GrowthEvaluation* const> evaluations,
                                                std::int32_t threadCount, CalculationCheck* check) {
    CalculationCheck verdict = checkPlateau(evaluations);
    if (check) *check = verdict;
    if (!verdict.ok()) return nullptr;

    const std::int32_t k = static_cast<std::int32_t>(evaluations.size());
    const std::int32_t width = evaluations[0]->equivalentDose->width;
    const std::int32_t height = evaluations[0]->equivalentDose->height;
    auto result = std::make_unique<PlateauResult>();
    result->create(k, width, height);
    for (std::int32_t i = 0; i < k; ++i) {
        const GrowthEvaluation* evaluation = evaluations[i];
        if (evaluation == nullptr) continue;
        if (evaluation->equivalentDose) result->doseCopies[i]->copyFrom(*evaluation->equivalentDose);
        if (evaluation->absoluteError) result->errorCopies[i]->copyFrom(*evaluation->absoluteError);
    }

    const std::int32_t threads = resolveThreadCount(threadCount, height);
    const bool lanes = fitsRowsInLanes(width);
    std::vector<LmFitter> fitters;
    std::vector<LmLaneFitter> laneFitters;
    for (std::int32_t t = 0; t < threads; ++t) {
        if (lanes) {
            laneFitters.emplace_back(k);
        } else {
            fitters.emplace_back(k);
        }
    }
    PlateauResult& plateau = *result;
    // One straight line per pixel; the range members of the maps stay 0 … 1.
    const auto fill = [&](std::int32_t r, std::int32_t c, float* x, float* y, float* sigma) noexcept {
        for (std::int32_t i = 0; i < k; ++i) {
            x[i] = static_cast<float>(i);
            y[i] = plateau.doseCopies[i]->rows[r][c];
            sigma[i] = plateau.errorCopies[i]->rows[r][c];
        }
    };
    const auto store = [&](std::int32_t r, std::int32_t c, const float* parameters,
                           const float* errors, float rSquared) noexcept {
        plateau.rSquaredMap->rows[r][c] = rSquared;
        for (int p = 0; p < 2; ++p) {
            plateau.parameterMaps[p]->rows[r][c] = parameters[p];
            plateau.parameterErrorMaps[p]->rows[r][c] = errors[p];
        }
    };
    auto fitRow = [&](std::int32_t worker, std::int32_t r) noexcept -> bool {
        if (lanes) {
            return fitRowInLanes(
                laneFitters[std::size_t(worker)], CurveModel::Linear, width,
                [&](std::int32_t c, float* x, float* y, float* sigma) { fill(r, c, x, y, sigma); },
                [&](std::int32_t c, const LaneFit& fit) {
                    store(r, c, fit.parameters.data(), fit.parameterErrors.data(), fit.rSquared);
                },
                [] { return false; });
        }
        LmFitter& fitter = fitters[std::size_t(worker)];
        for (std::int32_t c = 0; c < width; ++c) {
            fill(r, c, fitter.x.data(), fitter.y.data(), fitter.sigma.data());
            fitter.fit(CurveModel::Linear);
            store(r, c, fitter.parameters.data(), fitter.parameterErrors.data(), fitter.rSquared);
        }
        return true;
    };
    auto rowDone = [](std::int32_t) noexcept {};
    runPixelRows(height, PixelLoopSettings{threads, false}, fitRow, rowDone);
    return result;
}
