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
    "                                 0.001); darunter wird jede Anpassung in doppelter "
    "Genauigkeit\n"
    "                                 bis zum Optimum weitergerechnet\n"
    "  --errors E                     diagonal (Vorgabe) | covariance: Fehler der Äquivalenzdosis\n"
    "                                 aus den Parameterfehlern allein oder mit ihrer vollen\n"
    "                                 Kovarianzmatrix, mit Normierung auch mit dem Zählfehler\n"
    "                                 der Normierungssignale\n"
    "  --threads N                    Threads (Vorgabe: alle Prozessorkerne)\n";

}  // namespace

int runGrowth(int argc, const char* const* argv) {
    std::string out;
    GrowthOptions growth;
    MapOutputGiven output;
    CommandOptions options;
    addGrowthOptions(options, growth);
    options.text("out", out);
    addMapOutputOptions(options, output);
    if (const auto problem = options.parse(argc, argv)) return fail(*problem);
    if (const auto exit = helpOrMissingGrowthOptions(options, "growth", kGrowthUsage)) return *exit;
    MapFormats formats;
    if (const auto problem = readMapOutputOptions(options, output, formats)) return fail(*problem);
    GrowthChoice choice;
    if (const auto problem = readGrowthOptions(options, growth, choice)) return fail(*problem);
    const std::string configPath = options.positional()[0];
    Configuration configuration;
    GrowthEvaluation evaluation;
    std::string error;
    if (!loadConfig(configPath, configuration, &error)) return fail(error);
    GrowthJob job = growthJobFor(configuration, evaluation);
    applyGrowthOptions(options, growth, choice, job);
    job.progress = std::make_shared<ProgressState>(kGrowthTitle, "", false);
    if (const CalculationCheck check = checkGrowthJob(job); !check.ok()) return fail(check.message);

    OutputFolder folder;
    if (!folder.open(out, options.has("force"), &error)) return fail(error);
    reportRefinement(choice.precision);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    {
        ProgressBar bar(job.progress, "Wachstumskurven");
        runGrowth(job);
    }
    const double seconds = secondsSince(start);
    const double cpu = cpuSeconds() - cpuStart;

    std::vector<MapFile> maps = growthMapFiles(evaluation);
    Json manifest;
    manifest["command"] = "growth";
    manifest["configuration"] = fs::absolute(configPath).string();
    manifest["settings"] = growthSettings(
        growth, choice, job,
        resolveThreadCount(job.threads.threadCount, evaluation.equivalentDose->height));
    manifest["pointCount"] = evaluation.pointCount;
    return finishCalculation(manifest, maps, formats, folder, out, seconds, cpu,
                             double(evaluation.equivalentDose->pixelCount()));
}
