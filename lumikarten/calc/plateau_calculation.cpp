#include "lumikarten/calc/plateau_calculation.h"

#include <atomic>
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
    const std::int32_t width = first->equivalentDose->width;
    const std::int32_t height = first->equivalentDose->height;
    for (std::size_t i = 1; i < evaluations.size(); ++i) {
        const GrowthEvaluation* other = evaluations[i];
        if (other == nullptr || !other->equivalentDose || !other->equivalentDose->hasPixels())
            return CalculationCheck{CalculationError::EvaluationWithoutDoses,
                                    "Die " + std::to_string(i + 1) +
                                        ". gewählte Auswertung enthält keine Äquivalenz-Dosen."};
        const ImageMatrix& map = *other->equivalentDose;
        if (map.width != width || map.height != height)
            return CalculationCheck{
                CalculationError::DifferentMapSizes,
                "Die gewählten Auswertungen haben verschieden große Karten (" +
                    std::to_string(width) + " × " + std::to_string(height) + " und " +
                    std::to_string(map.width) + " × " + std::to_string(map.height) +
                    " Bildpunkte). Ein Plateau lässt sich nur aus Auswertungen gleich großer "
                    "Bilder berechnen."};
    }
    return {};
}

std::string noFitSucceededText(const char* what) {
    return std::string("Keine Anpassung ist gelungen: ") + what;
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
    std::atomic<std::int64_t> succeeded{0};
    // One straight line per pixel; the range members of the maps stay 0 … 1.
    auto fitRow = [&](std::int32_t worker, std::int32_t r) noexcept -> bool {
        FitterSet& set = fitters[std::size_t(worker)];
        LmFitter& fitter = *set.fitter;
        std::int64_t rowSucceeded = 0;
        for (std::int32_t c = 0; c < width; ++c) {
            for (std::int32_t i = 0; i < k; ++i) {
                fitter.x[i] = static_cast<float>(i);
                fitter.y[i] = plateau.doseCopies[i]->rows[r][c];
                fitter.sigma[i] = plateau.errorCopies[i]->rows[r][c];
            }
            set.fit(CurveModel::Linear);
            if (fitter.result.outcome >= 0) ++rowSucceeded;
            plateau.rSquaredMap->rows[r][c] = fitter.result.rSquared;
            for (int p = 0; p < 2; ++p) {
                plateau.parameterMaps[p]->rows[r][c] = fitter.result.parameters[p];
                plateau.parameterErrorMaps[p]->rows[r][c] = fitter.result.parameterErrors[p];
            }
        }
        succeeded.fetch_add(rowSucceeded, std::memory_order_relaxed);
        return true;
    };
    auto rowDone = [](std::int32_t) noexcept {};
    runPixelRows(height, PixelLoopSettings{threads, false}, fitRow, rowDone);
    if (succeeded.load() == 0) {
        if (check)
            *check = CalculationCheck{
                CalculationError::NoFitSucceeded,
                noFitSucceededText("für keinen Bildpunkt ließ sich die Gerade durch die "
                                   "Äquivalenz-Dosen legen. Das Plateau wurde nicht berechnet.")};
        return nullptr;
    }
    return result;
}
