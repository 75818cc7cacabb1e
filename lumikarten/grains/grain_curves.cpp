#include "lumikarten/grains/grain_curves.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "lumikarten/calc/calculation_text.h"
#include "lumikarten/calc/pixel_loop.h"

namespace {

const ImageMatrix* imageAt(const Timeline& timeline, std::int32_t slot) {
    const TimelineImage* image = timeline.at(slot);
    return image && image->image && image->image->hasPixels() ? image->image.get() : nullptr;
}

// One series of a dose group as the curves read it: the image at the slot
// and what is subtracted from each of its pixels (the late-light frame's
// pixel, or the readout offset).
struct Series {
    const ImageMatrix* image = nullptr;
    const ImageMatrix* late = nullptr;
    float offset = 0.0f;

    // The corrected signal of pixel p (row-major index in an image of width w),
    // in single precision as the pixel calculation forms it.
    float at(std::int32_t p, std::int32_t w) const noexcept {
        const std::int32_t r = p / w, c = p % w;
        return image->rows[r][c] - (late ? late->rows[r][c] : offset);
    }
};

Series seriesOf(const Timeline& timeline, std::int32_t slot, std::int32_t lateFrame) {
    Series series;
    series.image = imageAt(timeline, slot);
    if (lateFrame >= 0)
        series.late = imageAt(timeline, lateFrame);
    else
        series.offset = timeline.at(slot)->readoutNoise;
    return series;
}

// The pixels of every grain, in pixel order, grain by grain.
struct GrainPixels {
    std::vector<std::int32_t> start;   // grain k's pixels: pixels[start[k] … start[k+1])
    std::vector<std::int32_t> pixels;  // row-major indices
};

GrainPixels pixelsOfGrains(const GrainMap& map) {
    // Index of a label's grain in map.grains (ascending numbers), or -1.
    const auto indexOf = [&](std::int32_t label) -> std::int32_t {
        if (label <= 0) return -1;
        const auto it =
            std::lower_bound(map.grains.begin(), map.grains.end(), label,
                             [](const Grain& g, std::int32_t n) { return g.number < n; });
        return it != map.grains.end() && it->number == label ? std::int32_t(it - map.grains.begin())
                                                             : -1;
    };
    std::vector<std::int32_t> grainOf(map.labels.size());
    GrainPixels result;
    result.start.assign(map.grains.size() + 1, 0);
    for (std::size_t p = 0; p < map.labels.size(); ++p) {
        grainOf[p] = indexOf(map.labels[p]);
        if (grainOf[p] >= 0) ++result.start[std::size_t(grainOf[p]) + 1];
    }
    for (std::size_t k = 0; k < map.grains.size(); ++k) result.start[k + 1] += result.start[k];
    result.pixels.resize(std::size_t(result.start.back()));
    std::vector<std::int32_t> next(result.start.begin(), result.start.end() - 1);
    for (std::size_t p = 0; p < map.labels.size(); ++p)
        if (grainOf[p] >= 0)
            result.pixels[std::size_t(next[std::size_t(grainOf[p])]++)] = std::int32_t(p);
    return result;
}

// Sum of values in double, rounded once: a one-pixel sum is the pixel itself.
struct Sum {
    double value = 0.0;
    double variance = 0.0;
    float total() const noexcept { return float(value); }
    float sigma() const noexcept { return float(std::sqrt(variance)); }
};

}  // namespace

double GrainCurve::relativeError() const {
    if (dose == 0.0f || !std::isfinite(dose)) return NAN;
    return std::fabs(double(doseError) / double(dose));
}

CalculationCheck checkGrainCurves(const GrowthJob& job, const GrainMap& grains) {
    GrowthJob checked = job;
    GrowthEvaluation unused;
    if (!checked.evaluation) checked.evaluation = &unused;
    if (CalculationCheck check = checkGrowthJob(checked); !check.ok()) return check;
    const bool mass = job.protocol == 1;
    const std::int32_t s = job.timeSlot, f = mass ? job.lateLightFrame : -1;
    auto tooSmall = [&](std::int32_t j, bool normalisation, std::int32_t slot) -> CalculationCheck {
        const Timeline& timeline =
            normalisation ? job.doseGroups[j]->normalisation : job.doseGroups[j]->measurement;
        const ImageMatrix* image = imageAt(timeline, slot);
        if (!image || (image->width >= grains.width && image->height >= grains.height)) return {};
        return {CalculationError::ImageTooSmall,
                "Bild " + std::to_string(slot + 1) + " " + calc_text::series(normalisation) +
                    " der Dosisgruppe " + calc_text::group(*job.doseGroups[j], j) + " ist mit " +
                    calc_text::size(image->width, image->height) +
                    " Bildpunkten kleiner als die Kornkarte (" +
                    calc_text::size(grains.width, grains.height) + ")."};
    };
    for (std::int32_t j = 0; j < job.doseGroupCount; ++j) {
        for (const bool normalisation : {false, true}) {
            if (normalisation && !(mass && job.normalise)) continue;
            for (const std::int32_t slot : {s, f}) {
                if (slot < 0 || (slot == f && j == 0 && !normalisation)) continue;
                if (CalculationCheck check = tooSmall(j, normalisation, slot); !check.ok())
                    return check;
            }
        }
    }
    return {};
}

std::vector<GrainCurve> growthCurvesOfGrains(const GrowthJob& job, const GrainMap& grains) {
    const std::int32_t points = job.doseGroupCount - 1;
    const bool mass = job.protocol == 1;
    const bool normalise = mass && job.normalise != 0;
    const std::int32_t s = job.timeSlot;
    const std::int32_t f = mass ? job.lateLightFrame : -1;
    const bool withCovariance = job.doseErrors == DoseErrorModel::Covariance;
    const bool normalisationNoise = withCovariance && normalise && job.normalisationNoise;
    const CurveModel model = job.model;
    const int m = parameterCount(model);
    const std::int32_t w = grains.width;

    // The natural signal is only offset-corrected, in both protocols.
    const Series natural = seriesOf(job.doseGroups[0]->measurement, s, -1);
    Series naturalNormalisation;
    if (normalise) naturalNormalisation = seriesOf(job.doseGroups[0]->normalisation, s, f);
    std::vector<Series> measurement, normalisation;
    std::vector<float> doses;
    for (std::int32_t j = 1; j <= points; ++j) {
        const DoseGroup& group = *job.doseGroups[j];
        measurement.push_back(seriesOf(group.measurement, s, f));
        if (normalise) normalisation.push_back(seriesOf(group.normalisation, s, f));
        doses.push_back(group.irradiationDuration);
    }

    const GrainPixels pixels = pixelsOfGrains(grains);
    const std::int32_t grainCount = std::int32_t(grains.grains.size());
    std::vector<GrainCurve> curves(static_cast<std::size_t>(grainCount));
    const std::int32_t threads = resolveThreadCount(job.threads.threadCount, grainCount);
    std::vector<FitterSet> fitters;
    fitters.reserve(std::size_t(threads));
    for (std::int32_t t = 0; t < threads; ++t) fitters.emplace_back(points, false, job.precision);

    const auto growthVariance = [&](float value) {
        const double sigma = growthSigma(value, job.growthErrorFlags);
        return sigma * sigma;
    };
    const auto curveOf = [&](std::int32_t worker, std::int32_t k) noexcept -> bool {
        GrainCurve& curve = curves[std::size_t(k)];
        curve.number = grains.grains[std::size_t(k)].number;
        const std::int32_t* first = pixels.pixels.data() + pixels.start[std::size_t(k)];
        const std::int32_t* last = pixels.pixels.data() + pixels.start[std::size_t(k) + 1];
        const double area = double(last - first);
        FitterSet& set = fitters[std::size_t(worker)];
        LmFitter& fitter = *set.fitter;
        curve.x.resize(std::size_t(points));
        curve.y.resize(std::size_t(points));
        curve.sigma.resize(std::size_t(points));
        curve.q.resize(std::size_t(points));

        Sum q0Sum;
        if (normalise)
            for (const std::int32_t* p = first; p != last; ++p) {
                const float value = naturalNormalisation.at(*p, w);
                q0Sum.value += value;
                q0Sum.variance += growthVariance(value);
            }
        const float q0 = normalise ? naturalNormalisationFactor(q0Sum.total()) : 0.0f;

        for (std::int32_t j = 0; j < points; ++j) {
            Sum signal, normalisationSum;
            for (const std::int32_t* p = first; p != last; ++p) {
                const float value = measurement[std::size_t(j)].at(*p, w);
                signal.value += value;
                signal.variance += growthVariance(value);
                if (normalise) {
                    const float q = normalisation[std::size_t(j)].at(*p, w);
                    normalisationSum.value += q;
                    normalisationSum.variance += growthVariance(q);
                }
            }
            float value = signal.total(), q = 0.0f, sigma = 0.0f;
            if (mass) {
                const MassPoint point =
                    massGrowthPoint(signal.total(), normalisationSum.total(), q0, normalise);
                value = point.value;
                q = point.q;
            }
            if (normalisationNoise) {
                sigma = normalisedSigma(signal.sigma(), normalisationSum.total(),
                                        normalisationSum.sigma(), q, value);
            } else if (mass && value == 0.0f) {
                // A value set to 0: as a pixel's, every pixel's share counted as 0.
                sigma = float(std::sqrt(area * growthVariance(0.0f)));
            } else if (normalise) {
                // Each pixel's share of the normalised value.
                double variance = 0.0;
                for (const std::int32_t* p = first; p != last; ++p)
                    variance += growthVariance(measurement[std::size_t(j)].at(*p, w) / q);
                sigma = float(std::sqrt(variance));
            } else {
                sigma = signal.sigma();
            }
            curve.x[std::size_t(j)] = fitter.x[std::size_t(j)] = doses[std::size_t(j)];
            curve.y[std::size_t(j)] = fitter.y[std::size_t(j)] = value;
            curve.sigma[std::size_t(j)] = fitter.sigma[std::size_t(j)] = sigma;
            curve.q[std::size_t(j)] = fitter.auxiliary[std::size_t(j)] = q;
        }
        set.fit(model);
        curve.rSquared = fitter.result.rSquared;
        curve.chiSquare = fitter.result.chiSquare;
        curve.outcome = fitter.result.outcome;
        for (int p = 0; p < m; ++p) {
            curve.parameters[std::size_t(p)] = fitter.result.parameters[std::size_t(p)];
            curve.parameterErrors[std::size_t(p)] = fitter.result.parameterErrors[std::size_t(p)];
        }

        Sum naturalSum;
        for (const std::int32_t* p = first; p != last; ++p) {
            const float value = natural.at(*p, w);
            naturalSum.value += value;
            const double sigma = growthSigma(value, job.naturalErrorFlags);
            naturalSum.variance += sigma * sigma;
        }
        curve.natural = naturalSum.total();
        curve.sigmaNatural = naturalSum.sigma();
        if (normalisationNoise)
            curve.sigmaNatural = naturalSigmaWithNormalisation(curve.sigmaNatural, curve.natural,
                                                               q0Sum.total(), q0Sum.sigma());
        if (job.zeroPointCorrection) {
            if (mass) {
                for (float& y : curve.y) y -= curve.parameters[0];
                curve.parameters[0] = 0.0f;
            } else {
                curve.natural += curve.parameters[0];
            }
        }
        const CurvePoints curvePoints{curve.x.data(), curve.sigma.data(), points};
        const DoseEstimate estimate = estimateDose(
            model, curve.parameters.data(), curve.parameterErrors.data(),
            withCovariance ? &curvePoints : nullptr, curve.natural, curve.sigmaNatural);
        curve.dose = estimate.dose;
        curve.doseError = estimate.error;
        return true;
    };
    runPixelRows(grainCount, PixelLoopSettings{threads, job.threads.lowerPriority}, curveOf,
                 [](std::int32_t) noexcept {});
    return curves;
}
