/*
 * Runs one growth calculation from a GrowthJob, either as one SAR curve built from whole-image
 * integrals or as one MASS curve per pixel fitted on a pool of worker threads. checkGrowthJob must
 * pass first, because both variants dereference the images at the time slot, the late-light frame
 * and the normalisation slot without testing them. Each variant first has the evaluation create
 * its maps, then writes curve points, fit results, the natural signal and the equivalent dose
 * pixel by pixel. It then settles the maps' value ranges and records the settings it used. In the
 * MASS variant, one FitterSet per worker and the shared progress state tie the per-pixel lambdas
 * to the row loop.
 */
#include "lumikarten/calc/growth_calculation.h"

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

// Only these three models pass checkGrowthJob; any other model is refused with NoGrowthModel
// before a run.
bool isGrowthModel(CurveModel model) {
    return model == CurveModel::Linear || model == CurveModel::SaturatingExponential ||
           model == CurveModel::Quadratic;
}

// Null when the slot is outside the timeline, when it holds no image, or when the image has no
// pixels, so each caller tests a single pointer.
const ImageMatrix* imageAt(const Timeline& timeline, std::int32_t slot) {
    const TimelineImage* image = timeline.at(slot);
    return image && image->image && image->image->hasPixels() ? image->image.get() : nullptr;
}

// Image integral: the sum of all pixels minus readoutNoise × W × H (summed in double).
float imageIntegral(const TimelineImage& image) {
    const ImageMatrix& pixels = *image.image;
    double sum = 0.0;
    for (std::int32_t r = 0; r < pixels.height; ++r)
        for (std::int32_t c = 0; c < pixels.width; ++c) sum += pixels.rows[r][c];
    // The offset is removed once per pixel, so a 2 × 3 image with readoutNoise 5 loses 30. The
    // result may be negative.
    return static_cast<float>(sum - double(image.readoutNoise) * pixels.width * pixels.height);
}

// One name per parameter of the model, in parameter order, handed to createMaps together with the
// map sizes.
std::vector<std::string> parameterNames(CurveModel model) {
    std::vector<std::string> names;
    for (int k = 0; k < parameterCount(model); ++k) names.emplace_back(parameterName(model, k));
    return names;
}

// Every map the calculation fills, for the range pass.
std::vector<ResultMap*> filledMaps(GrowthEvaluation& e) {
    // Growth point maps come first, then the single maps, then the parameter and error maps.
    // e.naturalError is not collected, so the range pass leaves it untouched.
    std::vector<ResultMap*> maps;
    for (auto* list : {&e.growthX, &e.growthY, &e.growthSigma, &e.growthNormalisation})
        for (auto& map : *list) maps.push_back(map.get());
    // These members are single owning pointers, so each address in the list is dereferenced before
    // get().
    for (auto* map : {&e.natural, &e.correlation, &e.cycles, &e.chiSquareMap, &e.equivalentDose,
                      &e.absoluteError})
        maps.push_back(map->get());
    for (auto& map : e.parameterMaps) maps.push_back(map.get());
    for (auto& map : e.parameterErrorMaps) maps.push_back(map.get());
    return maps;
}

// Settles the value ranges as if every value had widened all four range
// members of its map in pixel order ("WTK NL Fehler" keeps 0 … 1 and is not
// visited).
void settleRanges(GrowthEvaluation& evaluation, std::int32_t threads) {
    const std::vector<ResultMap*> maps = filledMaps(evaluation);
    settleValueRanges(maps, RangeRule::Growth, threads);
}

// The fitted point arrays and results of one curve into the maps at (r, c).
void storeFit(GrowthEvaluation& e, const LmFitter& fitter, std::int32_t r, std::int32_t c) {
    // Index j runs over the fitted points, so the growth map lists must hold at least pointCount
    // entries. Here they were created with exactly that many.
    for (std::int32_t j = 0; j < fitter.pointCount; ++j) {
        e.growthX[j]->rows[r][c] = fitter.x[j];
        e.growthY[j]->rows[r][c] = fitter.y[j];
        e.growthSigma[j]->rows[r][c] = fitter.sigma[j];
        e.growthNormalisation[j]->rows[r][c] = fitter.auxiliary[j];
    }
    e.correlation->rows[r][c] = fitter.result.rSquared;
    e.chiSquareMap->rows[r][c] = fitter.result.chiSquare;
    // The fit outcome is kept as a float. anyGrowthFitSucceeded later reads a value ≥ 0 in this
    // map as a successful fit.
    e.cycles->rows[r][c] = static_cast<float>(fitter.result.outcome);
    for (std::int32_t k = 0; k < fitter.parameterCount; ++k) {
        e.parameterMaps[k]->rows[r][c] = fitter.result.parameters[k];
        e.parameterErrorMaps[k]->rows[r][c] = fitter.result.parameterErrors[k];
    }
}

// Equivalent dose and its error into the maps at (r, c).
void storeDose(GrowthEvaluation& e, CurveModel model, const float* parameters,
               const float* parameterErrors, const CurvePoints* points, float natural,
               float sigmaNatural, std::int32_t r, std::int32_t c) {
    const DoseEstimate estimate =
        estimateDose(model, parameters, parameterErrors, points, natural, sigmaNatural);
    e.equivalentDose->rows[r][c] = estimate.dose;
    // The natural-error map receives the natural signal's sigma, not the dose error, which goes to
    // absoluteError.
    e.naturalError->rows[r][c] = sigmaNatural;
    e.absoluteError->rows[r][c] = estimate.error;
}

// Group 0 is the natural signal and groups 1 … count−1 give the curve, so 5 dose groups yield 4
// points.
void runSar(const GrowthJob& job) {
    GrowthEvaluation& e = *job.evaluation;
    const std::int32_t points = job.doseGroupCount - 1;
    const std::int32_t s = job.timeSlot;
    // A single curve, so every map is 1 × 1 and each value is stored at (0, 0).
    e.createMaps(points, 1, 1, parameterNames(job.model));
    FitterSet fitters(points, false, job.precision);
    LmFitter& fitter = *fitters.fitter;
    for (std::int32_t j = 1; j <= points; ++j) {
        const DoseGroup& group = *job.doseGroups[j];
        // at(s) is dereferenced unchecked; checkGrowthJob has already confirmed a pixel image at s
        // for every dose group.
        const float y = imageIntegral(*group.measurement.at(s));  // negative values stay
        fitter.x[j - 1] = group.irradiationDuration;
        fitter.y[j - 1] = y;
        fitter.sigma[j - 1] = growthSigma(y, job.growthErrorFlags);
        // SAR has no normalisation, so the auxiliary column stays 0.
        fitter.auxiliary[j - 1] = 0.0f;
    }
    fitters.fit(job.model);
    storeFit(e, fitter, 0, 0);
    float natural = imageIntegral(*job.doseGroups[0]->measurement.at(s));
    // Here the fitted first parameter is added to the natural integral, whereas MASS instead
    // subtracts it from the growth values. For example, natural 80 with parameter 20 gives 100.
    if (job.zeroPointCorrection) natural += fitter.result.parameters[0];
    e.natural->rows[0][0] = natural;
    const CurvePoints curve{fitter.x.data(), fitter.sigma.data(), points};
    storeDose(e, job.model, fitter.result.parameters.data(), fitter.result.parameterErrors.data(),
              job.doseErrors == DoseErrorModel::Covariance ? &curve : nullptr, natural,
              growthSigma(natural, job.naturalErrorFlags), 0, 0);
    settleRanges(e, 1);
    e.timeSlot = s;
    // SAR reads neither normalisation nor a late-light frame, so these are recorded as 0 and −1
    // whatever the job asked for.
    e.protocol = 0;
    e.model = static_cast<std::int32_t>(job.model);
    e.zeroPointCorrection = job.zeroPointCorrection ? 1 : 0;
    e.normalised = 0;
    e.lateLightFrame = -1;
}

// The images of one dose group that the MASS variant reads.
struct GroupImages {
    const ImageMatrix* measurement = nullptr;       // at slot s
    const ImageMatrix* measurementLate = nullptr;   // at slot f (f ≥ 0)
    const ImageMatrix* normalisation = nullptr;     // at slot s (normalisation on)
    const ImageMatrix* normalisationLate = nullptr; // at slot f (normalisation on, f ≥ 0)
    float measurementOffset = 0.0f;                 // readoutNoise of the image at s
    float normalisationOffset = 0.0f;
    float dose = 0.0f;                              // irradiationDuration
};

// False when the progress state's cancel request stopped it (the maps are gone).
bool runMass(const GrowthJob& job) {
    GrowthEvaluation& e = *job.evaluation;
    const std::int32_t points = job.doseGroupCount - 1;
    const std::int32_t s = job.timeSlot;
    const std::int32_t f = job.lateLightFrame;
    const bool normalise = job.normalise != 0;
    const bool zeroPoint = job.zeroPointCorrection != 0;
    const CurveModel model = job.model;
    const int m = parameterCount(model);

    // Indexed like doseGroups, so groups[0] is the natural group.
    std::vector<GroupImages> groups(std::size_t(job.doseGroupCount));
    for (std::int32_t j = 0; j < job.doseGroupCount; ++j) {
        const DoseGroup& group = *job.doseGroups[j];
        GroupImages& g = groups[j];
        g.measurement = imageAt(group.measurement, s);
        // The offset is read through at(s) unchecked, which relies on the same check as the
        // measurement image.
        g.measurementOffset = group.measurement.at(s)->readoutNoise;
        // Only regenerative groups get a late frame. The natural signal is corrected by its offset
        // alone, even when f ≥ 0.
        if (f >= 0 && j > 0) g.measurementLate = imageAt(group.measurement, f);
        if (normalise) {
            g.normalisation = imageAt(group.normalisation, s);
            g.normalisationOffset = group.normalisation.at(s)->readoutNoise;
            // Group 0 needs its late normalisation frame too, because naturalNormalisation
            // subtracts it when f ≥ 0.
            if (f >= 0) g.normalisationLate = imageAt(group.normalisation, f);
        }
        g.dose = group.irradiationDuration;
    }
    // The natural image fixes the map size. checkGrowthJob made every other image read at least as
    // large, so rows[r][c] stays inside them.
    const ImageMatrix& naturalImage = *groups[0].measurement;
    const std::int32_t width = naturalImage.width;
    const std::int32_t height = naturalImage.height;
    e.createMaps(points, width, height, parameterNames(model));

    const bool withCovariance = job.doseErrors == DoseErrorModel::Covariance;
    const bool normalisationNoise = withCovariance && normalise && job.normalisationNoise;
    // Rows are the unit of work, so the height bounds the useful thread count.
    const std::int32_t threads = resolveThreadCount(job.threads.threadCount, height);
    // A refined fit is one LmFitter's result carried on: one pixel at a time.
    const bool lanes = fitsRowsInLanes(width, model) && !job.precision.refines();
    std::vector<FitterSet> fitters;
    fitters.reserve(std::size_t(threads));
    // One FitterSet per worker, chosen by worker index in fitRow, so no fitter is shared between
    // threads.
    for (std::int32_t t = 0; t < threads; ++t) fitters.emplace_back(points, lanes, job.precision);
    ProgressState* progress = job.progress.get();
    // Counted in 64 bits: 50 000 × 50 000 pixels already exceeds the 32-bit range.
    const std::int64_t pixelCount = std::int64_t(width) * height;
    if (progress) {
        progress->curvesDone = 0;
        progress->curvesTotal = pixelCount;
        progress->resetCurveReports();
    }
    const std::time_t start = std::time(nullptr);
    const auto cancelled = [&]() noexcept {
        return progress && progress->cancelRequested.load(std::memory_order_relaxed) != 0;
    };

    // One growth curve per pixel; each pixel depends on its own input only,
    // the ranges are settled in pixel order afterwards. Changes here need a
    // benchmark run (bench/), and nothing here may allocate.
    //
    // The natural group's normalisation signal at (r, c).
    const auto naturalNormalisation = [&](std::int32_t r, std::int32_t c) noexcept {
        // The natural group's normalisation signal is late-light corrected when f ≥ 0 and offset
        // corrected otherwise.
        const GroupImages& natural = groups[0];
        return natural.normalisation->rows[r][c] -
               (f >= 0 ? natural.normalisationLate->rows[r][c] : natural.normalisationOffset);
    };
    // The points of pixel (r, c); they go into the growth maps at once (the
    // normalisation factor travels only there).
    const auto fill = [&](std::int32_t r, std::int32_t c, float* x, float* y,
                          float* sigma) noexcept {
        // Computed once per pixel. naturalNormalisationFactor turns 0 into 10⁻⁵, so the division
        // in massGrowthPoint stays finite.
        const float q0 = normalise ? naturalNormalisationFactor(naturalNormalisation(r, c)) : 0.0f;
        for (std::int32_t j = 1; j <= points; ++j) {
            const GroupImages& g = groups[j];
            float value = g.measurement->rows[r][c];
            float q = 0.0f;
            if (normalise) q = g.normalisation->rows[r][c];
            // The same correction is applied to signal and normalisation: the late frame when f ≥
            // 0, otherwise each image's readoutNoise.
            if (f >= 0) {
                value -= g.measurementLate->rows[r][c];
                if (normalise) q -= g.normalisationLate->rows[r][c];
            } else {
                value -= g.measurementOffset;
                if (normalise) q -= g.normalisationOffset;
            }
            // For example, value 100 with q 50 and q0 25 gives q = 2 and point value 50.
            const MassPoint point = massGrowthPoint(value, q, q0, normalise);
            x[j - 1] = g.dose;
            y[j - 1] = point.value;
            // The sigma with normalisation noise is built from the uncorrected-by-q value and its
            // q. Otherwise it comes from the normalised value alone.
            sigma[j - 1] = normalisationNoise
                               ? normalisedSigma(growthSigma(value, job.growthErrorFlags), q,
                                                 growthSigma(q, job.growthErrorFlags), point.q,
                                                 point.value)
                               : growthSigma(point.value, job.growthErrorFlags);
            // The growth maps are written here, before the fit. store reads them back for the
            // zero-point shift and the covariance points.
            e.growthX[j - 1]->rows[r][c] = g.dose;
            e.growthY[j - 1]->rows[r][c] = point.value;
            e.growthSigma[j - 1]->rows[r][c] = sigma[j - 1];
            e.growthNormalisation[j - 1]->rows[r][c] = point.q;
        }
    };
    // The fit's results, the natural signal and the equivalent dose at (r, c).
    const auto store = [&](FitterSet& set, std::int32_t r, std::int32_t c, const float* fit,
                           const float* errors, float rSquared, float chiSquare,
                           std::int32_t outcome) noexcept {
        e.correlation->rows[r][c] = rSquared;
        e.chiSquareMap->rows[r][c] = chiSquare;
        e.cycles->rows[r][c] = static_cast<float>(outcome);
        // A local copy lets the zero-point correction zero parameter 0 without touching the
        // fitter's arrays. It assumes m ≤ kMaxCurveParameters.
        float parameters[kMaxCurveParameters] = {};
        for (int k = 0; k < m; ++k) {
            parameters[k] = fit[k];
            e.parameterMaps[k]->rows[r][c] = fit[k];
            e.parameterErrorMaps[k]->rows[r][c] = errors[k];
        }

        // The natural signal: offset-corrected only.
        const float natural = naturalImage.rows[r][c] - groups[0].measurementOffset;
        e.natural->rows[r][c] = natural;
        float sigmaNatural = growthSigma(natural, job.naturalErrorFlags);
        if (normalisationNoise) {
            // The raw normalisation signal is used here, not the factor with 10⁻⁵ in place of 0. A
            // q0 ≤ 0 leaves sigmaNatural unchanged.
            const float q0 = naturalNormalisation(r, c);
            sigmaNatural = naturalSigmaWithNormalisation(sigmaNatural, natural, q0,
                                                         growthSigma(q0, job.growthErrorFlags));
        }

        // The intercept is removed from the stored curve and the dose is inverted with parameter 0
        // at 0. For example, a growth value of 120 with intercept 20 is stored as 100.
        if (zeroPoint) {
            for (std::int32_t j = 0; j < points; ++j) e.growthY[j]->rows[r][c] -= parameters[0];
            e.parameterMaps[0]->rows[r][c] = 0.0f;
            parameters[0] = 0.0f;
        }
        if (withCovariance) {
            for (std::int32_t j = 0; j < points; ++j) {
                // The points are copied from the maps into the worker's own arrays, so the curve
                // passed to storeDose holds this pixel's points whichever fitting path filled
                // them.
                set.x[std::size_t(j)] = e.growthX[j]->rows[r][c];
                set.sigma[std::size_t(j)] = e.growthSigma[j]->rows[r][c];
            }
        }
        const CurvePoints curve{set.x.data(), set.sigma.data(), points};
        storeDose(e, model, parameters, errors, withCovariance ? &curve : nullptr, natural,
                  sigmaNatural, r, c);
    };
    // Returns false once cancelled. The worker index selects that thread's FitterSet.
    auto fitRow = [&](std::int32_t worker, std::int32_t r) noexcept -> bool {
        FitterSet& set = fitters[std::size_t(worker)];
        if (lanes) {
            return fitRowInLanes(
                *set.laneFitter, model, width,
                [&](std::int32_t c, float* x, float* y, float* sigma) { fill(r, c, x, y, sigma); },
                [&](std::int32_t c, const LaneFit& fit) {
                    store(set, r, c, fit.parameters.data(), fit.parameterErrors.data(),
                          fit.rSquared, fit.chiSquare, fit.outcome);
                },
                cancelled);
        }
        LmFitter& fitter = *set.fitter;
        for (std::int32_t c = 0; c < width; ++c) {
            // Cancellation is tested before every pixel, so a row can stop partway and leave later
            // pixels of the row unwritten.
            if (cancelled()) return false;
            fill(r, c, fitter.x.data(), fitter.y.data(), fitter.sigma.data());
            set.fit(model);
            store(set, r, c, fitter.result.parameters.data(), fitter.result.parameterErrors.data(),
                  fitter.result.rSquared, fitter.result.chiSquare, fitter.result.outcome);
        }
        return true;
    };
    // After every row: curves fitted, remaining time and progress. Rows may
    // complete out of order on several threads: only a report of more rows
    // than any before it changes the lines, so they never go back.
    std::mutex rowReportMutex;
    std::int32_t rowsReported = 0;
    const auto reportRows = [&](std::int32_t rowsDone) noexcept {
        std::lock_guard lock(rowReportMutex);
        // Reports that arrive out of order and are not larger are dropped: after row count 5, a
        // report of 4 changes nothing.
        if (rowsDone <= rowsReported) return;
        rowsReported = rowsDone;
        const std::int64_t curves = std::int64_t(rowsDone) * width;
        progress->reportCurvesFitted(curves, pixelCount);
        const std::int64_t elapsed = std::int64_t(std::time(nullptr) - start);
        char text[ProgressState::kTextCapacity];
        const std::size_t length =
            formatRemainingTime(text, sizeof text, remainingSeconds(height, rowsDone, elapsed));
        progress->setRemainingText(std::string_view(text, length));
        // Integer percent: 3 of 10 rows at width 100 gives 300 × 100 / 1000 = 30.
        progress->progress.store(float(curves * 100 / pixelCount));
        progress->curvesDone.store(curves);
    };
    auto rowDone = [&](std::int32_t rowsDone) noexcept {
        if (progress) reportRows(rowsDone);
        // afterRow is called even without a progress state.
        if (job.afterRow) job.afterRow(rowsDone);
    };
    const PixelLoopEnd end = runPixelRows(
        height, PixelLoopSettings{threads, job.threads.lowerPriority}, fitRow, rowDone);
    if (end == PixelLoopEnd::Cancelled) {
        // On cancel the maps are cleared and neither ranges nor settings are recorded.
        e.clear();
        return false;
    }

    // Settled after every row is done, because the range rule follows pixel order and rows may
    // finish in any order.
    settleRanges(e, threads);
    e.timeSlot = s;
    e.protocol = 1;
    e.model = static_cast<std::int32_t>(model);
    e.zeroPointCorrection = zeroPoint ? 1 : 0;
    e.normalised = normalise ? 1 : 0;
    e.lateLightFrame = f;
    return true;
}

}  // namespace

// False without a cycles map. Otherwise it stops at the first pixel whose outcome is ≥ 0.
bool anyGrowthFitSucceeded(const GrowthEvaluation& evaluation) {
    const ResultMap* cycles = evaluation.cycles.get();
    if (cycles == nullptr) return false;
    for (std::int32_t r = 0; r < cycles->height; ++r)
        for (std::int32_t c = 0; c < cycles->width; ++c)
            if (cycles->rows[r][c] >= 0.0f) return true;
    return false;
}

float growthSigma(float value, std::uint8_t errorFlags) noexcept {
    const bool counting = (errorFlags & kCountingErrorBit) != 0;
    const bool readout = (errorFlags & kReadoutNoiseBit) != 0;
    // For example, value −9 gives √9 = 3 with counting alone and √11.3 ≈ 3.36 with both bits set.
    const float v = std::fabs(value);
    if (counting && readout) return std::sqrt(v + 2.3f);
    if (counting) return std::sqrt(v);
    if (readout) return std::sqrt(2.3f);
    return 1.0f;
}

// Only the evaluation and the dose groups are filled in. The other fields keep their defaults, so
// the job is MASS at slot 0 without late light or normalisation.
GrowthJob growthJobFor(const Configuration& configuration, GrowthEvaluation& evaluation) {
    GrowthJob job;
    job.evaluation = &evaluation;
    job.doseGroups = std::span<const std::unique_ptr<DoseGroup>>(configuration.doseGroups);
    job.doseGroupCount = configuration.doseGroupCount;
    return job;
}

CalculationCheck checkGrowthJob(const GrowthJob& job) {
    // Tested before everything else, so a job with another protocol passes even without an
    // evaluation.
    if (job.protocol != 0 && job.protocol != 1) return {};  // nothing will be calculated
    // The span must cover doseGroupCount entries before any group is indexed.
    if (job.evaluation == nullptr || job.doseGroupCount < 1 ||
        job.doseGroups.size() < std::size_t(job.doseGroupCount) || !job.doseGroups[0])
        return refuse(CalculationError::NoNaturalGroup,
                      "Es gibt keine Dosisgruppe mit dem nat\xC3\xBCrlichen Signal.");
    // Every group must exist before imageAt and calc_text::group dereference it below.
    for (std::int32_t j = 0; j < job.doseGroupCount; ++j)
        if (!job.doseGroups[j])
            return refuse(CalculationError::NoSuchDoseGroup,
                          "Die Dosisgruppe Nr. " + std::to_string(j) + " existiert nicht.");
    if (!isGrowthModel(job.model))
        return refuse(CalculationError::NoGrowthModel,
                      "F\xC3\xBCr die Wachstumskurven ist kein Wachstumsmodell gew\xC3\xA4hlt.");
    const std::int32_t s = job.timeSlot;
    // Only the lower bound is tested here. A slot past a timeline's end makes imageAt return null
    // and is refused as ImageMissing.
    if (s < 0)
        return refuse(CalculationError::BadTimeSlot, "Es ist keine g\xC3\xBCltige Zeitschiene gew\xC3\xA4hlt.");

    auto missing = [&](std::int32_t j, bool normalisation, std::int32_t slot,
                       CalculationError error) {
        // Positions are shown from 1, matching the tiles' numbering: slot 0 appears as position 1.
        return refuse(error, std::string(normalisation ? "Die Normierungsdaten" : "Die Messdaten") +
                                 " der Dosisgruppe " + calc_text::group(*job.doseGroups[j], j) +
                                 " haben kein Bild an Position " + std::to_string(slot + 1) + ".");
    };
    for (std::int32_t j = 0; j < job.doseGroupCount; ++j)
        if (!imageAt(job.doseGroups[j]->measurement, s))
            return missing(j, false, s, CalculationError::ImageMissing);
    // SAR needs nothing further: image sizes, late light and normalisation are not checked for it.
    if (job.protocol == 0) return {};  // SAR reads each image whole, at its own size

    const std::int32_t f = job.lateLightFrame;
    const bool normalise = job.normalise != 0;
    // Only −1 means no late-light frame. For example, f = −3 is refused and shown as image −2.
    if (f < -1)
        return refuse(CalculationError::LateLightFrameBeyondTimeline,
                      "Das LateLight-Bild " + std::to_string(f + 1) + " gibt es nicht.");
    // Dereferencing is safe here because the loop above confirmed group 0's image at s.
    const ImageMatrix& natural = *imageAt(job.doseGroups[0]->measurement, s);
    auto tooSmall = [&](std::int32_t j, bool normalisation, std::int32_t slot,
                        const ImageMatrix& image) -> CalculationCheck {
        if (image.width >= natural.width && image.height >= natural.height) return {};
        return refuse(CalculationError::ImageTooSmall,
                      "Bild " + std::to_string(slot + 1) + " " + calc_text::series(normalisation) +
                          " der Dosisgruppe " + calc_text::group(*job.doseGroups[j], j) + " ist mit " +
                          calc_text::size(image.width, image.height) +
                          " Bildpunkten kleiner als das nat\xC3\xBCrliche Bild (" +
                          calc_text::size(natural.width, natural.height) + ").");
    };
    for (std::int32_t j = 0; j < job.doseGroupCount; ++j) {
        const DoseGroup& group = *job.doseGroups[j];
        // The late-frame checks skip group 0, matching runMass, which loads measurementLate only
        // for j > 0.
        if (j > 0) {
            if (auto check = tooSmall(j, false, s, *imageAt(group.measurement, s)); !check.ok())
                return check;
            if (f >= 0) {
                const ImageMatrix* late = imageAt(group.measurement, f);
                if (!late)
                    return refuse(CalculationError::LateLightFrameBeyondTimeline,
                                  "Das LateLight-Bild " + std::to_string(f + 1) +
                                      " liegt hinter dem Ende der Messdaten der Dosisgruppe " +
                                      calc_text::group(group, j) + " (" +
                                      std::to_string(group.measurement.count) + " Bilder).");
                if (auto check = tooSmall(j, false, f, *late); !check.ok()) return check;
            }
        }
        // Normalisation images are checked for every group, including group 0.
        if (!normalise) continue;
        const ImageMatrix* norm = imageAt(group.normalisation, s);
        if (!norm) return missing(j, true, s, CalculationError::NormalisationImageMissing);
        if (auto check = tooSmall(j, true, s, *norm); !check.ok()) return check;
        if (f >= 0) {
            const ImageMatrix* late = imageAt(group.normalisation, f);
            if (!late)
                return refuse(CalculationError::LateLightFrameBeyondTimeline,
                              "Das LateLight-Bild " + std::to_string(f + 1) +
                                  " liegt hinter dem Ende der Normierungsdaten der Dosisgruppe " +
                                  calc_text::group(group, j) + " (" +
                                  std::to_string(group.normalisation.count) + " Bilder).");
            if (auto check = tooSmall(j, true, f, *late); !check.ok()) return check;
        }
    }
    return {};
}

GrowthEnd runGrowth(const GrowthJob& job) {
    // A refused job writes nothing and leaves the finished flag unset.
    if (!checkGrowthJob(job).ok()) return GrowthEnd::Refused;
    if (job.protocol == 0) runSar(job);
    // Any other protocol runs neither variant but still sets finished and returns Finished.
    if (job.protocol == 1 && !runMass(job)) return GrowthEnd::Cancelled;
    if (job.progress) job.progress->finished.store(1);
    return GrowthEnd::Finished;
}

MassPoint massGrowthPoint(float signal, float normalisationSignal, float q0,
                          bool normalise) noexcept {
    MassPoint point;
    float value = signal;
    if (normalise) {
        float q = normalisationSignal;
        // A zero normalisation signal is replaced by 10⁻⁶ before dividing by q0.
        if (q == 0.0f) q = 1e-6f;
        q = q / q0;
        value = value / q;
        point.q = q;
    }
    // Negative and NaN values both become 0.
    if (value < 0.0f || std::isnan(value)) value = 0.0f;
    point.value = value;
    return point;
}

float naturalNormalisationFactor(float normalisationSignal) noexcept {
    return normalisationSignal == 0.0f ? 1e-5f : normalisationSignal;
}

float normalisedSigma(float sigmaSignal, float normalisation, float sigmaNormalisation, float q,
                      float value) noexcept {
    // Computed in double, so the squares of large signals keep their precision.
    const double fromSignal = double(sigmaSignal) / q;
    double variance = fromSignal * fromSignal;
    if (normalisation > 0.0f) {
        const double relative = double(sigmaNormalisation) / normalisation;
        variance += double(value) * value * relative * relative;
    }
    return float(std::sqrt(variance));
}

float naturalSigmaWithNormalisation(float sigmaNatural, float natural, float q0,
                                    float sigmaQ0) noexcept {
    // The negated comparison also catches a NaN q0, returning sigmaNatural unchanged.
    if (!(q0 > 0.0f)) return sigmaNatural;
    const double relative = double(sigmaQ0) / q0;
    return float(std::sqrt(double(sigmaNatural) * sigmaNatural +
                           double(natural) * natural * relative * relative));
}

DoseEstimate estimateDose(CurveModel model, const float* parameters, const float* parameterErrors,
                          const CurvePoints* points, float natural, float sigmaNatural) noexcept {
    // Filled by the inverse function and read by propagateError with parameterCount(model)
    // entries.
    float derivatives[kMaxCurveParameters + 1] = {};
    DoseEstimate estimate;
    estimate.dose = inverseFunction(model)(natural, parameters, derivatives);
    // The covariance path is chosen only when points are given; otherwise the error is propagated
    // from the derivatives and parameter errors.
    estimate.error =
        points ? doseErrorWithCovariance(model, parameters, points->x, points->sigma, points->n,
                                         natural, sigmaNatural)
               : propagateError(derivatives, parameterErrors, sigmaNatural, parameterCount(model));
    return estimate;
}
