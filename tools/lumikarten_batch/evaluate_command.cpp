// lumikarten-batch evaluate: the evaluation window's work on a growth result
// folder without the window: result filter, histogram of one map with
// statistics and Gauss fit, distribution export and histogram picture; the
// filtered maps go back into the folder and its manifest.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/eval/histogram.h"
#include "lumikarten/eval/result_filter.h"
#include "lumikarten/roi/roi_file.h"
#include "lumikarten/roi/roi_mask.h"
#include "tools/lumikarten_batch/batch_support.h"
#include "tools/lumikarten_batch/commands.h"
#include "tools/lumikarten_batch/result_folder.h"
#include "lumikarten/eval/value_ranges.h"
#include "tools/tool_support/folder_update.h"
#if LK_BATCH_PICTURES
#include "tools/lumikarten_batch/map_pictures.h"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kEvaluateUsage =
    "Aufruf: lumikarten-batch evaluate ERGEBNISORDNER --config KONFIG.lkd [Optionen]\n"
    "\n"
    "Wertet ein Ergebnis von 'growth' aus wie das Auswertungsfenster: Ergebnisfilter,\n"
    "Histogramm einer Karte mit Verteilungsmomenten und Gauss-Fit, Häufigkeitsverteilung\n"
    "als Textdatei, Histogramm als Bild. Die gefilterten Karten (Äquivalenz-Dosen,\n"
    "absolute und relative Fehler) werden in den Ergebnisordner geschrieben und in\n"
    "seiner manifest.json eingetragen; der Ordner wird ganz oder gar nicht aktualisiert.\n"
    "\n"
    "  --config KONFIG.lkd           die Konfiguration des Ergebnisses (Pflicht; ihr erstes\n"
    "                                Bild der Dosisgruppe 0 ist die Referenz des\n"
    "                                Intensitätsfilters)\n"
    "  --min-correlation K           Korrelationsfilter: r² min. (Vorgabe 0.95)\n"
    "  --intensity I                 Intensitätsfilter: natürliches Signal größer als I mal\n"
    "                                das Maximum des Referenzbildes (Vorgabe 0)\n"
    "  --max-relative-error E        Fehlerfilter: relativer Fehler kleiner als E\n"
    "                                (0: kein Fehlerfilter; Vorgabe 0)\n"
    "  --source NAME                 Karte des Histogramms, ihr Name wie in manifest.json\n"
    "                                (Vorgabe \"Äquivalenz-Dosen (gefiltert)\"); bei Karten je\n"
    "                                Dosisgruppe ihr Dateiname\n"
    "  --range A B                   Histogrammbereich von A bis B (Vorgabe: runde Zahlen\n"
    "                                um das 0,1- bis 99,9-Perzentil der Werte der Karte\n"
    "                                außer 0)\n"
    "  --roi MASKE.lkr               ROI-Maske: Serien ROI 1 bis 8 des Histogramms\n"
    "  --series K                    Serie der Momente und des Gauss-Fits: 0 Gesamtdaten,\n"
    "                                1 bis 8 ROI (braucht --roi; Vorgabe 0)\n"
    "  --gauss A xc sw               Startwerte des Gauss-Fits (Vorgabe: aus Anzahl,\n"
    "                                Mittelwert und Standardabweichung der Serie)\n"
    "  --export DATEI                Häufigkeitsverteilung schreiben (ein Ordner: darin\n"
    "                                unter dem vorgeschlagenen Namen i<I>_k<K>.txt)\n"
    "  --plot DATEI.png              das Histogramm mit Statistik und Gauss-Kurve als Bild\n"
    "  --format F                    spe | tiff | both: gefilterte Karten als SPE-Dateien,\n"
    "                                als TIFF-Dateien oder beides (Vorgabe: wie die\n"
    "                                Äquivalenz-Dosen im Ergebnisordner)\n"
    "  --png                         zu jeder gefilterten Karte ein PNG-Bild (ohne --format\n"
    "                                und --png: wie die Äquivalenz-Dosen im Ergebnisordner);\n"
    "                                seine Farbskala reicht vom 0,5- bis zum 99,5-Perzentil\n"
    "                                der endlichen Werte, höchstens drei Quartilsabstände\n"
    "                                über die Quartile hinaus\n"
    "  --png-range MIN MAX           Farbskala der PNG-Bilder von MIN bis MAX\n"
    "  --json                        Ergebnisse als ein JSON-Objekt ausgeben\n";

const char* const kFilterMaps[] = {map_names::kEquivalentDoseFiltered,
                                   map_names::kAbsoluteErrorFiltered, map_names::kRelativeError,
                                   map_names::kRelativeErrorFiltered};

// The histogram range without --range: round numbers around these
// percentiles of the map's values.
constexpr double kRangeLowerPercentile = 0.1;
constexpr double kRangeUpperPercentile = 99.9;

bool isFilterMap(const std::string& name) {
    return std::any_of(std::begin(kFilterMaps), std::end(kFilterMaps),
                       [&](const char* filterMap) { return name == filterMap; });
}

// A number for the text output, the same text as in the JSON output.
std::string numberText(float value) {
    return std::isfinite(value) ? shortestText(value) : std::string("nicht bestimmt");
}

// The command's options as given.
struct Given {
    std::string config, source = map_names::kEquivalentDoseFiltered, roi, exportPath, plotPath;
    MapOutputGiven output;
    double minCorrelation = 0, intensity = 0, intensityFactor = 0, maxRelativeError = 0,
           errorLimit = 0, rangeStart = 0, rangeEnd = 0;
    std::vector<double> range, gauss;
    std::int64_t series = 0;
};

// The settings the evaluation runs with.
struct Options {
    ResultFilterSettings filter;
    std::string source;
    double rangeStart = 0.0, rangeEnd = 5.0;
    // Without --range the range is chosen from the source map's values.
    bool rangeGiven = false;
    int series = 0;
    bool withGauss = false;
    double gaussA = 0.0, gaussXc = 0.0, gaussS = 0.0;
    MapFormats formats;
};

// Checks the options and fills o; "" when they are fine, else the reason.
// Older names of three options (--intensity-factor, --error-limit,
// --range-start/--range-end) are still read.
std::string readOptions(const CommandOptions& command, const Given& g, Options& o) {
    auto alias = [&](const char* name, double given, const char* old, double oldGiven,
                     double& out) -> std::string {
        if (old != nullptr && command.has(name) && command.has(old))
            return std::string("--") + name + " und --" + old +
                   " sind dasselbe; bitte nur eine angeben.";
        const bool viaOld = old != nullptr && command.has(old);
        if (!command.has(name) && !viaOld) return {};
        const double value = viaOld ? oldGiven : given;
        if (!std::isfinite(value))
            return std::string("--") + name + " erwartet eine endliche Zahl.";
        out = value;
        return {};
    };
    double correlation = o.filter.minimumCorrelation, intensity = o.filter.intensityFactor,
           limit = o.filter.relativeErrorLimit;
    for (const std::string& problem :
         {alias("min-correlation", g.minCorrelation, nullptr, 0, correlation),
          alias("intensity", g.intensity, "intensity-factor", g.intensityFactor, intensity),
          alias("max-relative-error", g.maxRelativeError, "error-limit", g.errorLimit, limit)})
        if (!problem.empty()) return problem;
    if (limit < 0.0) return "--max-relative-error erwartet eine Zahl ab 0 (0: kein Fehlerfilter).";
    o.filter.minimumCorrelation = static_cast<float>(correlation);
    o.filter.intensityFactor = static_cast<float>(intensity);
    o.filter.relativeErrorLimit = static_cast<float>(limit);

    if (command.has("range") && (command.has("range-start") || command.has("range-end")))
        return "--range und --range-start/--range-end sind dasselbe; bitte nur eines angeben.";
    double start = g.range.empty() ? o.rangeStart : g.range[0];
    double end = g.range.empty() ? o.rangeEnd : g.range[1];
    for (const std::string& problem : {alias("range-start", g.rangeStart, nullptr, 0, start),
                                       alias("range-end", g.rangeEnd, nullptr, 0, end)})
        if (!problem.empty()) return problem;
    // The histogram works in single precision: the range must stay a range there.
    const float first = static_cast<float>(start), last = static_cast<float>(end);
    if (!std::isfinite(first) || !std::isfinite(last) || !(last > first) ||
        !((last - first) / 5000.0f > 0.0f))
        return "Ungültiger Histogrammbereich " + shortestText(start) + " bis " + shortestText(end) +
               ": das Ende muss größer als der Anfang sein.";
    o.rangeStart = start;
    o.rangeEnd = end;
    o.rangeGiven = command.has("range") || command.has("range-start") || command.has("range-end");

    if (command.has("series") && !command.has("roi"))
        return "--series wählt eine ROI-Serie und braucht eine ROI-Maske (--roi MASKE.lkr).";
    o.series = static_cast<int>(g.series);

    if (!g.gauss.empty()) {
        if (!(g.gauss[2] > 0.0))
            return "Die Startbreite sw des Gauss-Fits (--gauss A xc sw) muss größer als 0 sein.";
        o.withGauss = true;
        o.gaussA = g.gauss[0];
        o.gaussXc = g.gauss[1];
        o.gaussS = g.gauss[2];
    }
    o.source = g.source;
    if (const auto problem = readMapOutputOptions(command, g.output, o.formats, true))
        return *problem;
    if (command.has("plot") && !picturesAvailable())
        return "Diese Ausgabe von lumikarten-batch ist ohne Qt gebaut und zeichnet keine Bilder "
               "(--plot).";
    return {};
}

}  // namespace

int runEvaluate(int argc, const char* const* argv) {
    Given g;
    CommandOptions command;
    for (const char* flag : {"help", "json", "force"}) command.flag(flag);
    command.text("config", g.config);
    command.text("source", g.source);
    command.text("roi", g.roi);
    command.text("export", g.exportPath);
    command.text("plot", g.plotPath);
    std::string out;
    command.text("out", out);
    addMapOutputOptions(command, g.output);
    command.number("min-correlation", g.minCorrelation);
    command.number("intensity", g.intensity);
    command.number("intensity-factor", g.intensityFactor);
    command.number("max-relative-error", g.maxRelativeError);
    command.number("error-limit", g.errorLimit);
    command.number("range-start", g.rangeStart);
    command.number("range-end", g.rangeEnd);
    command.numbers("range", 2, g.range);
    command.numbers("gauss", 3, g.gauss);
    command.integer("series", 0, kHistogramRoiCount, g.series);
    if (const auto problem = command.parse(argc, argv)) return fail(*problem);
    if (command.has("help")) return printUsage(kEvaluateUsage);
    if (command.has("out") || command.has("force"))
        return fail(
            "evaluate schreibt die gefilterten Karten in den Ergebnisordner selbst; --out und "
            "--force gibt es nicht mehr. Die Verteilung schreibt --export DATEI.");
    if (command.positional().size() != 1 || !command.has("config"))
        return fail(
            std::string("evaluate erwartet einen Ergebnisordner und --config KONFIG.lkd.\n") +
            kEvaluateUsage);
    Options o;
    if (const std::string problem = readOptions(command, g, o); !problem.empty())
        return fail(problem);
    const bool asJson = command.has("json");

    // The result folder and its manifest.
    const fs::path folder = command.positional()[0];
    std::string error;
    ResultFolder result;
    if (!readResultFolder(folder, result, &error)) return fail(error);
    const fs::path manifestPath = folder / "manifest.json";

    // The histogram's source: a map name of the manifest (or the file name
    // of one of the per-group maps that share a name).
    const ListedMap* source = nullptr;
    int sameName = 0;
    for (const ListedMap& map : result.maps)
        if (map.name == o.source) sameName += 1, source = &map;
    if (sameName > 1)
        return fail("Die Quelle \"" + o.source +
                    "\" gibt es mehrfach (je Dosisgruppe); bitte den "
                    "Dateinamen aus manifest.json angeben.");
    if (source == nullptr)
        for (const ListedMap& map : result.maps)
            if (std::find(map.files.begin(), map.files.end(), o.source) != map.files.end() ||
                map.file == o.source)
                source = &map;
    if (source == nullptr && !isFilterMap(o.source)) {
        std::vector<std::string> names;
        for (const ListedMap& map : result.maps)
            if (std::find(names.begin(), names.end(), map.name) == names.end())
                names.push_back(map.name);
        std::string list;
        for (const std::string& name : names) list += "\n  " + name;
        return fail("Unbekannte Quelle \"" + o.source + "\". Karten in " + manifestPath.string() +
                    ":" + list);
    }

    // Without --format and --png the filtered maps get the files the folder's
    // equivalent doses have, so that an evaluation keeps the growth's formats.
    if (!command.has("format") && !command.has("png"))
        if (const ListedMap* dose = result.find(map_names::kEquivalentDose)) {
            const auto has = [&](const char* extension) {
                return std::any_of(
                    dose->files.begin(), dose->files.end(),
                    [&](const std::string& f) { return fs::path(f).extension() == extension; });
            };
            if (has(".spe") || has(".tif")) {
                o.formats.spe = has(".spe");
                o.formats.tiff = has(".tif");
            }
            o.formats.png = has(".png") && picturesAvailable();
        }
    if (o.formats.pngRange && !o.formats.png)
        return fail("--png-range MIN MAX gilt für die PNG-Bilder der Karten und braucht --png "
                    "(oder PNG-Bilder im Ergebnisordner).");

    // The maps the filter reads.
    GrowthEvaluation evaluation;
    for (auto [map, name] : {std::pair{&evaluation.equivalentDose, map_names::kEquivalentDose},
                             std::pair{&evaluation.absoluteError, map_names::kAbsoluteError},
                             std::pair{&evaluation.correlation, map_names::kGrowthCorrelation}}) {
        const ListedMap* entry = result.find(name);
        if (entry == nullptr)
            return fail(folder.string() + " ist kein Ergebnis von 'growth': die Karte \"" + name +
                        "\" fehlt in manifest.json.");
        if (!readMapFile(folder / entry->file, name, *map, &error)) return fail(error);
    }
    const std::int32_t width = evaluation.equivalentDose->width;
    const std::int32_t height = evaluation.equivalentDose->height;

    Configuration configuration;
    if (!loadConfig(g.config, configuration, &error)) return fail(error);
    const ImageMatrix* reference = naturalReferenceImage(configuration);
    if (o.filter.intensityFactor != 0.0f &&
        (reference == nullptr || reference->width != width || reference->height != height))
        return fail(
            "Der Intensitätsfilter braucht das erste Bild der Dosisgruppe 0 in der Größe "
            "der Karten (" +
            std::to_string(width) + " × " + std::to_string(height) + "); die Konfiguration " +
            g.config + " hat es nicht.");

    RoiMask mask;
    const bool withRoi = command.has("roi");
    if (withRoi) {
        createRoiMask(mask, width, height, "Regions Of Interest");
        const RoiFileError loaded = loadRoiFile(mask, g.roi);
        if (loaded != RoiFileError::None) {
            std::string text = roiFileErrorText(loaded);
            if (!text.empty() && text.back() == '.') text.pop_back();
            return fail(text + ": " + g.roi +
                        (loaded == RoiFileError::DimensionMismatch
                             ? " (die Karten haben " + std::to_string(width) + " × " +
                                   std::to_string(height) + " Bildpunkte)"
                             : std::string()));
        }
    }

    if (!applyResultFilter(evaluation, reference, o.filter))
        return fail("Die Karten des Ergebnisses haben verschiedene Größen.");
    std::int64_t rejected = 0;
    for (std::size_t i = 0; i < evaluation.equivalentDose->pixelCount(); ++i)
        rejected += evaluation.equivalentDose->rows.data()[i] != 0.0f &&
                    evaluation.equivalentDoseFiltered->rows.data()[i] == 0.0f;

    // The source map: a freshly filtered one, or read from the folder.
    const ImageMatrix* sourceMap = nullptr;
    std::unique_ptr<ResultMap> readSource;
    const std::string sourceName = source != nullptr ? source->name : o.source;
    if (isFilterMap(sourceName)) {
        for (const ResultMap* map : evaluation.maps())
            if (map->name == sourceName) sourceMap = map;
    } else {
        if (!readMapFile(folder / source->file, source->name, readSource, &error))
            return fail(error);
        if (readSource->width != width || readSource->height != height)
            return fail("Die Karte " + source->file +
                        " hat eine andere Größe als die Äquivalenz-Dosen.");
        sourceMap = readSource.get();
    }

    // The range: as given, or round numbers around all but the most extreme
    // values the histogram counts (the evaluation window's 0 … 5 holds almost
    // none of a sample's doses in seconds, and a range over every value is
    // squeezed by a single failed fit that passed the filter); the window's
    // range when the map has no such value.
    std::string rangeFrom = "given";
    if (!o.rangeGiven) {
        rangeFrom = "default";
        if (const std::optional<ValueRange> range = roundHistogramRange(
                *sourceMap, kRangeLowerPercentile, kRangeUpperPercentile)) {
            o.rangeStart = range->start;
            o.rangeEnd = range->end;
            rangeFrom = "percentiles " + shortestText(kRangeLowerPercentile) + " " +
                        shortestText(kRangeUpperPercentile);
        }
    }

    // Histogram, moments and Gauss fit as the evaluation window computes them.
    Histogram histogram(5000, 500, 200, static_cast<float>(o.rangeStart),
                        static_cast<float>(o.rangeEnd));
    histogram.compute(*sourceMap, withRoi ? &mask : nullptr);
    std::int64_t counted = 0;
    for (std::size_t i = 0; i < sourceMap->pixelCount(); ++i) {
        const float v = sourceMap->rows.data()[i];
        counted += std::isfinite(v) && v != 0.0f;
    }
    const std::int64_t outside = counted - std::int64_t(histogram.totalCount);
    histogram.computeStatistics(o.series);
    const float n = histogram.valueCount;
    // The histogram keeps stale values for what a series this small does not
    // define; those are reported as not determined.
    const float undefined = NAN;
    const float median = n >= 1 ? histogram.median : undefined;
    const float mode = n >= 1 ? histogram.mode : undefined;
    const float mean = n >= 2 ? histogram.mean : undefined;
    const bool fitted = n >= 1;
    if (o.withGauss) {
        histogram.startA = static_cast<float>(o.gaussA);
        histogram.startXc = static_cast<float>(o.gaussXc);
        histogram.startS = static_cast<float>(o.gaussS);
    } else {
        // Area (count x value), centre and width of the series itself.
        histogram.startA = n * histogram.cellWidth;
        histogram.startXc = n >= 2 ? histogram.mean : histogram.median;
        histogram.startS = n >= 2 && histogram.standardDeviation > 0 ? histogram.standardDeviation
                                                                     : histogram.barWidth;
    }
    if (fitted) histogram.fitGauss(o.series);
    const bool converged = fitted && histogram.fitIterations >= 0;
    const std::string seriesName =
        o.series == 0 ? std::string("Gesamtdaten") : "ROI " + std::to_string(o.series);

    // Distribution export and picture: complete in temporary files before
    // anything is replaced.
    AtomicFile exportFile;
    std::string exportPath;
    if (command.has("export")) {
        exportPath = g.exportPath;
        std::error_code ec;
        if (fs::is_directory(exportPath, ec))
            exportPath =
                (fs::path(exportPath) /
                 defaultDistributionFileName(o.filter.intensityFactor, o.filter.minimumCorrelation))
                    .string();
        if (!exportFile.open(exportPath))
            return fail("Probleme beim Erstellen/Öffnen der Datei " + exportPath);
        if (!histogram.exportDistribution(exportFile))
            return fail("Die Verteilung kann nicht geschrieben werden: " + exportPath);
    }
    AtomicFile plotFile;
    if (command.has("plot")) {
        std::string picture;
#if LK_BATCH_PICTURES
        picture = histogramPlotPng(histogram, sourceName + " – " + seriesName);
#endif
        if (!plotFile.open(g.plotPath))
            return fail("Probleme beim Erstellen/Öffnen der Datei " + g.plotPath);
        if (picture.empty() || !plotFile.write(picture))
            return fail("Das Histogramm-Bild kann nicht geschrieben werden: " + g.plotPath);
    }

    // The filtered maps and the manifest, staged inside the folder. A map
    // keeps its file stem; files of its earlier entry that this run does not
    // write again (another --format) are removed with the update.
    FolderUpdate update;
    if (!update.open(folder, &error)) return fail(error);
    std::vector<MapFile> written;
    for (const char* name : kFilterMaps) {
        const ListedMap* entry = result.find(name);
        for (const ResultMap* map : evaluation.maps())
            if (map->name == name)
                written.emplace_back(
                    map, entry != nullptr ? fs::path(entry->file).stem().string() : fileStem(name));
    }
    const FilePlace place = [&](const std::string& name) { return update.stage(name); };
    if (!writeMapFiles(written, o.formats, place, &error)) return fail(error);
    std::set<std::string> kept;
    for (const MapFile& map : written) kept.insert(map.files.begin(), map.files.end());
    for (const MapFile& map : written)
        if (const ListedMap* entry = result.find(map.map->name))
            for (const std::string& old : entry->files)
                if (!kept.count(old)) update.remove(old);

    Json manifest = result.manifest;
    Json maps = Json::array();
    std::vector<bool> done(written.size(), false);
    for (const Json& entry : manifest["maps"]) {
        bool replaced = false;
        for (std::size_t k = 0; k < written.size() && !replaced; ++k)
            if (!done[k] && entry.value("name", std::string()) == written[k].map->name) {
                maps.push_back(mapEntry(written[k]));
                done[k] = replaced = true;
            }
        if (!replaced) maps.push_back(entry);
    }
    for (std::size_t k = 0; k < written.size(); ++k)
        if (!done[k]) maps.push_back(mapEntry(written[k]));
    manifest["maps"] = std::move(maps);
    manifest["resultFilter"] = {{"minimumCorrelation", floatJson(o.filter.minimumCorrelation)},
                                {"intensityFactor", floatJson(o.filter.intensityFactor)},
                                {"relativeErrorLimit", floatJson(o.filter.relativeErrorLimit)},
                                {"configuration", fs::absolute(g.config).string()}};
    manifest["histogram"] = {{"source", sourceName},
                             {"rangeStart", floatJson(histogram.rangeStart)},
                             {"rangeEnd", floatJson(histogram.rangeEnd)},
                             {"rangeFrom", rangeFrom},
                             {"valuesOutside", outside}};
    if (!writeJsonFile(update.stage("manifest.json"), manifest, &error)) return fail(error);
    if (command.has("export") && !exportFile.commit())
        return fail("Die Verteilung kann nicht geschrieben werden: " + exportPath);
    if (command.has("plot") && !plotFile.commit())
        return fail("Das Histogramm-Bild kann nicht geschrieben werden: " + g.plotPath);
    if (!update.commit(&error))
        return fail(error + (exportPath.empty() ? std::string()
                                                : " (die Verteilung steht in " + exportPath + ")"));

    // The results.
    if (asJson) {
        Json json;
        json["command"] = "evaluate";
        json["resultFolder"] = fs::absolute(folder).string();
        json["configuration"] = fs::absolute(g.config).string();
        json["resultFilter"] = {
            {"minimumCorrelation", floatJson(o.filter.minimumCorrelation)},
            {"intensityFactor", floatJson(o.filter.intensityFactor)},
            {"relativeErrorLimit", floatJson(o.filter.relativeErrorLimit)},
            {"pixelCount", std::int64_t(evaluation.equivalentDose->pixelCount())},
            {"rejectedPixels", rejected}};
        json["histogram"] = {{"source", sourceName},
                             {"rangeStart", floatJson(histogram.rangeStart)},
                             {"rangeEnd", floatJson(histogram.rangeEnd)},
                             {"rangeFrom", rangeFrom},
                             {"valuesOutside", outside},
                             {"cellCount", histogram.cellCount},
                             {"cellWidth", floatJson(histogram.cellWidth)},
                             {"series", o.series},
                             {"seriesName", seriesName},
                             {"roi", withRoi ? Json(fs::absolute(g.roi).string()) : Json(nullptr)},
                             {"totalCount", std::int64_t(histogram.totalCount)},
                             {"roiTotals", histogram.roiTotals}};
        json["statistics"] = {
            {"valueCount", floatJson(n)},
            {"mean", floatJson(mean)},
            {"median", floatJson(median)},
            {"mode", floatJson(mode)},
            {"meanDeviation", floatJson(n >= 2 ? histogram.meanDeviation : undefined)},
            {"standardDeviation", floatJson(n >= 2 ? histogram.standardDeviation : undefined)},
            {"variance", floatJson(n >= 2 ? histogram.variance : undefined)},
            {"skewness", floatJson(n >= 2 ? histogram.skewness : undefined)},
            {"kurtosis", floatJson(n >= 2 ? histogram.kurtosis : undefined)}};
        json["gaussFit"] = {{"startArea", floatJson(histogram.startA)},
                            {"startCentre", floatJson(histogram.startXc)},
                            {"startWidth", floatJson(histogram.startS)},
                            {"converged", converged},
                            {"iterations", fitted ? Json(histogram.fitIterations) : Json(nullptr)},
                            {"area", floatJson(converged ? histogram.fitA : undefined)},
                            {"centre", floatJson(converged ? histogram.fitXc : undefined)},
                            {"width", floatJson(converged ? histogram.fitS : undefined)},
                            {"areaError", floatJson(converged ? histogram.errA : undefined)},
                            {"centreError", floatJson(converged ? histogram.errXc : undefined)},
                            {"widthError", floatJson(converged ? histogram.errS : undefined)},
                            {"chiSquare", floatJson(converged ? histogram.fitChi2 : undefined)},
                            {"rSquared", floatJson(converged ? histogram.fitR2 : undefined)}};
        json["export"] = exportPath.empty()
                             ? Json(nullptr)
                             : Json(fs::absolute(exportPath).lexically_normal().string());
        json["plot"] = command.has("plot")
                           ? Json(fs::absolute(g.plotPath).lexically_normal().string())
                           : Json(nullptr);
        json["maps"] = Json::array();
        for (const MapFile& map : written)
            json["maps"].push_back(
                {{"name", map.map->name}, {"file", map.files.front()}, {"files", map.files}});
        std::fputs(jsonText(json).c_str(), stdout);
        return 0;
    }
    std::printf(
        "Ergebnisfilter: r² min. %s, Intensitätsfaktor %s, relativer Fehler kleiner als %s%s: "
        "%lld von %zu Bildpunkten verworfen\n",
        numberText(o.filter.minimumCorrelation).c_str(),
        numberText(o.filter.intensityFactor).c_str(),
        numberText(o.filter.relativeErrorLimit).c_str(),
        o.filter.relativeErrorLimit == 0.0f ? " (aus)" : "", static_cast<long long>(rejected),
        evaluation.equivalentDose->pixelCount());
    std::printf("Histogramm: %s, %s bis %s, %s\n", sourceName.c_str(),
                numberText(histogram.rangeStart).c_str(), numberText(histogram.rangeEnd).c_str(),
                seriesName.c_str());
    if (rangeFrom == "default")
        std::printf("  Bereich: Vorgabe, die Karte hat keine Werte außer 0\n");
    else if (rangeFrom != "given")
        std::printf(
            "  Bereich: runde Zahlen um das 0,1- bis 99,9-Perzentil der Werte, %lld von %lld "
            "Werten außerhalb (--range A B wählt einen anderen)\n",
            static_cast<long long>(outside), static_cast<long long>(counted));
    else if (outside > 0)
        std::printf("  %lld von %lld Werten außerhalb des Bereichs\n",
                    static_cast<long long>(outside), static_cast<long long>(counted));
    std::printf(
        "  Anzahl = %s\n  Mittelwert = %s\n  Median = %s\n  Modalwert = %s\n"
        "  Mittlere Abweichung = %s\n  Standard-Abweichung = %s\n  Varianz = %s\n"
        "  Schiefe = %s\n  Kurtosis = %s\n",
        numberText(n).c_str(), numberText(mean).c_str(), numberText(median).c_str(),
        numberText(mode).c_str(), numberText(n >= 2 ? histogram.meanDeviation : undefined).c_str(),
        numberText(n >= 2 ? histogram.standardDeviation : undefined).c_str(),
        numberText(n >= 2 ? histogram.variance : undefined).c_str(),
        numberText(n >= 2 ? histogram.skewness : undefined).c_str(),
        numberText(n >= 2 ? histogram.kurtosis : undefined).c_str());
    if (!fitted) {
        std::printf("Gauss-Fit: keine Werte im Histogrammbereich (--range A B)\n");
    } else {
        std::printf("Gauss-Fit (Startwerte A = %s, xc = %s, sw = %s):",
                    numberText(histogram.startA).c_str(), numberText(histogram.startXc).c_str(),
                    numberText(histogram.startS).c_str());
        if (!converged)
            std::printf(" fehlgeschlagen (Code %d)\n", histogram.fitIterations);
        else
            std::printf(
                "\n  xc = %s ± %s\n  sw = %s ± %s\n  A = %s ± %s\n  n = %d\n"
                "  r² = %s\n  chi² = %s\n",
                numberText(histogram.fitXc).c_str(), numberText(histogram.errXc).c_str(),
                numberText(histogram.fitS).c_str(), numberText(histogram.errS).c_str(),
                numberText(histogram.fitA).c_str(), numberText(histogram.errA).c_str(),
                histogram.fitIterations, numberText(histogram.fitR2).c_str(),
                numberText(histogram.fitChi2).c_str());
    }
    if (!exportPath.empty()) std::printf("Verteilung in %s\n", exportPath.c_str());
    if (command.has("plot")) std::printf("Histogramm-Bild in %s\n", g.plotPath.c_str());
    std::printf("%zu gefilterte Karten in %s, manifest.json aktualisiert\n", written.size(),
                folder.string().c_str());
    return 0;
}
