// lumikarten-batch growth: growth curves and equivalent doses of every pixel,
// as the growth-curve dialog runs them.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lumikarten/calc/growth_calculation.h"
#include "tools/lumikarten_batch/batch_support.h"
#include "tools/lumikarten_batch/commands.h"
#include "tools/tool_support/progress_bar.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kGrowthUsage =
    "Aufruf: lumikarten-batch growth KONFIG.lkd --slot S --protocol mass|sar\n"
    "                                --model linear|saturating|quadratic --out ORDNER [Optionen]\n"
    "\n"
    "Berechnet Wachstumskurven und Äquivalenzdosen aus den Bildern an Position S\n"
    "(ab 0) jeder Zeitschiene.\n"
    "\n"
    "  --slot S                       Zeitschienen-Position (ab 0)\n"
    "  --protocol P                   mass (je Bildpunkt) | sar (Bildintegrale)\n"
    "  --model M                      linear | saturating | quadratic\n"
    "  --zero-point                   Nullpunktkorrektur\n"
    "  --normalise                    Normierung mit den Normierungsdaten (MASS)\n"
    "  --late-light F                 LateLight-Korrektur mit dem Bild an Position F (ab 0, MASS)\n"
    "  --no-growth-counting-error     ohne Zählfehler der Wachstumskurve\n"
    "  --no-growth-readout-noise      ohne Ausleserauschen der Wachstumskurve\n"
    "  --no-natural-counting-error    ohne Zählfehler des natürlichen Signals\n"
    "  --no-natural-readout-noise     ohne Ausleserauschen des natürlichen Signals\n"
    "  --out ORDNER                   neuer Ausgabeordner; --force ersetzt einen vorhandenen\n"
    "  --format F                     spe | tiff | both: Karten als SPE-Dateien (Vorgabe),\n"
    "                                 als TIFF-Dateien (32-Bit-Gleitkomma) oder beides\n"
    "  --png                          zu jeder Karte ein PNG-Bild; seine Farbskala reicht vom\n"
    "                                 0,5- bis zum 99,5-Perzentil der endlichen Werte,\n"
    "                                 höchstens drei Quartilsabstände über die Quartile hinaus\n"
    "  --png-range MIN MAX            Farbskala der PNG-Bilder von MIN bis MAX\n"
    "  --tolerance T                  relative χ²-Änderung, die eine Anpassung beendet (Vorgabe\n"
    "                                 0.001); darunter wird jede Anpassung in doppelter Genauigkeit\n"
    "                                 bis zum Optimum weitergerechnet\n"
    "  --errors E                     diagonal (Vorgabe) | covariance: Fehler der Äquivalenzdosis\n"
    "                                 aus den Parameterfehlern allein oder mit ihrer vollen\n"
    "                                 Kovarianzmatrix, mit Normierung auch mit dem Zählfehler\n"
    "                                 der Normierungssignale\n"
    "  --threads N                    Threads (Vorgabe: alle Prozessorkerne)\n";

}  // namespace

int runGrowth(int argc, const char* const* argv) {
    std::string protocol, model, out, errors;
    MapOutputGiven output;
    std::int64_t slot = 0, lateLight = -1, threads = 0;
    double tolerance = FitPrecision::kDefaultTolerance;
    CommandOptions options;
    for (const char* flag :
         {"help", "force", "zero-point", "normalise", "no-growth-counting-error",
          "no-growth-readout-noise", "no-natural-counting-error", "no-natural-readout-noise"})
        options.flag(flag);
    options.integer("slot", 0, Timeline::kCapacity - 1, slot);
    options.integer("late-light", 0, Timeline::kCapacity - 1, lateLight);
    options.text("protocol", protocol);
    options.text("model", model);
    options.text("out", out);
    options.text("errors", errors);
    addToleranceOption(options, tolerance);
    addThreadOption(options, threads);
    addMapOutputOptions(options, output);
    if (const auto problem = options.parse(argc, argv)) return fail(*problem);
    if (options.has("help")) return printUsage(kGrowthUsage);
    if (options.positional().size() != 1 || !options.has("slot") || !options.has("protocol") ||
        !options.has("model") || !options.has("out"))
        return fail(
            std::string("growth erwartet KONFIG.lkd, --slot, --protocol, --model und --out.\n") +
            kGrowthUsage);
    MapFormats formats;
    if (const auto problem = readMapOutputOptions(options, output, formats)) return fail(*problem);
    FitPrecision precision;
    if (const auto problem = readToleranceOption(options, tolerance, precision)) return fail(*problem);
    DoseErrorModel doseErrors = DoseErrorModel::Diagonal;
    if (const auto problem = readErrorsOption(options, errors, doseErrors)) return fail(*problem);
    const std::string configPath = options.positional()[0];
    Configuration configuration;
    GrowthEvaluation evaluation;
    GrowthJob job = growthJobFor(configuration, evaluation);
    if (protocol == "sar")
        job.protocol = 0;
    else if (protocol == "mass")
        job.protocol = 1;
    else
        return fail("--protocol erwartet mass oder sar, nicht \"" + protocol + "\".");
    if (!parseGrowthModel(model, job.model))
        return fail("--model erwartet linear, saturating oder quadratic, nicht \"" + model + "\".");
    std::string error;
    if (!loadConfig(configPath, configuration, &error)) return fail(error);
    job.doseGroupCount = configuration.doseGroupCount;
    job.timeSlot = static_cast<std::int32_t>(slot);
    job.lateLightFrame = static_cast<std::int32_t>(lateLight);
    job.zeroPointCorrection = options.has("zero-point") ? 1 : 0;
    job.normalise = options.has("normalise") ? 1 : 0;
    job.growthErrorFlags =
        std::uint8_t((options.has("no-growth-counting-error") ? 0 : kCountingErrorBit) |
                     (options.has("no-growth-readout-noise") ? 0 : kReadoutNoiseBit));
    job.naturalErrorFlags =
        std::uint8_t((options.has("no-natural-counting-error") ? 0 : kCountingErrorBit) |
                     (options.has("no-natural-readout-noise") ? 0 : kReadoutNoiseBit));
    job.threads = PixelLoopSettings{static_cast<std::int32_t>(threads), true};
    job.precision = precision;
    job.doseErrors = doseErrors;
    job.waitWindow = std::make_shared<ProgressState>(kGrowthTitle, "", false);
    job.finished = std::make_shared<std::atomic<std::int32_t>>(0);
    if (const CalculationCheck check = checkGrowthJob(job); !check.ok()) return fail(check.message);

    OutputFolder folder;
    if (!folder.open(out, options.has("force"), &error)) return fail(error);
    reportRefinement(precision);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    {
        ProgressBar bar(job.waitWindow, "Wachstumskurven");
        runGrowth(job);
    }
    const double seconds = secondsSince(start);
    const double cpu = cpuSeconds() - cpuStart;

    std::vector<MapFile> maps = growthMapFiles(evaluation);
    Json manifest;
    manifest["command"] = "growth";
    manifest["configuration"] = fs::absolute(configPath).string();
    manifest["settings"] = {{"timeSlot", evaluation.timeSlot},
                            {"protocol", protocol},
                            {"protocolId", evaluation.protocol},
                            {"model", model},
                            {"modelId", evaluation.model},
                            {"zeroPointCorrection", job.zeroPointCorrection != 0},
                            {"normalise", job.normalise != 0},
                            {"lateLightFrame", job.lateLightFrame},
                            {"growthErrorFlags", std::int32_t(job.growthErrorFlags)},
                            {"naturalErrorFlags", std::int32_t(job.naturalErrorFlags)},
                            {"threads", resolveThreadCount(job.threads.threadCount,
                                                           evaluation.equivalentDose->height)}};
    addPrecisionSettings(manifest["settings"], precision);
    const bool covariance = doseErrors == DoseErrorModel::Covariance;
    manifest["settings"]["doseErrors"] = covariance ? "covariance" : "diagonal";
    manifest["settings"]["normalisationNoise"] = covariance && job.normalise != 0 && job.protocol == 1;
    manifest["pointCount"] = evaluation.pointCount;
    return finishCalculation(manifest, maps, formats, folder, out, seconds, cpu,
                             double(evaluation.equivalentDose->pixelCount()));
}
