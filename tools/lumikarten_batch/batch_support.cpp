#include "tools/lumikarten_batch/batch_support.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdio>

#include "common/atomic_file.h"
#include "lumikarten/config/config_file.h"

int fail(const std::string& message) {
    std::fprintf(stderr, "lumikarten-batch: %s\n", message.c_str());
    return 2;
}

int printUsage(const char* usage) {
    std::fputs(usage, stdout);
    return 0;
}

bool picturesAvailable() {
#if LK_BATCH_PICTURES
    return true;
#else
    return false;
#endif
}

void addThreadOption(CommandOptions& options, std::int64_t& threads) {
    options.integer("threads", 1, 64, threads);
}

void addToleranceOption(CommandOptions& options, double& tolerance) {
    options.number("tolerance", tolerance);
}

std::optional<std::string> readToleranceOption(const CommandOptions& options, double tolerance,
                                               FitPrecision& precision) {
    precision = FitPrecision{};
    if (!options.has("tolerance")) return std::nullopt;
    if (!(tolerance >= 0.0 && tolerance < 1.0)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", tolerance);
        return "--tolerance erwartet eine Zahl von 0 bis unter 1, nicht " + std::string(text) + ".";
    }
    precision.tolerance = static_cast<float>(tolerance);
    return std::nullopt;
}

std::optional<std::string> readErrorsOption(const CommandOptions& options, const std::string& text,
                                            DoseErrorModel& errors) {
    errors = DoseErrorModel::Diagonal;
    if (!options.has("errors") || text == "diagonal") return std::nullopt;
    if (text != "covariance")
        return "--errors erwartet diagonal oder covariance, nicht \"" + text + "\".";
    errors = DoseErrorModel::Covariance;
    return std::nullopt;
}

void addPrecisionSettings(Json& settings, const FitPrecision& precision) {
    settings["tolerance"] = floatJson(precision.tolerance);
    settings["refinedInDouble"] = precision.refines();
}

void reportRefinement(const FitPrecision& precision) {
    if (!precision.refines()) return;
    std::printf(
        "Toleranz %g: jede Anpassung wird nach der Anpassung mit einfacher Genauigkeit\n"
        "(Toleranz %g) in doppelter Genauigkeit bis zum Optimum weitergerechnet.\n",
        double(precision.tolerance), double(FitPrecision::kDefaultTolerance));
}

void addMapOutputOptions(CommandOptions& options, MapOutputGiven& given) {
    options.text("format", given.format);
    options.flag("png");
    options.numbers("png-range", 2, given.pngRange);
}

void addMapOutputOptions(CommandOptions& options, std::string& format) {
    options.text("format", format);
    options.flag("png");
}

std::optional<std::string> readMapOutputOptions(const CommandOptions& options,
                                                const std::string& format, MapFormats& formats) {
    return readMapOutputOptions(options, MapOutputGiven{format, {}}, formats);
}

std::optional<std::string> readMapOutputOptions(const CommandOptions& options,
                                                const MapOutputGiven& given, MapFormats& formats,
                                                bool pngElsewhere) {
    if (options.has("format") && !parseMapFormat(given.format, formats))
        return "--format erwartet spe, tiff oder both, nicht \"" + given.format + "\".";
    formats.png = options.has("png");
    if (formats.png && !picturesAvailable())
        return "Diese Ausgabe von lumikarten-batch ist ohne Qt gebaut und zeichnet keine Bilder "
               "(--png).";
    if (options.has("png-range")) {
        if (!formats.png && !pngElsewhere)
            return "--png-range MIN MAX gilt für die PNG-Bilder der Karten und braucht --png.";
        // The colour scale works in single precision.
        const ValueRange range{static_cast<float>(given.pngRange[0]),
                               static_cast<float>(given.pngRange[1])};
        const std::string text = "Ungültiger Bildbereich " + shortestText(given.pngRange[0]) +
                                 " bis " + shortestText(given.pngRange[1]) +
                                 " (--png-range MIN MAX): ";
        if (!std::isfinite(range.start) || !std::isfinite(range.end))
            return text + "die Karten haben Werte bis ±3.4e38.";
        if (!(range.end - range.start > 0.0f)) return text + "MAX muss größer als MIN sein.";
        formats.pngRange = range;
    }
    return std::nullopt;
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

long peakMemoryKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool loadConfig(const std::string& path, Configuration& configuration, std::string* error) {
    const ConfigFileError result = loadConfiguration(path, configuration);
    if (result == ConfigFileError::None) return true;
    *error = std::string(configFileErrorText(result)) + ": " + path;
    return false;
}

bool writeJsonFile(const std::filesystem::path& file, const Json& document, std::string* error) {
    AtomicFile out;
    if (!out.open(file.string()) || !out.write(jsonText(document)) || !out.commit()) {
        *error = file.filename().string() + " kann nicht geschrieben werden.";
        return false;
    }
    return true;
}

int finishCalculation(Json& manifest, std::vector<MapFile>& maps, const MapFormats& formats,
                      OutputFolder& folder, const std::string& outName, double seconds, double cpu,
                      double pixels) {
    manifest["seconds"] = numberJson(seconds);
    manifest["cpuSeconds"] = numberJson(cpu);
    manifest["peakMemoryKiB"] = std::int64_t(peakMemoryKiB());
    std::string error;
    const FilePlace place = [&](const std::string& name) { return folder.file(name); };
    if (!writeMapFiles(maps, formats, place, &error)) return fail(error);
    manifest["maps"] = mapList(maps);
    if (!writeJsonFile(folder.file("manifest.json"), manifest, &error) || !folder.commit(&error))
        return fail(error);
    std::printf(
        "%zu Karten in %s: %.2f s (%.2f µs je Bildpunkt), Rechenzeit %.2f s "
        "(%.2f µs je Bildpunkt), Speicher höchstens %ld KiB\n",
        maps.size(), outName.c_str(), seconds, seconds * 1e6 / pixels, cpu, cpu * 1e6 / pixels,
        peakMemoryKiB());
    return 0;
}

std::vector<MapFile> growthMapFiles(const GrowthEvaluation& e) {
    std::vector<MapFile> maps;
    for (std::int32_t j = 0; j < e.pointCount; ++j) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "-g%02d", j + 1);
        for (const auto* list : {&e.growthX, &e.growthY, &e.growthSigma, &e.growthNormalisation}) {
            const ResultMap* map = (*list)[std::size_t(j)].get();
            maps.emplace_back(map, fileStem(map->name) + suffix, j + 1);
        }
    }
    for (const auto* map :
         {&e.natural, &e.naturalError, &e.correlation, &e.chiSquareMap, &e.cycles, &e.fitType,
          &e.equivalentDose, &e.equivalentDoseFiltered, &e.absoluteError, &e.absoluteErrorFiltered,
          &e.relativeError, &e.relativeErrorFiltered})
        maps.emplace_back(map->get(), fileStem((*map)->name));
    for (std::int32_t k = 0; k < e.parameterCount; ++k) {
        maps.emplace_back(e.parameterMaps[k].get(), fileStem(e.parameterMaps[k]->name));
        maps.emplace_back(e.parameterErrorMaps[k].get(), fileStem(e.parameterErrorMaps[k]->name));
    }
    return maps;
}

bool parseGrowthModel(const std::string& text, CurveModel& model) {
    if (text == "linear")
        model = CurveModel::Linear;
    else if (text == "saturating")
        model = CurveModel::SaturatingExponential;
    else if (text == "quadratic")
        model = CurveModel::Quadratic;
    else
        return false;
    return true;
}

void addGrowthOptions(CommandOptions& options, GrowthOptions& given) {
    for (const char* flag :
         {"help", "force", "zero-point", "normalise", "no-growth-counting-error",
          "no-growth-readout-noise", "no-natural-counting-error", "no-natural-readout-noise"})
        options.flag(flag);
    options.integer("slot", 0, Timeline::kCapacity - 1, given.slot);
    options.integer("late-light", 0, Timeline::kCapacity - 1, given.lateLight);
    options.text("protocol", given.protocol);
    options.text("model", given.model);
    options.text("errors", given.errors);
    addToleranceOption(options, given.tolerance);
    addThreadOption(options, given.threads);
}

std::optional<int> helpOrMissingGrowthOptions(const CommandOptions& options, const char* command,
                                              const char* usage) {
    if (options.has("help")) return printUsage(usage);
    if (options.positional().size() != 1 || !options.has("slot") || !options.has("protocol") ||
        !options.has("model") || !options.has("out"))
        return fail(std::string(command) +
                    " erwartet KONFIG.lkd, --slot, --protocol, --model und --out.\n" + usage);
    return std::nullopt;
}

std::optional<std::string> readGrowthOptions(const CommandOptions& options,
                                             const GrowthOptions& given, GrowthChoice& choice) {
    if (auto problem = readToleranceOption(options, given.tolerance, choice.precision))
        return problem;
    if (auto problem = readErrorsOption(options, given.errors, choice.doseErrors)) return problem;
    if (given.protocol == "sar")
        choice.protocol = 0;
    else if (given.protocol == "mass")
        choice.protocol = 1;
    else
        return "--protocol erwartet mass oder sar, nicht \"" + given.protocol + "\".";
    if (!parseGrowthModel(given.model, choice.model))
        return "--model erwartet linear, saturating oder quadratic, nicht \"" + given.model + "\".";
    return std::nullopt;
}

void applyGrowthOptions(const CommandOptions& options, const GrowthOptions& given,
                        const GrowthChoice& choice, GrowthJob& job) {
    job.protocol = choice.protocol;
    job.model = choice.model;
    job.timeSlot = static_cast<std::int32_t>(given.slot);
    job.lateLightFrame = static_cast<std::int32_t>(given.lateLight);
    job.zeroPointCorrection = options.has("zero-point") ? 1 : 0;
    job.normalise = options.has("normalise") ? 1 : 0;
    job.growthErrorFlags =
        std::uint8_t((options.has("no-growth-counting-error") ? 0 : kCountingErrorBit) |
                     (options.has("no-growth-readout-noise") ? 0 : kReadoutNoiseBit));
    job.naturalErrorFlags =
        std::uint8_t((options.has("no-natural-counting-error") ? 0 : kCountingErrorBit) |
                     (options.has("no-natural-readout-noise") ? 0 : kReadoutNoiseBit));
    job.threads = PixelLoopSettings{static_cast<std::int32_t>(given.threads), true};
    job.precision = choice.precision;
    job.doseErrors = choice.doseErrors;
}

Json growthSettings(const GrowthOptions& given, const GrowthChoice& choice, const GrowthJob& job,
                    std::int32_t threads) {
    Json settings = {{"timeSlot", job.timeSlot},
                     {"protocol", given.protocol},
                     {"protocolId", job.protocol},
                     {"model", given.model},
                     {"modelId", std::int32_t(job.model)},
                     {"zeroPointCorrection", job.zeroPointCorrection != 0},
                     {"normalise", job.normalise != 0},
                     {"lateLightFrame", job.lateLightFrame},
                     {"growthErrorFlags", std::int32_t(job.growthErrorFlags)},
                     {"naturalErrorFlags", std::int32_t(job.naturalErrorFlags)},
                     {"threads", threads}};
    addPrecisionSettings(settings, choice.precision);
    const bool covariance = choice.doseErrors == DoseErrorModel::Covariance;
    settings["doseErrors"] = covariance ? "covariance" : "diagonal";
    settings["normalisationNoise"] = covariance && job.normalise != 0 && job.protocol == 1;
    return settings;
}
