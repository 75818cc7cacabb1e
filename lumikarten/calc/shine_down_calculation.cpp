#include "lumikarten/calc/shine_down_calculation.h"

#include <cmath>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "lumikarten/calc/calculation_text.h"
#include "lumikarten/calc/pixel_loop.h"
#include "lumikarten/calc/range_settling.h"
#include "lumikarten/fit/lm_fitter.h"
#include "lumikarten/fit/lm_lane_fitter.h"

namespace {

bool isDecayModel(CurveModel model) {
    return model == CurveModel::SingleExponential || model == CurveModel::DoubleExponential ||
           model == CurveModel::StretchedExponential;
}

}  // namespace

float shineDownSigma(float y, bool countingError, bool readoutNoise) noexcept {
    // The readout noise enters as the fixed variance 2.3 counts².
    const float t = std::fabs(std::trunc(y));
    if (countingError && readoutNoise) return std::sqrt(t + 2.3f);
    if (countingError) return std::sqrt(t);
    if (readoutNoise) return std::sqrt(2.3f);
    return 1.0f;
}

CalculationCheck checkShineDownJob(const ShineDownJob& job) {
    const Configuration* configuration = job.configuration;
    const DoseGroup* group = configuration ? configuration->group(job.doseGroupIndex) : nullptr;
    if (group == nullptr)
        return refuse(CalculationError::NoSuchDoseGroup,
                      "Die gew\xC3\xA4hlte Dosisgruppe Nr. " + std::to_string(job.doseGroupIndex) +
                          " existiert nicht.");
    if (!isDecayModel(job.model))
        return refuse(CalculationError::NoDecayModel,
                      "F\xC3\xBCr die Ausleuchtkurven ist kein Abklingmodell gew\xC3\xA4hlt.");
    const Timeline& timeline = group->measurement;
    const std::string where = calc_text::group(*group, job.doseGroupIndex);
    if (timeline.count < 1)
        return refuse(CalculationError::EmptyTimeline,
                      "Die Messdaten der Dosisgruppe " + where + " enthalten kein Bild.");
    std::int32_t width = 0, height = 0;
    for (std::int32_t slot = 0; slot < timeline.count; ++slot) {
        const TimelineImage* image = timeline.at(slot);
        if (image == nullptr || !image->image || !image->image->hasPixels())
            return refuse(CalculationError::ImageMissing,
                          "Bild " + std::to_string(slot + 1) + " der Messdaten der Dosisgruppe " +
                              where + " fehlt.");
        const ImageMatrix& pixels = *image->image;
        if (slot == 0) {
            width = pixels.width;
            height = pixels.height;
        } else if (pixels.width < width || pixels.height < height) {
            return refuse(CalculationError::ImageTooSmall,
                          "Bild " + std::to_string(slot + 1) + " der Messdaten der Dosisgruppe " +
                              where + " ist mit " + calc_text::size(pixels.width, pixels.height) +
                              " Bildpunkten kleiner als das erste Bild (" +
                              calc_text::size(width, height) + ").");
        }
    }
    return {};
}

ShineDownEnd runShineDown(const ShineDownJob& job) {
    if (!checkShineDownJob(job).ok()) return ShineDownEnd::Refused;
    Configuration& configuration = *job.configuration;
    ProgressState* progress = job.progress.get();
    const Timeline& timeline = configuration.group(job.doseGroupIndex)->measurement;
    const std::int32_t n = timeline.count;
    const std::int32_t width = timeline.at(0)->image->width;
    const std::int32_t height = timeline.at(0)->image->height;
    const std::int64_t pixelCount = std::int64_t(width) * height;
    const CurveModel model = job.model;
    const int m = parameterCount(model);
    const bool countingError = job.withCountingError != 0;
    const bool readoutNoise = job.withReadoutNoise != 0;

    // 1. New maps.
    std::vector<std::string> names;
    for (int k = 0; k < m; ++k) names.emplace_back(parameterName(model, k));
    ShineDownResults& results = configuration.shineDown;
    results.create(width, height, names);

    // 2. and 3. Start time, one fitter per pool thread (eight pixels at a
    // time where the rows allow it), points' abscissae and offsets.
    const std::time_t start = std::time(nullptr);
    const std::int32_t threads = resolveThreadCount(job.threadCount, height);
    const bool lanes = fitsRowsInLanes(width, model) && !job.precision.refines();
    std::vector<FitterSet> fitters;
    fitters.reserve(std::size_t(threads));
    for (std::int32_t t = 0; t < threads; ++t) fitters.emplace_back(n, lanes, job.precision);
    std::vector<const ImageMatrix*> images(static_cast<std::size_t>(n));
    std::vector<float> abscissa(static_cast<std::size_t>(n)), offset(static_cast<std::size_t>(n));
    for (std::int32_t j = 0; j < n; ++j) {
        const TimelineImage& image = *timeline.at(j);
        images[j] = image.image.get();
        abscissa[j] = image.timeOffset + 0.5f * image.exposure;
        offset[j] = image.readoutNoise;
    }
    if (progress) {
        progress->curvesDone = 0;
        progress->curvesTotal = pixelCount;
        progress->resetCurveReports();
    }
    std::atomic<std::int64_t> curvesDone{0};

    // 4. The pixels. Each pixel's values depend on its own input only; the
    // value ranges are settled in pixel order afterwards. Changes here need a
    // benchmark run (bench/), and nothing here may allocate.
    const auto fill = [&](std::int32_t r, std::int32_t c, float* x, float* y, float* sigma) noexcept {
        for (std::int32_t j = 0; j < n; ++j) {
            const float value = images[j]->rows[r][c] - offset[j];
            x[j] = abscissa[j];
            y[j] = value;
            sigma[j] = shineDownSigma(value, countingError, readoutNoise);
        }
    };
    // A failed fit stores zeros and its negative code.
    const auto store = [&](std::int32_t r, std::int32_t c, const float* parameters, float rSquared,
                           float chiSquare, std::int32_t outcome) noexcept {
        for (int k = 0; k < m; ++k) results.parameterMaps[k]->rows[r][c] = parameters[k];
        results.correlation->rows[r][c] = rSquared;
        results.chiSquareMap->rows[r][c] = chiSquare;
        results.cycles->rows[r][c] = static_cast<float>(outcome);
        const std::int64_t k = curvesDone.fetch_add(1, std::memory_order_relaxed) + 1;
        if (progress) progress->reportCurvesFitted(k, pixelCount);
    };
    const auto cancelled = [&]() noexcept {
        return progress && progress->cancelRequested.load(std::memory_order_relaxed) != 0;
    };
    auto fitRow = [&](std::int32_t worker, std::int32_t r) noexcept -> bool {
        FitterSet& set = fitters[std::size_t(worker)];
        if (lanes) {
            return fitRowInLanes(
                *set.laneFitter, model, width,
                [&](std::int32_t c, float* x, float* y, float* sigma) { fill(r, c, x, y, sigma); },
                [&](std::int32_t c, const LaneFit& fit) {
                    store(r, c, fit.parameters.data(), fit.rSquared, fit.chiSquare, fit.outcome);
                },
                cancelled);
        }
        LmFitter& fitter = *set.fitter;
        for (std::int32_t c = 0; c < width; ++c) {
            if (cancelled()) return false;
            fill(r, c, fitter.x.data(), fitter.y.data(), fitter.sigma.data());
            set.fit(model);
            store(r, c, fitter.result.parameters.data(), fitter.result.rSquared, fitter.result.chiSquare, fitter.result.outcome);
        }
        return true;
    };
    // 5. After every row: remaining time and progress.
    // Rows may complete out of order on several threads: only a report of
    // more rows than any before it changes the lines, so they never go back.
    std::mutex rowReportMutex;
    std::int32_t rowsReported = 0;
    auto rowDone = [&](std::int32_t rowsDone) noexcept {
        if (job.afterRow) job.afterRow(rowsDone);
        if (!progress) return;
        std::lock_guard lock(rowReportMutex);
        if (rowsDone <= rowsReported) return;
        rowsReported = rowsDone;
        const std::int64_t elapsed = std::int64_t(std::time(nullptr) - start);
        char text[ProgressState::kTextCapacity];
        const std::size_t length = formatRemainingTime(
            text, sizeof text, remainingSeconds(height, rowsDone, elapsed));
        progress->setRemainingText(std::string_view(text, length));
        progress->progress.store(float(std::int64_t(rowsDone) * width * 100 / pixelCount));
        progress->curvesDone.store(std::int64_t(rowsDone) * width);
    };
    const PixelLoopEnd end =
        runPixelRows(height, PixelLoopSettings{threads, false}, fitRow, rowDone);

    if (end == PixelLoopEnd::Cancelled) {
        results.release();
        return ShineDownEnd::Cancelled;
    }

    // Value ranges: the first pixel sets minimum and maximum of every map,
    // every further value widens them (display range stays 0 … 1).
    std::vector<ResultMap*> maps{results.correlation.get(), results.chiSquareMap.get(),
                                 results.cycles.get()};
    for (auto& map : results.parameterMaps) maps.push_back(map.get());
    settleValueRanges(maps, RangeRule::ShineDown, threads);

    // 6. Done.
    if (progress) progress->finished.store(1);
    return ShineDownEnd::Finished;
}
