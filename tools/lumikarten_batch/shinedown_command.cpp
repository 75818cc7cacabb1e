// lumikarten-batch shinedown: the shine-down fit of every pixel of one dose
// group, as the shine-down dialog runs it.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lumikarten/calc/shine_down_calculation.h"
#include "tools/lumikarten_batch/batch_support.h"
#include "tools/lumikarten_batch/commands.h"
#include "tools/tool_support/progress_bar.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kShineDownUsage =
    "Aufruf: lumikarten-batch shinedown KONFIG.lkd --group G --model single|double|stretched\n"
    "                                   --out ORDNER [Optionen]\n"
    "\n"
    "Passt für jeden Bildpunkt der Messdaten der Dosisgruppe G (0 = natürliches\n"
    "Signal) das Abklingmodell an und schreibt die Karten in den Ausgabeordner.\n"
    "\n"
    "  --group G               Dosisgruppe (Index, ab 0)\n"
    "  --model M               single | double | stretched\n"
    "  --no-counting-error     ohne Zählfehler\n"
    "  --no-readout-noise      ohne Ausleserauschen\n"
    "  --out ORDNER            neuer Ausgabeordner; --force ersetzt einen vorhandenen\n"
    "  --format F              spe | tiff | both: Karten als SPE-Dateien (Vorgabe), als\n"
    "                          TIFF-Dateien (32-Bit-Gleitkomma) oder beides\n"
    "  --png                   zu jeder Karte ein PNG-Bild; seine Farbskala reicht vom\n"
    "                          0,5- bis zum 99,5-Perzentil der endlichen Werte,\n"
    "                          höchstens drei Quartilsabstände über die Quartile hinaus\n"
    "  --png-range MIN MAX     Farbskala der PNG-Bilder von MIN bis MAX\n"
    "  --tolerance T           relative χ²-Änderung, die eine Anpassung beendet (Vorgabe\n"
    "                          0.001); darunter wird jede Anpassung in doppelter Genauigkeit\n"
    "                          bis zum Optimum weitergerechnet\n"
    "  --threads N             Threads (Vorgabe: alle Prozessorkerne)\n";

}  // namespace

int runShineDown(int argc, const char* const* argv) {
    std::string model, out;
    MapOutputGiven output;
    std::int64_t group = 0, threads = 0;
    double tolerance = FitPrecision::kDefaultTolerance;
    CommandOptions options;
    for (const char* flag : {"help", "force", "no-counting-error", "no-readout-noise"})
        options.flag(flag);
    options.integer("group", 0, Configuration::kMaxDoseGroups - 1, group);
    options.text("model", model);
    options.text("out", out);
    addToleranceOption(options, tolerance);
    addThreadOption(options, threads);
    addMapOutputOptions(options, output);
    if (const auto problem = options.parse(argc, argv)) return fail(*problem);
    if (options.has("help")) return printUsage(kShineDownUsage);
    if (options.positional().size() != 1 || !options.has("group") || !options.has("model") ||
        !options.has("out"))
        return fail(std::string("shinedown erwartet KONFIG.lkd, --group, --model und --out.\n") +
                    kShineDownUsage);
    MapFormats formats;
    if (const auto problem = readMapOutputOptions(options, output, formats)) return fail(*problem);
    ShineDownJob job;
    if (const auto problem = readToleranceOption(options, tolerance, job.precision))
        return fail(*problem);
    job.threadCount = static_cast<std::int32_t>(threads);
    if (model == "single")
        job.model = CurveModel::SingleExponential;
    else if (model == "double")
        job.model = CurveModel::DoubleExponential;
    else if (model == "stretched")
        job.model = CurveModel::StretchedExponential;
    else
        return fail("--model erwartet single, double oder stretched, nicht \"" + model + "\".");

    const std::string configPath = options.positional()[0];
    Configuration configuration;
    std::string error;
    if (!loadConfig(configPath, configuration, &error)) return fail(error);
    job.configuration = &configuration;
    job.doseGroupIndex = static_cast<std::int32_t>(group);
    job.withCountingError = options.has("no-counting-error") ? 0 : 1;
    job.withReadoutNoise = options.has("no-readout-noise") ? 0 : 1;
    job.progress = std::make_shared<ProgressState>(kShineDownTitle, "", false);
    if (const CalculationCheck check = checkShineDownJob(job); !check.ok())
        return fail(check.message);

    OutputFolder folder;
    if (!folder.open(out, options.has("force"), &error)) return fail(error);
    configuration.shineDown.doseGroupIndex = job.doseGroupIndex;
    reportRefinement(job.precision);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    {
        ProgressBar bar(job.progress, "Ausleuchtkurven");
        if (runShineDown(job) != ShineDownEnd::Finished)
            return fail("Die Berechnung wurde abgebrochen.");
    }
    const double seconds = secondsSince(start);
    const double cpu = cpuSeconds() - cpuStart;

    const ShineDownResults& results = configuration.shineDown;
    std::vector<MapFile> maps;
    for (const ResultMap* map :
         {results.correlation.get(), results.chiSquareMap.get(), results.cycles.get()})
        maps.emplace_back(map, fileStem(map->name));
    for (const auto& map : results.parameterMaps) maps.emplace_back(map.get(), fileStem(map->name));

    Json manifest;
    manifest["command"] = "shinedown";
    manifest["configuration"] = fs::absolute(configPath).string();
    manifest["settings"] = {
        {"doseGroup", job.doseGroupIndex},
        {"doseGroupName", configuration.group(job.doseGroupIndex)->name},
        {"model", model},
        {"modelId", static_cast<std::int32_t>(job.model)},
        {"countingError", job.withCountingError != 0},
        {"readoutNoise", job.withReadoutNoise != 0},
        {"threads", resolveThreadCount(job.threadCount, results.correlation->height)}};
    addPrecisionSettings(manifest["settings"], job.precision);
    return finishCalculation(manifest, maps, formats, folder, out, seconds, cpu,
                             double(results.correlation->pixelCount()));
}
