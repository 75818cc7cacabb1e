#include "lumikarten/calc/plateau_calculation.h"

#include <vector>

#include "lumikarten/calc/pixel_loop.h"
#include "lumikarten/fit/lm_fitter.h"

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
                                                std::int32_t threadCount, CalculationCheck* check,
                                                const FitPrecision& precision) {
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
    std::vector<FitterSet> fitters;
    fitters.reserve(std::size_t(threads));
    for (std::int32_t t = 0; t < threads; ++t) fitters.emplace_back(k, false, precision);
    PlateauResult& plateau = *result;
    // One straight line per pixel; the range members of the maps stay 0 … 1.
    auto fitRow = [&](std::int32_t worker, std::int32_t r) noexcept -> bool {
        FitterSet& set = fitters[std::size_t(worker)];
        LmFitter& fitter = *set.fitter;
        for (std::int32_t c = 0; c < width; ++c) {
            for (std::int32_t i = 0; i < k; ++i) {
                fitter.x[i] = static_cast<float>(i);
                fitter.y[i] = plateau.doseCopies[i]->rows[r][c];
                fitter.sigma[i] = plateau.errorCopies[i]->rows[r][c];
            }
            set.fit(CurveModel::Linear);
            plateau.rSquaredMap->rows[r][c] = fitter.rSquared;
            for (int p = 0; p < 2; ++p) {
                plateau.parameterMaps[p]->rows[r][c] = fitter.parameters[p];
                plateau.parameterErrorMaps[p]->rows[r][c] = fitter.parameterErrors[p];
            }
        }
        return true;
    };
    auto rowDone = [](std::int32_t) noexcept {};
    runPixelRows(height, PixelLoopSettings{threads, false}, fitRow, rowDone);
    return result;
}
