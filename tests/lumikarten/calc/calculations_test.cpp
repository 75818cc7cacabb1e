// The per-pixel calculations on a small synthetic sample: results against the
// truth the sample was made from, bit-identical maps for one and two threads,
// the refusals, cancelling, priority and the promise not to allocate per pixel.
#include <gtest/gtest.h>


#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#include "tests/support/allocation_counter.h"
#include "lumikarten/calc/growth_calculation.h"
#include "lumikarten/calc/pixel_loop.h"
#include "lumikarten/calc/plateau_calculation.h"
#include "lumikarten/calc/shine_down_calculation.h"
#include "lumikarten/fit/lm_fitter.h"
#include "lumikarten/fit/lm_lane_fitter.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace {

struct Sample {
    sim::SyntheticSample truth;
    Configuration configuration;
};

Sample makeSample(std::int32_t size, std::uint64_t seed = 7) {
    sim::SampleSettings settings;
    settings.width = settings.height = size;
    settings.seed = seed;
    Sample sample;
    sample.truth = sim::generateSample(settings);
    sample.configuration = sim::takeConfiguration(sample.truth);
    return sample;
}

const Sample& sharedSample() {
    static const Sample sample = makeSample(32);
    return sample;
}

bool sameBits(const ImageMatrix& a, const ImageMatrix& b) {
    return a.width == b.width && a.height == b.height && a.name == b.name &&
           std::memcmp(a.rows.data(), b.rows.data(), a.pixelCount() * sizeof(float)) == 0 &&
           std::memcmp(&a.minimum, &b.minimum, sizeof(float)) == 0 &&
           std::memcmp(&a.maximum, &b.maximum, sizeof(float)) == 0 &&
           std::memcmp(&a.displayMinimum, &b.displayMinimum, sizeof(float)) == 0 &&
           std::memcmp(&a.displayMaximum, &b.displayMaximum, sizeof(float)) == 0;
}

std::vector<const ResultMap*> shineDownMaps(const ShineDownResults& r) {
    std::vector<const ResultMap*> maps{r.correlation.get(), r.chiSquareMap.get(), r.cycles.get()};
    for (const auto& map : r.parameterMaps) maps.push_back(map.get());
    return maps;
}

ShineDownJob shineDownJob(Configuration& configuration, std::int32_t group, std::int32_t threads) {
    ShineDownJob job;
    job.configuration = &configuration;
    job.progress = std::make_shared<ProgressState>(kShineDownTitle, "", false);
    job.doseGroupIndex = group;
    job.threadCount = threads;
    return job;
}

GrowthJob massJob(const Configuration& configuration, GrowthEvaluation& evaluation,
                  std::int32_t threads) {
    GrowthJob job = growthJobFor(configuration, evaluation);
    job.protocol = 1;
    job.model = CurveModel::SaturatingExponential;
    job.normalise = 1;
    job.lateLightFrame = 19;
    job.timeSlot = 0;
    job.threads = PixelLoopSettings{threads, true};
    job.progress = std::make_shared<ProgressState>(kGrowthTitle, "", false);
    return job;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? NAN : values[values.size() / 2];
}

}  // namespace

TEST(ShineDownCalculation, FitsTheTrueDecayAndIsIdenticalOnOneAndTwoThreads) {
    Sample sample = makeSample(32);
    Configuration& configuration = sample.configuration;
    ShineDownJob job1 = shineDownJob(configuration, 3, 1);
    ASSERT_EQ(runShineDown(job1), ShineDownEnd::Finished);
    EXPECT_EQ(job1.progress->finished.load(), 1);
    EXPECT_EQ(job1.progress->progressText(), "1024 von 1024 Kurven angepaßt (100%)");
    EXPECT_EQ(job1.progress->progress.load(), 100.0f);
    EXPECT_EQ(job1.progress->remainingText(), "Verbleibende Berechnungszeit: 0 Sekunden");

    const ShineDownResults& results = configuration.shineDown;
    ASSERT_EQ(results.parameterMapCount, 5);
    EXPECT_EQ(results.present, 1);
    EXPECT_EQ(results.correlation->name, "Korrelation zum Ausleuchtkurven-Modell");
    EXPECT_EQ(results.chiSquareMap->name, "chi² der Anpassungs-Routine");
    EXPECT_EQ(results.cycles->name, "Benötigte Zyklen der Anpassungs-Routine");
    EXPECT_EQ(results.parameterMaps[2]->name, "Parameter af (Doppelt-exponentielles Modell)");

    // Bright pixels (grains) recover the two decay rates of the sample.
    std::vector<double> fast, slow;
    for (std::int32_t r = 0; r < 32; ++r)
        for (std::int32_t c = 0; c < 32; ++c) {
            if (sample.truth.trueSensitivity.rows[r][c] < 0.5f || results.cycles->rows[r][c] < 0)
                continue;
            slow.push_back(results.parameterMaps[2]->rows[r][c]);  // parameter 2 <= parameter 4
            fast.push_back(results.parameterMaps[4]->rows[r][c]);
        }
    ASSERT_GT(fast.size(), 50u);
    EXPECT_NEAR(median(fast), 0.5, 0.05);
    // The slow component barely decays within 20 s and trades off against the
    // constant: its rate is only loosely determined.
    EXPECT_NEAR(median(slow), 0.05, 0.03);

    // Range rule: minimum and maximum span the values, display range 0 … 1.
    const ResultMap& chi = *results.chiSquareMap;
    const auto [low, high] =
        std::minmax_element(chi.rows.data(), chi.rows.data() + chi.pixelCount());
    EXPECT_EQ(chi.minimum, *low);
    EXPECT_EQ(chi.maximum, *high);
    EXPECT_EQ(chi.displayMinimum, 0.0f);
    EXPECT_EQ(chi.displayMaximum, 1.0f);

    std::vector<ImageMatrix> single;
    for (const ResultMap* map : shineDownMaps(results)) {
        single.emplace_back();
        single.back().create(map->width, map->height, "", 0, 1, false);
        single.back().copyFrom(*map);
    }
    ShineDownJob job2 = shineDownJob(configuration, 3, 2);
    ASSERT_EQ(runShineDown(job2), ShineDownEnd::Finished);
    const auto maps = shineDownMaps(configuration.shineDown);
    ASSERT_EQ(maps.size(), single.size());
    for (std::size_t i = 0; i < maps.size(); ++i) EXPECT_TRUE(sameBits(*maps[i], single[i])) << i;
}

// The stretched exponential starts every pixel from its own curve: nearly
// every pixel of the natural signal and of a regenerated group converges
// (from the fixed start (10, 9.9, 0.01, 0.02) about one in six did), each
// pixel's result is LmFitter's from stretchedExponentialStart of its points,
// and a row fitted eight pixels at a time starts the same way.
TEST(ShineDownCalculation, StretchedExponentialStartsFromEachPixelsCurve) {
    Sample sample = makeSample(32);
    Configuration& configuration = sample.configuration;
    for (const std::int32_t group : {0, 3}) {
        SCOPED_TRACE(group);
        ShineDownJob job = shineDownJob(configuration, group, 2);
        job.model = CurveModel::StretchedExponential;
        ASSERT_EQ(runShineDown(job), ShineDownEnd::Finished);
        const ShineDownResults& results = configuration.shineDown;
        const ResultMap& cycles = *results.cycles;
        std::size_t converged = 0;
        for (std::size_t p = 0; p < cycles.pixelCount(); ++p) converged += cycles.rows.data()[p] >= 0;
        EXPECT_GE(double(converged), 0.95 * double(cycles.pixelCount()));

        // The points of row 5 as the calculation takes them.
        const Timeline& timeline = configuration.group(group)->measurement;
        const std::int32_t n = timeline.count, row = 5;
        const auto fill = [&](std::int32_t c, float* x, float* y, float* sigma) {
            for (std::int32_t j = 0; j < n; ++j) {
                const TimelineImage& image = *timeline.at(j);
                x[j] = image.timeOffset + 0.5f * image.exposure;
                y[j] = image.image->rows[row][c] - image.readoutNoise;
                sigma[j] = shineDownSigma(y[j], true, true);
            }
        };
        LmFitter fitter(n);
        for (std::int32_t c = 0; c < 32; ++c) {
            fill(c, fitter.x.data(), fitter.y.data(), fitter.sigma.data());
            const auto start = stretchedExponentialStart(fitter.x.data(), fitter.y.data(), n);
            fitter.fit(CurveModel::StretchedExponential, start);
            EXPECT_EQ(cycles.rows[row][c], float(fitter.result.outcome)) << c;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(results.parameterMaps[k]->rows[row][c], fitter.result.parameters[std::size_t(k)])
                    << c << " a" << k;
        }
        if (!LmLaneFitter::available()) continue;
        LmLaneFitter lanes(n);
        int compared = 0;
        const bool completed = fitRowInLanes(
            lanes, CurveModel::StretchedExponential, 32, fill,
            [&](std::int32_t c, const LaneFit& fit) {
                ++compared;
                EXPECT_EQ(cycles.rows[row][c], float(fit.outcome)) << c;
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(results.parameterMaps[k]->rows[row][c], fit.parameters[std::size_t(k)])
                        << c << " a" << k;
            },
            [] { return false; });
        EXPECT_TRUE(completed);
        EXPECT_EQ(compared, 32);
    }
}

TEST(ShineDownCalculation, CancelRemovesTheResultsAndSetsNoFlag) {
    Sample sample = makeSample(32);
    Configuration& configuration = sample.configuration;

    // Cancelled before the first pixel.
    ShineDownJob job = shineDownJob(configuration, 1, 2);
    job.progress->cancelRequested = 1;
    EXPECT_EQ(runShineDown(job), ShineDownEnd::Cancelled);
    EXPECT_EQ(configuration.shineDown.present, 0);
    EXPECT_EQ(configuration.shineDown.parameterMapCount, 0);
    EXPECT_FALSE(configuration.shineDown.correlation);
    EXPECT_TRUE(configuration.shineDown.parameterMaps.empty());
    EXPECT_EQ(job.progress->finished.load(), 0);
    EXPECT_EQ(job.progress->curvesDone.load(), 0);

    // Cancelled while the worker runs: the flag is set when the second row is
    // done, so the rows after it see it whatever the scheduling.
    ShineDownJob running = shineDownJob(configuration, 1, 2);
    ProgressState* state = running.progress.get();
    std::atomic<std::int32_t> rowsSeen{0};
    running.afterRow = [state, &rowsSeen](std::int32_t rowsDone) {
        rowsSeen.fetch_add(1);
        if (rowsDone == 2) state->cancelRequested = 1;
    };
    std::thread worker([running] { EXPECT_EQ(runShineDown(running), ShineDownEnd::Cancelled); });
    worker.join();
    EXPECT_LT(rowsSeen.load(), 32);
    EXPECT_EQ(configuration.shineDown.present, 0);
    EXPECT_FALSE(configuration.shineDown.cycles);
    EXPECT_EQ(running.progress->finished.load(), 0);
}

TEST(GrowthCalculation, MassRecoversTheTrueDosesIdenticallyOnOneAndTwoThreads) {
    const Sample& sample = sharedSample();
    GrowthEvaluation one, two;
    GrowthJob job1 = massJob(sample.configuration, one, 1);
    ASSERT_EQ(runGrowth(job1), GrowthEnd::Finished);
    EXPECT_EQ(job1.progress->finished.load(), 1);
    EXPECT_EQ(job1.progress->progressText(), "1024 von 1024 Kurven angepaßt (100%)");
    ASSERT_EQ(runGrowth(massJob(sample.configuration, two, 2)), GrowthEnd::Finished);

    const auto mapsOne = one.maps();
    const auto mapsTwo = two.maps();
    ASSERT_EQ(mapsOne.size(), 5u * 4u + 12u + 6u);
    ASSERT_EQ(mapsOne.size(), mapsTwo.size());
    for (std::size_t i = 0; i < mapsOne.size(); ++i)
        EXPECT_TRUE(sameBits(*mapsOne[i], *mapsTwo[i])) << mapsOne[i]->name;

    EXPECT_EQ(one.timeSlot, 0);
    EXPECT_EQ(one.protocol, 1);
    EXPECT_EQ(one.model, 1);
    EXPECT_EQ(one.pointCount, 5);
    EXPECT_EQ(one.growthX[2]->rows[5][7], 300.0f);
    // Growth ranges include 0 and 1 and every value; "WTK NL Fehler" keeps 0 … 1.
    EXPECT_EQ(one.growthX[4]->minimum, 0.0f);
    EXPECT_EQ(one.growthX[4]->maximum, 500.0f);
    EXPECT_EQ(one.growthX[4]->displayMaximum, 500.0f);
    EXPECT_EQ(one.naturalError->maximum, 1.0f);
    EXPECT_GT(one.naturalError->rows[5][7], 1.0f);

    // Doses of the bright pixels against the truth.
    std::vector<double> relative;
    for (std::int32_t r = 0; r < 32; ++r)
        for (std::int32_t c = 0; c < 32; ++c) {
            if (sample.truth.trueSensitivity.rows[r][c] < 0.5f) continue;
            const double truth = sample.truth.trueDose.rows[r][c];
            relative.push_back(std::fabs(one.equivalentDose->rows[r][c] - truth) / truth);
        }
    ASSERT_GT(relative.size(), 50u);
    EXPECT_LT(median(relative), 0.08);
}

TEST(GrowthCalculation, NormalisationRemovesTheSensitivityChange) {
    const Sample& sample = sharedSample();
    auto medianBias = [&](bool normalise) {
        GrowthEvaluation evaluation;
        GrowthJob job = massJob(sample.configuration, evaluation, 2);
        job.normalise = normalise;
        job.lateLightFrame = -1;
        runGrowth(job);
        std::vector<double> bias;
        for (std::int32_t r = 0; r < 32; ++r)
            for (std::int32_t c = 0; c < 32; ++c)
                if (sample.truth.trueSensitivity.rows[r][c] >= 0.5f)
                    bias.push_back(evaluation.equivalentDose->rows[r][c] /
                                       sample.truth.trueDose.rows[r][c] -
                                   1.0);
        return median(bias);
    };
    // The sample's sensitivity grows by 6 % a cycle: uncorrected doses come out
    // too low, normalised ones are right (without late-light correction, which
    // the natural signal does not get and which would add a bias of its own).
    EXPECT_LT(medianBias(false), -0.03);
    EXPECT_LT(std::fabs(medianBias(true)), 0.02);
}

TEST(GrowthCalculation, SarAndZeroPointCorrection) {
    const Sample& sample = sharedSample();
    // SAR: one curve of image integrals, 1 × 1 maps; with the zero-point
    // correction and the linear model D = N / a1 in both variants.
    GrowthEvaluation sar;
    GrowthJob sarJob = massJob(sample.configuration, sar, 1);
    sarJob.protocol = 0;
    sarJob.model = CurveModel::Linear;
    sarJob.zeroPointCorrection = 1;
    ASSERT_EQ(runGrowth(sarJob), GrowthEnd::Finished);
    EXPECT_EQ(sar.equivalentDose->width, 1);
    EXPECT_EQ(sar.protocol, 0);
    EXPECT_EQ(sar.zeroPointCorrection, 1);
    const float a0 = sar.parameterMaps[0]->rows[0][0];
    const float a1 = sar.parameterMaps[1]->rows[0][0];
    const float natural = sar.natural->rows[0][0];  // already + a0
    EXPECT_FLOAT_EQ(sar.equivalentDose->rows[0][0], (natural - a0) / a1);
    EXPECT_EQ(sar.growthNormalisation[0]->rows[0][0], 0.0f);

    GrowthEvaluation mass;
    GrowthJob massLinear = massJob(sample.configuration, mass, 2);
    massLinear.model = CurveModel::Linear;
    massLinear.zeroPointCorrection = 1;
    ASSERT_EQ(runGrowth(massLinear), GrowthEnd::Finished);
    EXPECT_EQ(mass.parameterMaps[0]->rows[4][4], 0.0f);
    EXPECT_FLOAT_EQ(mass.equivalentDose->rows[4][4],
                    mass.natural->rows[4][4] / mass.parameterMaps[1]->rows[4][4]);
}

TEST(GrowthCalculation, ReportsItsRowsAndStopsWhenCancelled) {
    Sample sample = makeSample(16);
    GrowthEvaluation evaluation;
    GrowthJob job = massJob(sample.configuration, evaluation, 2);
    ASSERT_EQ(runGrowth(job), GrowthEnd::Finished);
    EXPECT_EQ(job.progress->progress.load(), 100.0f);
    EXPECT_EQ(job.progress->remainingText().rfind("Verbleibende Berechnungszeit: ", 0), 0u);
    EXPECT_EQ(evaluation.normalised, 1);
    EXPECT_EQ(evaluation.lateLightFrame, 19);
    EXPECT_TRUE(anyGrowthFitSucceeded(evaluation));

    // Cancelled when the second row is done: the rows after it see the flag
    // whatever the scheduling; the maps go and no flag is set.
    GrowthJob running = massJob(sample.configuration, evaluation, 2);
    ProgressState* state = running.progress.get();
    std::atomic<std::int32_t> rowsSeen{0};
    running.afterRow = [state, &rowsSeen](std::int32_t rowsDone) {
        rowsSeen.fetch_add(1);
        if (rowsDone == 2) state->cancelRequested = 1;
    };
    std::thread worker([running] { EXPECT_EQ(runGrowth(running), GrowthEnd::Cancelled); });
    worker.join();
    EXPECT_LT(rowsSeen.load(), 16);
    EXPECT_FALSE(evaluation.equivalentDose);
    EXPECT_FALSE(evaluation.cycles);
    EXPECT_FALSE(anyGrowthFitSucceeded(evaluation));
    EXPECT_EQ(running.progress->finished.load(), 0);
}

TEST(GrowthCalculation, OnlyTheNaturalGroupGivesFailedFitsAndNoDose) {
    Sample sample = makeSample(8);
    while (sample.configuration.doseGroupCount > 1)
        sample.configuration.removeDoseGroup(sample.configuration.doseGroupCount - 1);
    GrowthEvaluation evaluation;
    GrowthJob job = massJob(sample.configuration, evaluation, 1);
    ASSERT_EQ(runGrowth(job), GrowthEnd::Finished);
    EXPECT_EQ(evaluation.pointCount, 0);
    EXPECT_LT(evaluation.cycles->rows[3][3], 0.0f);
    EXPECT_FALSE(std::isfinite(evaluation.equivalentDose->rows[3][3]));
    EXPECT_FALSE(anyGrowthFitSucceeded(evaluation));  // the window adds no such evaluation
}

TEST(Calculations, RefuseWhatTheyCannotReadSafely) {
    // Each case breaks one sample in one way; nothing may be calculated.
    struct Case {
        const char* what;
        void (*breakIt)(Configuration&);
        bool shineDown;
        CalculationError error;
        const char* messagePart;
    };
    auto shrink = [](ImageMatrix& image) {
        ImageMatrix smaller;
        smaller.create(image.width - 1, image.height, image.name, 0, 1, true);
        image = std::move(smaller);
    };
    static auto shrinkStatic = shrink;
    const Case cases[] = {
        {"smaller image in the timeline",
         [](Configuration& c) { shrinkStatic(*c.group(2)->measurement.at(4)->image); }, true,
         CalculationError::ImageTooSmall,
         "Bild 5 der Messdaten der Dosisgruppe „AL (200 s)“ (Nr. 2) ist mit 7 × 8"},
        {"smaller regenerative image",
         [](Configuration& c) { shrinkStatic(*c.group(2)->measurement.at(0)->image); }, false,
         CalculationError::ImageTooSmall, "kleiner als das natürliche Bild (8 × 8)"},
        {"no image at the slot", [](Configuration& c) { c.group(3)->measurement.count = 0; }, false,
         CalculationError::ImageMissing,
         "Die Messdaten der Dosisgruppe „AL (300 s)“ (Nr. 3) haben kein Bild an Position 1."},
        {"late-light frame beyond a timeline",
         [](Configuration& c) { c.group(4)->measurement.count = 19; }, false,
         CalculationError::LateLightFrameBeyondTimeline,
         "LateLight-Bild 20 liegt hinter dem Ende der Messdaten"},
        {"normalisation image missing",
         [](Configuration& c) { c.group(1)->normalisation.count = 0; }, false,
         CalculationError::NormalisationImageMissing,
         "Die Normierungsdaten der Dosisgruppe „AL (100 s)“"},
        {"empty shine-down timeline", [](Configuration& c) { c.group(2)->measurement.count = 0; },
         true, CalculationError::EmptyTimeline, "enthalten kein Bild"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Sample sample = makeSample(8);
        test.breakIt(sample.configuration);
        if (test.shineDown) {
            ShineDownJob job = shineDownJob(sample.configuration, 2, 1);
            const CalculationCheck check = checkShineDownJob(job);
            EXPECT_EQ(check.error, test.error);
            EXPECT_NE(check.message.find(test.messagePart), std::string::npos) << check.message;
            EXPECT_EQ(runShineDown(job), ShineDownEnd::Refused);
            EXPECT_EQ(sample.configuration.shineDown.present, 0);
            EXPECT_EQ(job.progress->finished.load(), 0);
        } else {
            GrowthEvaluation evaluation;
            GrowthJob job = massJob(sample.configuration, evaluation, 1);
            const CalculationCheck check = checkGrowthJob(job);
            EXPECT_EQ(check.error, test.error);
            EXPECT_NE(check.message.find(test.messagePart), std::string::npos) << check.message;
            EXPECT_EQ(runGrowth(job), GrowthEnd::Refused);
            EXPECT_FALSE(evaluation.equivalentDose);
            EXPECT_EQ(job.progress->finished.load(), 0);
        }
    }
}

TEST(PlateauCalculation, FitsAWeightedLineThroughTheSelectedEvaluations) {
    const Sample& sample = sharedSample();
    GrowthEvaluation evaluations[3];
    for (int i = 0; i < 3; ++i) {
        GrowthJob job = massJob(sample.configuration, evaluations[i], 2);
        job.timeSlot = i;
        ASSERT_EQ(runGrowth(job), GrowthEnd::Finished);
    }
    const GrowthEvaluation* one[] = {&evaluations[0]};
    CalculationCheck check;
    EXPECT_EQ(calculatePlateau(one, 1, &check), nullptr);
    EXPECT_EQ(check.message, "Zu wenige Auswertungen!");

    // Selected in list order 2, 0, 1: x = 0, 1, 2 follows the selection.
    const GrowthEvaluation* selected[] = {&evaluations[2], &evaluations[0], &evaluations[1]};
    auto plateau = calculatePlateau(selected, 2);
    ASSERT_TRUE(plateau);
    EXPECT_EQ(plateau->evaluationCount, 3);
    EXPECT_EQ(plateau->doseCopies[1]->name, "Äquivalenz-Dosen");
    EXPECT_EQ(plateau->parameterMaps[0]->name, "");
    EXPECT_EQ(plateau->parameterMaps[0]->maximum, 1.0f);  // plateau maps keep 0 … 1

    // Against the weighted least-squares line computed here in double.
    int checked = 0;
    for (std::int32_t r = 0; r < 32; ++r)
        for (std::int32_t c = 0; c < 32; c += 5) {
            double s = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (int i = 0; i < 3; ++i) {
                const double y = selected[i]->equivalentDose->rows[r][c];
                const double w = 1.0 / std::pow(selected[i]->absoluteError->rows[r][c], 2);
                s += w, sx += w * i, sy += w * y, sxx += w * i * i, sxy += w * i * y;
            }
            const double slope = (s * sxy - sx * sy) / (s * sxx - sx * sx);
            const double intercept = (sxx * sy - sx * sxy) / (s * sxx - sx * sx);
            if (!std::isfinite(slope) || sample.truth.trueSensitivity.rows[r][c] < 0.5f) continue;
            EXPECT_NEAR(plateau->parameterMaps[1]->rows[r][c], slope,
                        1e-2 + 1e-3 * std::fabs(slope));
            EXPECT_NEAR(plateau->parameterMaps[0]->rows[r][c], intercept,
                        1e-3 * std::fabs(intercept));
            ++checked;
        }
    EXPECT_GT(checked, 10);
}

TEST(PlateauCalculation, RefusesMapsOfDifferentSizesAndAResultWithoutAnyFit) {
    const auto evaluation = [](std::int32_t width, std::int32_t height, float dose) {
        auto e = std::make_unique<GrowthEvaluation>();
        e->createMaps(1, width, height, std::vector<std::string>{"a", "b"});
        for (std::int32_t r = 0; r < height; ++r)
            for (std::int32_t c = 0; c < width; ++c) {
                e->equivalentDose->rows[r][c] = dose + float(r + c);
                e->absoluteError->rows[r][c] = 1.0f;
            }
        return e;
    };
    const auto a = evaluation(4, 3, 100.0f);
    const auto b = evaluation(4, 3, 110.0f);
    const auto wide = evaluation(5, 3, 110.0f);
    CalculationCheck check;
    const GrowthEvaluation* sizes[] = {a.get(), wide.get()};
    EXPECT_EQ(calculatePlateau(sizes, 1, &check), nullptr);
    EXPECT_EQ(check.error, CalculationError::DifferentMapSizes);
    EXPECT_EQ(check.message,
              "Die gewählten Auswertungen haben verschieden große Karten (4 × 3 und 5 × 3 "
              "Bildpunkte). Ein Plateau lässt sich nur aus Auswertungen gleich großer Bilder "
              "berechnen.");
    const GrowthEvaluation* fine[] = {a.get(), b.get()};
    EXPECT_TRUE(calculatePlateau(fine, 1, &check));

    // Every line fit fails (no finite dose): no plateau.
    for (auto* e : {a.get(), b.get()})
        for (std::int32_t r = 0; r < 3; ++r)
            for (std::int32_t c = 0; c < 4; ++c)
                e->equivalentDose->rows[r][c] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(calculatePlateau(fine, 1, &check), nullptr);
    EXPECT_EQ(check.error, CalculationError::NoFitSucceeded);
    EXPECT_EQ(check.message.rfind("Keine Anpassung ist gelungen: ", 0), 0u);
}

// Rows of eight pixels and more are fitted eight at a time (LmLaneFitter)
// where the processor allows; one at a time (LmFitter, the code for any
// x86-64 processor) the maps must come out the same bit for bit. 21 pixels
// per row leave five lanes without a next pixel at every row's end.
TEST(Calculations, EightPixelsAtATimeGiveTheSameMapsAsOneAtATime) {
    if (!LmLaneFitter::available()) GTEST_SKIP() << "the processor runs no eight-lane fits";
    const auto copies = [](const std::vector<const ResultMap*>& maps) {
        std::vector<ImageMatrix> copied(maps.size());
        for (std::size_t i = 0; i < maps.size(); ++i) {
            copied[i].create(maps[i]->width, maps[i]->height, "", 0, 1, false);
            copied[i].copyFrom(*maps[i]);
        }
        return copied;
    };
    // Every calculation once: shine-down with each decay model, growth with
    // each growth model (zero-point correction, normalisation and late light
    // in turn) and the plateau over three of them.
    const auto calculateAll = [&] {
        std::vector<ImageMatrix> all;
        const auto keep = [&](std::vector<ImageMatrix> maps) {
            for (ImageMatrix& map : maps) all.push_back(std::move(map));
        };
        Sample sample = makeSample(21, 3);
        Configuration& configuration = sample.configuration;
        for (const CurveModel model : {CurveModel::DoubleExponential, CurveModel::SingleExponential,
                                       CurveModel::StretchedExponential}) {
            ShineDownJob job = shineDownJob(configuration, 2, 2);
            job.model = model;
            EXPECT_EQ(runShineDown(job), ShineDownEnd::Finished);
            keep(copies(shineDownMaps(configuration.shineDown)));
        }
        GrowthEvaluation evaluations[3];
        const CurveModel growthModels[] = {CurveModel::SaturatingExponential, CurveModel::Linear,
                                           CurveModel::Quadratic};
        for (int i = 0; i < 3; ++i) {
            GrowthJob job = massJob(configuration, evaluations[i], 2);
            job.model = growthModels[i];
            job.zeroPointCorrection = i == 1;
            job.normalise = i != 2;
            job.lateLightFrame = i == 0 ? 19 : -1;
            job.timeSlot = i;
            EXPECT_EQ(runGrowth(job), GrowthEnd::Finished);
            std::vector<const ResultMap*> maps;
            for (const ResultMap* map : evaluations[i].maps()) maps.push_back(map);
            keep(copies(maps));
        }
        const GrowthEvaluation* selected[] = {&evaluations[0], &evaluations[1], &evaluations[2]};
        const auto plateau = calculatePlateau(selected, 2);
        EXPECT_TRUE(plateau);
        if (plateau) {
            keep(copies({plateau->rSquaredMap.get(), plateau->parameterMaps[0].get(),
                         plateau->parameterMaps[1].get(), plateau->parameterErrorMaps[0].get(),
                         plateau->parameterErrorMaps[1].get()}));
        }
        return all;
    };
    const std::vector<ImageMatrix> inLanes = calculateAll();
    LmFitter::useWideVectors(false);
    ASSERT_FALSE(LmLaneFitter::available());
    const std::vector<ImageMatrix> oneByOne = calculateAll();
    LmFitter::useWideVectors(true);
    ASSERT_GT(inLanes.size(), 100u);
    ASSERT_EQ(inLanes.size(), oneByOne.size());
    int failedFits = 0;
    for (std::size_t i = 0; i < inLanes.size(); ++i) {
        EXPECT_TRUE(sameBits(inLanes[i], oneByOne[i])) << i << " " << inLanes[i].name;
        if (inLanes[i].name == "Benötigte Zyklen der Anpassungs-Routine")
            for (std::size_t p = 0; p < inLanes[i].pixelCount(); ++p) failedFits += inLanes[i].rows.data()[p] < 0;
    }
    EXPECT_GT(failedFits, 0);  // failed fits were among them
}

TEST(PixelLoop, GrowthThreadsRunAtLoweredPriority) {
    const int callerNice = currentThreadNice();
    std::atomic<int> seen{-100};
    auto body = [&](std::int32_t, std::int32_t) noexcept {
        seen = currentThreadNice();
        return true;
    };
    auto done = [](std::int32_t) noexcept {};
    runPixelRows(2, PixelLoopSettings{2, true}, body, done);
    EXPECT_EQ(seen.load(), std::min(19, callerNice + kLoweredNiceIncrement));
    EXPECT_EQ(currentThreadNice(), callerNice);  // the caller keeps its priority
    runPixelRows(2, PixelLoopSettings{1, false}, body, done);
    EXPECT_EQ(seen.load(), callerNice);
}

TEST(Calculations, AllocateNothingPerPixel) {
    // The same calculation on 8 × 8 and 24 × 24 pixels must allocate equally often.
    auto count = [](std::int32_t size, bool shineDown) {
        Sample sample = makeSample(size);
        GrowthEvaluation evaluation;
        ShineDownJob sd = shineDownJob(sample.configuration, 1, 2);
        GrowthJob growth = massJob(sample.configuration, evaluation, 2);
        const std::size_t before = allocationCount();
        if (shineDown)
            runShineDown(sd);
        else
            runGrowth(growth);
        return allocationCount() - before;
    };
    EXPECT_EQ(count(8, true), count(24, true));
    EXPECT_EQ(count(8, false), count(24, false));
}
