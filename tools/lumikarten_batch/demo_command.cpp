// lumikarten-batch demo: a synthetic sample with known doses, its growth
// curves computed, and the recovered doses compared with the truth.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lumikarten/calc/growth_calculation.h"
#include "lumikarten/fit/curve_models.h"
#include "tools/lumikarten_batch/batch_support.h"
#include "tools/lumikarten_batch/commands.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/lumikarten_sim/sample_files.h"
#include "tools/lumikarten_sim/synthetic_sample.h"
#include "tools/tool_support/progress_bar.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDemoUsage =
    "Aufruf: lumikarten-batch demo [Optionen]\n"
    "\n"
    "Erzeugt die synthetische Probe, berechnet die Wachstumskurven (MASS) und\n"
    "vergleicht die Äquivalenzdosen mit der Wahrheit.\n"
    "\n"
    "  --size N              Bildgröße N × N (Vorgabe 256)\n"
    "  --frames N            Bilder je Zeitschiene (Vorgabe 20)\n"
    "  --seed S              Startwert (Vorgabe 1)\n"
    "  --model M             linear | saturating | quadratic (Vorgabe saturating)\n"
    "  --no-normalise        ohne Normierung\n"
    "  --late-light F        LateLight-Korrektur mit Bild F (ab 0; Vorgabe: keine)\n"
    "  --sensitivity-trend T Empfindlichkeitszunahme je Zyklus (Vorgabe 0.06)\n"
    "  --tolerance T         Toleranz der Anpassungen (Vorgabe 0.001; darunter in\n"
    "                        doppelter Genauigkeit bis zum Optimum weitergerechnet)\n"
    "  --errors E            diagonal (Vorgabe) | covariance: Fehlermodell der Dosis\n"
    "  --threads N           Threads (Vorgabe: alle Prozessorkerne)\n"
    "  --out ORDNER          Probe und Ergebnisse zusätzlich in diesen Ordner schreiben\n";

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Standard deviation of the equivalent dose at pixel (r, c) with the full
// covariance matrix of the fitted parameters, whichever error model the
// calculation used: the demo reports both to show what the covariances do to
// the error maps.
double doseSigmaWithCovariance(const GrowthEvaluation& e, CurveModel model, std::int32_t r,
                               std::int32_t c) {
    const int m = parameterCount(model);
    float a[kMaxCurveParameters] = {};
    for (int k = 0; k < m; ++k) a[k] = e.parameterMaps[k]->rows[r][c];
    std::vector<float> x(std::size_t(e.pointCount)), sigma(std::size_t(e.pointCount));
    for (std::int32_t j = 0; j < e.pointCount; ++j) {
        x[std::size_t(j)] = e.growthX[j]->rows[r][c];
        sigma[std::size_t(j)] = e.growthSigma[j]->rows[r][c];
    }
    return doseErrorWithCovariance(model, a, x.data(), sigma.data(), e.pointCount,
                                   e.natural->rows[r][c], e.naturalError->rows[r][c]);
}

}  // namespace

int runDemo(int argc, const char* const* argv) {
    sim::SampleSettings settings;
    std::int64_t size = 256, frames = settings.frames, seed = 1, lateLight = -1, threads = 0;
    std::string modelText = "saturating", out, errors;
    double tolerance = FitPrecision::kDefaultTolerance;
    CommandOptions options;
    for (const char* flag : {"help", "force", "no-normalise"}) options.flag(flag);
    options.integer("size", 1, 4096, size);
    options.integer("frames", 1, 110, frames);
    options.integer("seed", 0, INT64_MAX, seed);
    options.integer("late-light", 0, 109, lateLight);
    options.number("sensitivity-trend", settings.sensitivityTrend);
    options.text("model", modelText);
    options.text("out", out);
    options.text("errors", errors);
    addToleranceOption(options, tolerance);
    addThreadOption(options, threads);
    if (const auto problem = options.parse(argc, argv)) return fail(*problem);
    if (options.has("help")) return printUsage(kDemoUsage);
    if (!options.positional().empty())
        return fail("Unerwartetes Argument: " + options.positional()[0]);
    settings.width = settings.height = static_cast<std::int32_t>(size);
    settings.frames = static_cast<std::int32_t>(frames);
    settings.seed = static_cast<std::uint64_t>(seed);
    CurveModel model = CurveModel::SaturatingExponential;
    if (!parseGrowthModel(modelText, model))
        return fail("--model erwartet linear, saturating oder quadratic.");
    if (const std::string problem = sim::checkSettings(settings); !problem.empty())
        return fail(problem);
    FitPrecision precision;
    if (const auto problem = readToleranceOption(options, tolerance, precision)) return fail(*problem);
    DoseErrorModel doseErrors = DoseErrorModel::Diagonal;
    if (const auto problem = readErrorsOption(options, errors, doseErrors)) return fail(*problem);

    OutputFolder folder;
    const bool writing = options.has("out");
    std::string error;
    if (writing && !folder.open(out, options.has("force"), &error)) return fail(error);

    auto start = std::chrono::steady_clock::now();
    sim::SyntheticSample sample = sim::generateSample(settings);
    std::printf(
        "Synthetische Probe: %d × %d Bildpunkte, %d Körner, %zu Dosisgruppen "
        "mit je %d Bildern (%.1f s)\n",
        settings.width, settings.height, sample.grainCount, sample.groups.size(), settings.frames,
        secondsSince(start));
    Configuration configuration;
    if (writing) {
        if (!sim::writeSampleFiles(sample, folder.file(""), &error)) return fail(error);
        if (!loadConfig(folder.file(sim::kConfigurationFile).string(), configuration, &error))
            return fail(error);
    } else {
        configuration = sim::takeConfiguration(sample);
    }

    GrowthEvaluation evaluation;
    GrowthJob job = growthJobFor(configuration, evaluation);
    job.protocol = 1;
    job.model = model;
    job.timeSlot = 0;
    job.normalise = options.has("no-normalise") ? 0 : 1;
    job.lateLightFrame = static_cast<std::int32_t>(lateLight);
    job.threads = PixelLoopSettings{static_cast<std::int32_t>(threads), true};
    job.precision = precision;
    job.doseErrors = doseErrors;
    job.progress = std::make_shared<ProgressState>(kGrowthTitle, "", false);
    if (const CalculationCheck check = checkGrowthJob(job); !check.ok()) return fail(check.message);
    start = std::chrono::steady_clock::now();
    {
        ProgressBar bar(job.progress, "Wachstumskurven");
        runGrowth(job);
    }
    const double seconds = secondsSince(start);

    // Recovered doses against the truth.
    std::vector<double> relative, signedRelative, z, zGrains, zCovariance, relativeGrains,
        relativeMatrix;
    std::int64_t failed = 0, notFinite = 0;
    const std::int32_t w = settings.width, h = settings.height;
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c) {
            if (evaluation.cycles->rows[r][c] < 0) ++failed;
            const double dose = evaluation.equivalentDose->rows[r][c];
            const double sigma = evaluation.absoluteError->rows[r][c];
            const double truth = sample.trueDose.rows[r][c];
            if (!std::isfinite(dose) || !std::isfinite(sigma) || sigma <= 0) {
                ++notFinite;
                continue;
            }
            relative.push_back(std::fabs(dose - truth) / truth);
            signedRelative.push_back((dose - truth) / truth);
            z.push_back((dose - truth) / sigma);
            const bool grain = sample.trueSensitivity.rows[r][c] >= 0.3f;
            if (grain) zGrains.push_back((dose - truth) / sigma);
            (grain ? relativeGrains : relativeMatrix).push_back(std::fabs(dose - truth) / truth);
            const double sigmaCovariance = doseSigmaWithCovariance(evaluation, model, r, c);
            if (std::isfinite(sigmaCovariance) && sigmaCovariance > 0)
                zCovariance.push_back((dose - truth) / sigmaCovariance);
        }
    auto spread = [](const std::vector<double>& values) {  // 1.4826 · median absolute deviation
        const double centre = median(values);
        std::vector<double> deviation;
        for (double v : values) deviation.push_back(std::fabs(v - centre));
        return 1.4826 * median(deviation);
    };
    auto within = [](const std::vector<double>& values, double limit) {
        std::int64_t count = 0;
        for (double v : values) count += std::fabs(v) <= limit;
        return values.empty() ? NAN : double(count) / double(values.size());
    };
    std::printf(
        "Wachstumskurven (MASS, Modell %d, Normierung %s, LateLight %s, Toleranz %g, "
        "Dosisfehler %s): %.2f s, %.2f µs je Bildpunkt\n",
        static_cast<int>(model), job.normalise ? "ja" : "nein",
        lateLight >= 0 ? std::to_string(lateLight).c_str() : "nein", double(precision.tolerance),
        doseErrors == DoseErrorModel::Covariance ? "mit Kovarianzen" : "aus den Parameterfehlern",
        seconds,
        seconds * 1e6 / double(std::int64_t(w) * h));
    std::printf("  Anpassung fehlgeschlagen: %lld Bildpunkte, Dosis nicht endlich: %lld\n",
                static_cast<long long>(failed), static_cast<long long>(notFinite));
    std::printf("  Median des relativen Fehlers |D - D_wahr| / D_wahr: %.4f\n", median(relative));
    std::printf("    Körner (S >= 0,3): %.4f, Matrix: %.4f\n", median(relativeGrains),
                median(relativeMatrix));
    std::printf("  Median von (D - D_wahr) / D_wahr: %+.4f\n", median(signedRelative));
    std::printf("  Anteil mit |D - D_wahr| / D_wahr <= 10 %%: %.3f\n", within(signedRelative, 0.1));
    std::printf(
        "  (D - D_wahr) / Fehler: Median %+.3f, Streuung (1,4826 MAD) %.3f, "
        "Anteil |z| <= 1: %.3f (Normalverteilung: 0,683)\n",
        median(z), spread(z), within(z, 1.0));
    std::printf("  nur Körner (S >= 0,3): Streuung %.3f, Anteil |z| <= 1: %.3f\n", spread(zGrains),
                within(zGrains, 1.0));
    std::printf("  mit voller Kovarianz der Parameter: Streuung %.3f, Anteil |z| <= 1: %.3f\n",
                spread(zCovariance), within(zCovariance, 1.0));

    if (writing) {
        const fs::path results = folder.file("growth");
        fs::create_directory(results);
        std::vector<MapFile> maps = growthMapFiles(evaluation);
        Json manifest;
        manifest["command"] = "demo";
        manifest["configuration"] = sim::kConfigurationFile;
        manifest["settings"] = {{"timeSlot", 0},
                                {"protocol", "mass"},
                                {"modelId", static_cast<std::int32_t>(model)},
                                {"normalise", job.normalise != 0},
                                {"lateLightFrame", job.lateLightFrame},
                                {"doseErrors", doseErrors == DoseErrorModel::Covariance
                                                   ? "covariance"
                                                   : "diagonal"}};
        addPrecisionSettings(manifest["settings"], precision);
        manifest["medianRelativeError"] = numberJson(median(relative));
        manifest["zSpread"] = numberJson(spread(z));
        const FilePlace place = [&](const std::string& name) { return results / name; };
        if (!writeMapFiles(maps, MapFormats{}, place, &error)) return fail(error);
        manifest["maps"] = mapList(maps);
        if (!writeJsonFile(results / "manifest.json", manifest, &error) || !folder.commit(&error))
            return fail(error);
        std::printf("Probe und Ergebnisse in %s\n", out.c_str());
    }
    return 0;
}
