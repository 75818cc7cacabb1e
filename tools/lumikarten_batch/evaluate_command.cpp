#include "tools/lumikarten_batch/evaluate_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/eval/histogram.h"
#include "lumikarten/eval/result_filter.h"
#include "lumikarten/roi/roi_file.h"
#include "lumikarten/roi/roi_mask.h"
#include "tools/lumikarten_batch/map_files.h"
#include "tools/tool_support/command_line.h"
#include "tools/tool_support/folder_update.h"
#include "tools/tool_support/json_value.h"
#include "tools/tool_support/json_writer.h"

namespace fs = std::filesystem;

const char* const kEvaluateUsage =
    "Aufruf: lumikarten-batch evaluate ERGEBNISORDNER --config KONFIG.lkd [Optionen]\n"
    "\n"
    "Wertet ein Ergebnis von 'growth' aus wie das Auswertungsfenster: Ergebnisfilter,\n"
    "Histogramm einer Karte mit Verteilungsmomenten und Gauss-Fit, H\xC3\xA4ufigkeitsverteilung\n"
    "als Textdatei. Die gefilterten Karten (\xC3\x84quivalenz-Dosen, absolute und relative\n"
    "Fehler) werden in den Ergebnisordner geschrieben und in seiner manifest.json\n"
    "eingetragen; der Ordner wird ganz oder gar nicht aktualisiert.\n"
    "\n"
    "  --config KONFIG.lkd           die Konfiguration des Ergebnisses (Pflicht; ihr erstes\n"
    "                                Bild der Dosisgruppe 0 ist die Referenz des\n"
    "                                Intensit\xC3\xA4tsfilters)\n"
    "  --min-correlation K           Korrelationsfilter: r\xC2\xB2 min. (Vorgabe 0.95)\n"
    "  --intensity I                 Intensit\xC3\xA4tsfilter: nat\xC3\xBCrliches Signal gr\xC3\xB6\xC3\x9F" "er als I mal\n"
    "                                das Maximum des Referenzbildes (Vorgabe 0)\n"
    "  --max-relative-error E        Fehlerfilter: relativer Fehler kleiner als E\n"
    "                                (0: kein Fehlerfilter; Vorgabe 0)\n"
    "  --source NAME                 Karte des Histogramms, ihr Name wie in manifest.json\n"
    "                                (Vorgabe \"\xC3\x84quivalenz-Dosen (gefiltert)\"); bei Karten je\n"
    "                                Dosisgruppe ihr Dateiname\n"
    "  --range A B                   Histogrammbereich von A bis B (Vorgabe 0 5)\n"
    "  --roi MASKE.lkr               ROI-Maske: Serien ROI 1 bis 8 des Histogramms\n"
    "  --series K                    Serie der Momente und des Gauss-Fits: 0 Gesamtdaten,\n"
    "                                1 bis 8 ROI (braucht --roi; Vorgabe 0)\n"
    "  --gauss A xc sw               Startwerte des Gauss-Fits (Vorgabe: aus Anzahl,\n"
    "                                Mittelwert und Standardabweichung der Serie)\n"
    "  --export DATEI                H\xC3\xA4ufigkeitsverteilung schreiben (ein Ordner: darin\n"
    "                                unter dem vorgeschlagenen Namen i<I>_k<K>.txt)\n"
    "  --json                        Ergebnisse als ein JSON-Objekt ausgeben\n";

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "lumikarten-batch: %s\n", message.c_str());
    return 2;
}

// A manifest entry's file must name a file inside the folder.
bool plainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

const char* const kFilterMaps[] = {map_names::kEquivalentDoseFiltered,
                                   map_names::kAbsoluteErrorFiltered, map_names::kRelativeError,
                                   map_names::kRelativeErrorFiltered};

bool isFilterMap(const std::string& name) {
    for (const char* filterMap : kFilterMaps)
        if (name == filterMap) return true;
    return false;
}

// The map entries of a manifest.
struct ManifestMap {
    std::string name;
    std::string file;
};

// A number for the text output, the same text as in the JSON output.
std::string numberText(float value) {
    return std::isfinite(value) ? jsonFloat(value) : std::string("nicht bestimmt");
}

struct Options {
    ResultFilterSettings filter;
    std::string source = map_names::kEquivalentDoseFiltered;
    double rangeStart = 0.0, rangeEnd = 5.0;
    int series = 0;
    bool withGauss = false;
    double gaussA = 0.0, gaussXc = 0.0, gaussS = 0.0;
};

// Reads and checks the options; "" when they are fine, else the reason.
std::string readOptions(const CommandLine& command, Options& o) {
    std::string error;
    auto alias = [&](const char* name, const char* old, double& out) {
        if (std::string_view(name) != old && command.has(name) && command.has(old))
            return (error = std::string("--") + name + " und --" + old + " sind dasselbe; bitte nur eine angeben."),
                   false;
        double value = out;
        if (!command.number(command.has(old) ? old : name, value, &error)) return false;
        if (!std::isfinite(value))
            return (error = std::string("--") + name + " erwartet eine endliche Zahl."), false;
        out = value;
        return true;
    };
    double correlation = o.filter.minimumCorrelation, intensity = o.filter.intensityFactor,
           limit = o.filter.relativeErrorLimit;
    if (!alias("min-correlation", "min-correlation", correlation) ||
        !alias("intensity", "intensity-factor", intensity) ||
        !alias("max-relative-error", "error-limit", limit))
        return error;
    if (limit < 0.0) return "--max-relative-error erwartet eine Zahl ab 0 (0: kein Fehlerfilter).";
    o.filter.minimumCorrelation = static_cast<float>(correlation);
    o.filter.intensityFactor = static_cast<float>(intensity);
    o.filter.relativeErrorLimit = static_cast<float>(limit);

    if (command.has("range") && (command.has("range-start") || command.has("range-end")))
        return "--range und --range-start/--range-end sind dasselbe; bitte nur eines angeben.";
    std::vector<double> range{o.rangeStart, o.rangeEnd};
    if (!command.numbers("range", range, &error) || !alias("range-start", "range-start", range[0]) ||
        !alias("range-end", "range-end", range[1]))
        return error;
    // The histogram works in single precision: the range must stay a range there.
    const float start = static_cast<float>(range[0]), end = static_cast<float>(range[1]);
    if (!std::isfinite(start) || !std::isfinite(end) || !(end > start) ||
        !((end - start) / 5000.0f > 0.0f))
        return "Ung\xC3\xBCltiger Histogrammbereich " + jsonNumber(range[0]) + " bis " +
               jsonNumber(range[1]) + ": das Ende muss gr\xC3\xB6\xC3\x9F" "er als der Anfang sein.";
    o.rangeStart = range[0];
    o.rangeEnd = range[1];

    std::int64_t series = 0;
    if (!command.integer("series", 0, kHistogramRoiCount, series, &error)) return error;
    if (command.has("series") && !command.has("roi"))
        return "--series w\xC3\xA4hlt eine ROI-Serie und braucht eine ROI-Maske (--roi MASKE.lkr).";
    o.series = static_cast<int>(series);

    std::vector<double> gauss;
    if (!command.numbers("gauss", gauss, &error)) return error;
    if (!gauss.empty()) {
        if (!(gauss[2] > 0.0))
            return "Die Startbreite sw des Gauss-Fits (--gauss A xc sw) muss gr\xC3\xB6\xC3\x9F" "er als 0 sein.";
        o.withGauss = true;
        o.gaussA = gauss[0];
        o.gaussXc = gauss[1];
        o.gaussS = gauss[2];
    }
    if (command.has("source")) o.source = command.text("source");
    return {};
}

bool readMap(const fs::path& file, const std::string& name, std::unique_ptr<ResultMap>& map,
             std::string* error) {
    auto loaded = std::make_unique<ResultMap>();
    SpeError speError = SpeError::None;
    if (loaded->readSpeFrame(file.string(), 0, name, &speError) != 0) {
        *error = std::string(speErrorText(speError)) + ": " + file.string();
        return false;
    }
    map = std::move(loaded);
    return true;
}

}  // namespace

int commandEvaluate(int argc, char** argv) {
    CommandLine command;
    std::string error;
    if (!command.parse(argc, argv, 2,
                       {"config", "min-correlation", "intensity", "max-relative-error", "source",
                        "roi", "series", "export", "intensity-factor", "error-limit", "range-start",
                        "range-end", "out"},
                       {{"range", 2}, {"gauss", 3}}, {"help", "json", "force"}, &error))
        return fail(error);
    if (command.has("help")) return std::fputs(kEvaluateUsage, stdout), 0;
    if (command.has("out") || command.has("force"))
        return fail("evaluate schreibt die gefilterten Karten in den Ergebnisordner selbst; --out und "
                    "--force gibt es nicht mehr. Die Verteilung schreibt --export DATEI.");
    if (command.positional().size() != 1 || !command.has("config"))
        return fail(std::string("evaluate erwartet einen Ergebnisordner und --config KONFIG.lkd.\n") +
                    kEvaluateUsage);
    Options o;
    if (const std::string problem = readOptions(command, o); !problem.empty()) return fail(problem);
    const bool asJson = command.has("json");

    // The result folder and its manifest.
    const fs::path folder = command.positional()[0];
    const fs::path manifestPath = folder / "manifest.json";
    std::string manifestText;
    {
        std::ifstream file(manifestPath, std::ios::binary);
        if (!fs::is_directory(folder) || !file)
            return fail(folder.string() + " ist kein Ergebnisordner von 'growth' (manifest.json fehlt).");
        std::ostringstream buffer;
        buffer << file.rdbuf();
        manifestText = buffer.str();
    }
    std::optional<JsonValue> manifest = parseJson(manifestText, &error);
    if (!manifest || !manifest->isObject() || !manifest->find("maps") || !manifest->find("maps")->isArray())
        return fail(manifestPath.string() + " ist keine Kartenliste" +
                    (error.empty() ? std::string(".") : " (" + error + ")."));
    std::vector<ManifestMap> listed;
    for (const JsonValue& entry : manifest->find("maps")->items) {
        const ManifestMap map{entry.string("name"), entry.string("file")};
        if (!entry.isObject() || map.name.empty() || !plainFileName(map.file))
            return fail(manifestPath.string() + " enth\xC3\xA4lt einen ung\xC3\xBCltigen Karteneintrag.");
        listed.push_back(map);
    }
    auto fileOf = [&](const std::string& name) -> const ManifestMap* {
        for (const ManifestMap& map : listed)
            if (map.name == name) return &map;
        return nullptr;
    };

    // The histogram's source: a map name of the manifest (or the file name
    // of one of the per-group maps that share a name).
    const ManifestMap* source = nullptr;
    int sameName = 0;
    for (const ManifestMap& map : listed)
        if (map.name == o.source) sameName += 1, source = &map;
    if (sameName > 1)
        return fail("Die Quelle \"" + o.source + "\" gibt es mehrfach (je Dosisgruppe); bitte den "
                    "Dateinamen aus manifest.json angeben.");
    if (source == nullptr)
        for (const ManifestMap& map : listed)
            if (map.file == o.source) source = &map;
    if (source == nullptr && !isFilterMap(o.source)) {
        std::vector<std::string> names;
        for (const ManifestMap& map : listed)
            if (std::find(names.begin(), names.end(), map.name) == names.end()) names.push_back(map.name);
        std::string list;
        for (const std::string& name : names) list += "\n  " + name;
        return fail("Unbekannte Quelle \"" + o.source + "\". Karten in " + manifestPath.string() + ":" + list);
    }

    // The maps the filter reads.
    GrowthEvaluation evaluation;
    struct Needed {
        std::unique_ptr<ResultMap>* map;
        const char* name;
    };
    for (const Needed& needed : {Needed{&evaluation.equivalentDose, map_names::kEquivalentDose},
                                 Needed{&evaluation.absoluteError, map_names::kAbsoluteError},
                                 Needed{&evaluation.correlation, map_names::kGrowthCorrelation}}) {
        const ManifestMap* entry = fileOf(needed.name);
        if (entry == nullptr)
            return fail(folder.string() + " ist kein Ergebnis von 'growth': die Karte \"" +
                        needed.name + "\" fehlt in manifest.json.");
        if (!readMap(folder / entry->file, needed.name, *needed.map, &error)) return fail(error);
    }
    const std::int32_t width = evaluation.equivalentDose->width;
    const std::int32_t height = evaluation.equivalentDose->height;

    Configuration configuration;
    const std::string configPath = command.text("config");
    if (const ConfigFileError result = loadConfiguration(configPath, configuration);
        result != ConfigFileError::None)
        return fail(std::string(configFileErrorText(result)) + ": " + configPath);
    const ImageMatrix* reference = naturalReferenceImage(configuration);
    if (o.filter.intensityFactor != 0.0f &&
        (reference == nullptr || reference->width != width || reference->height != height))
        return fail("Der Intensit\xC3\xA4tsfilter braucht das erste Bild der Dosisgruppe 0 in der Gr\xC3\xB6\xC3\x9F" "e "
                    "der Karten (" + std::to_string(width) + " \xC3\x97 " + std::to_string(height) +
                    "); die Konfiguration " + configPath + " hat es nicht.");

    RoiMask mask;
    const bool withRoi = command.has("roi");
    if (withRoi) {
        createRoiMask(mask, width, height, "Regions Of Interest");
        const RoiFileError result = loadRoiFile(mask, command.text("roi"));
        if (result != RoiFileError::None)
        {
            std::string text = roiFileErrorText(result);
            if (!text.empty() && text.back() == '.') text.pop_back();
            return fail(text + ": " + command.text("roi") +
                        (result == RoiFileError::DimensionMismatch
                             ? " (die Karten haben " + std::to_string(width) + " \xC3\x97 " +
                                   std::to_string(height) + " Bildpunkte)"
                             : std::string()));
        }
    }

    if (!applyResultFilter(evaluation, reference, o.filter))
        return fail("Die Karten des Ergebnisses haben verschiedene Gr\xC3\xB6\xC3\x9F" "en.");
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
        if (!readMap(folder / source->file, source->name, readSource, &error)) return fail(error);
        if (readSource->width != width || readSource->height != height)
            return fail("Die Karte " + source->file + " hat eine andere Gr\xC3\xB6\xC3\x9F" "e als die "
                        "\xC3\x84quivalenz-Dosen.");
        sourceMap = readSource.get();
    }

    // Histogram, moments and Gauss fit as the evaluation window computes them.
    Histogram histogram(5000, 500, 200, static_cast<float>(o.rangeStart), static_cast<float>(o.rangeEnd));
    histogram.compute(*sourceMap, withRoi ? &mask : nullptr);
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

    // Distribution export: complete in a temporary file before anything is replaced.
    AtomicFile exportFile;
    std::string exportPath;
    if (command.has("export")) {
        exportPath = command.text("export");
        std::error_code ec;
        if (fs::is_directory(exportPath, ec))
            exportPath = (fs::path(exportPath) / defaultDistributionFileName(
                                                     o.filter.intensityFactor, o.filter.minimumCorrelation))
                             .string();
        if (!exportFile.open(exportPath))
            return fail("Probleme beim Erstellen/\xC3\x96" "ffnen der Datei " + exportPath);
        if (!histogram.exportDistribution(exportFile))
            return fail("Die Verteilung kann nicht geschrieben werden: " + exportPath);
    }

    // The filtered maps and the manifest, staged inside the folder.
    FolderUpdate update;
    if (!update.open(folder, &error)) return fail(error);
    std::vector<MapFile> written;
    for (const char* name : kFilterMaps) {
        const ManifestMap* entry = fileOf(name);
        for (const ResultMap* map : evaluation.maps())
            if (map->name == name) written.emplace_back(map, entry ? entry->file : fileStem(name) + ".spe");
    }
    for (const MapFile& map : written)
        if (map.map->writeSpe(update.stage(map.file).string(), 0.0f) != 0)
            return fail("Die Karte " + map.file + " kann nicht geschrieben werden.");
    {
        JsonWriter json;
        json.beginObject();
        bool filterWritten = false;
        auto writeFilter = [&] {
            json.key("resultFilter").beginObject();
            json.key("minimumCorrelation").floatValue(o.filter.minimumCorrelation);
            json.key("intensityFactor").floatValue(o.filter.intensityFactor);
            json.key("relativeErrorLimit").floatValue(o.filter.relativeErrorLimit);
            json.key("configuration").value(fs::absolute(configPath).string());
            json.endObject();
            filterWritten = true;
        };
        for (const auto& [key, value] : manifest->members) {
            if (key == "resultFilter") {
                writeFilter();
                continue;
            }
            json.key(key);
            if (key != "maps") {
                writeJson(json, value);
                continue;
            }
            std::vector<bool> done(written.size(), false);
            json.beginArray();
            for (const JsonValue& entry : value.items) {
                bool replaced = false;
                for (std::size_t k = 0; k < written.size() && !replaced; ++k)
                    if (!done[k] && entry.string("name") == written[k].map->name) {
                        writeMapEntry(json, written[k]);
                        done[k] = replaced = true;
                    }
                if (!replaced) writeJson(json, entry);
            }
            for (std::size_t k = 0; k < written.size(); ++k)
                if (!done[k]) writeMapEntry(json, written[k]);
            json.endArray();
        }
        if (!filterWritten) writeFilter();
        json.endObject();
        AtomicFile file;
        if (!file.open(update.stage("manifest.json").string()) || !file.write(json.text()) ||
            !file.commit())
            return fail("manifest.json kann nicht geschrieben werden.");
    }
    if (command.has("export") && !exportFile.commit())
        return fail("Die Verteilung kann nicht geschrieben werden: " + exportPath);
    if (!update.commit(&error))
        return fail(error + (exportPath.empty() ? std::string() : " (die Verteilung steht in " + exportPath + ")"));

    // The results.
    const std::string seriesName =
        o.series == 0 ? std::string("Gesamtdaten") : "ROI " + std::to_string(o.series);
    if (asJson) {
        JsonWriter json;
        json.beginObject().key("command").value("evaluate");
        json.key("resultFolder").value(fs::absolute(folder).string());
        json.key("configuration").value(fs::absolute(configPath).string());
        json.key("resultFilter").beginObject();
        json.key("minimumCorrelation").floatValue(o.filter.minimumCorrelation);
        json.key("intensityFactor").floatValue(o.filter.intensityFactor);
        json.key("relativeErrorLimit").floatValue(o.filter.relativeErrorLimit);
        json.key("pixelCount").value(std::int64_t(evaluation.equivalentDose->pixelCount()));
        json.key("rejectedPixels").value(rejected).endObject();
        json.key("histogram").beginObject();
        json.key("source").value(sourceName);
        json.key("rangeStart").floatValue(histogram.rangeStart);
        json.key("rangeEnd").floatValue(histogram.rangeEnd);
        json.key("cellCount").value(histogram.cellCount);
        json.key("cellWidth").floatValue(histogram.cellWidth);
        json.key("series").value(o.series).key("seriesName").value(seriesName);
        json.key("roi");
        if (withRoi) json.value(fs::absolute(command.text("roi")).string());
        else json.null();
        json.key("totalCount").value(std::int64_t(histogram.totalCount));
        json.key("roiTotals").beginArray();
        for (const int total : histogram.roiTotals) json.value(total);
        json.endArray().endObject();
        json.key("statistics").beginObject();
        json.key("valueCount").floatValue(n);
        json.key("mean").floatValue(mean);
        json.key("median").floatValue(median);
        json.key("mode").floatValue(mode);
        json.key("meanDeviation").floatValue(n >= 2 ? histogram.meanDeviation : undefined);
        json.key("standardDeviation").floatValue(n >= 2 ? histogram.standardDeviation : undefined);
        json.key("variance").floatValue(n >= 2 ? histogram.variance : undefined);
        json.key("skewness").floatValue(n >= 2 ? histogram.skewness : undefined);
        json.key("kurtosis").floatValue(n >= 2 ? histogram.kurtosis : undefined);
        json.endObject();
        json.key("gaussFit").beginObject();
        json.key("startArea").floatValue(histogram.startA);
        json.key("startCentre").floatValue(histogram.startXc);
        json.key("startWidth").floatValue(histogram.startS);
        json.key("converged").value(converged);
        json.key("iterations");
        if (fitted) json.value(histogram.fitIterations);
        else json.null();
        json.key("area").floatValue(converged ? histogram.fitA : undefined);
        json.key("centre").floatValue(converged ? histogram.fitXc : undefined);
        json.key("width").floatValue(converged ? histogram.fitS : undefined);
        json.key("areaError").floatValue(converged ? histogram.errA : undefined);
        json.key("centreError").floatValue(converged ? histogram.errXc : undefined);
        json.key("widthError").floatValue(converged ? histogram.errS : undefined);
        json.key("chiSquare").floatValue(converged ? histogram.fitChi2 : undefined);
        json.key("rSquared").floatValue(converged ? histogram.fitR2 : undefined);
        json.endObject();
        json.key("export");
        if (exportPath.empty()) json.null();
        else json.value(fs::absolute(exportPath).lexically_normal().string());
        json.key("maps").beginArray();
        for (const MapFile& map : written)
            json.beginObject().key("name").value(map.map->name).key("file").value(map.file).endObject();
        json.endArray().endObject();
        std::fputs(json.text().c_str(), stdout);
        return 0;
    }
    std::printf("Ergebnisfilter: r\xC2\xB2 min. %s, Intensit\xC3\xA4tsfaktor %s, relativer Fehler kleiner als %s%s: "
                "%lld von %zu Bildpunkten verworfen\n",
                numberText(o.filter.minimumCorrelation).c_str(), numberText(o.filter.intensityFactor).c_str(),
                numberText(o.filter.relativeErrorLimit).c_str(),
                o.filter.relativeErrorLimit == 0.0f ? " (aus)" : "", static_cast<long long>(rejected),
                evaluation.equivalentDose->pixelCount());
    std::printf("Histogramm: %s, %s bis %s, %s\n", sourceName.c_str(), numberText(histogram.rangeStart).c_str(),
                numberText(histogram.rangeEnd).c_str(), seriesName.c_str());
    std::printf("  Anzahl = %s\n  Mittelwert = %s\n  Median = %s\n  Modalwert = %s\n"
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
        std::printf("Gauss-Fit (Startwerte A = %s, xc = %s, sw = %s):", numberText(histogram.startA).c_str(),
                    numberText(histogram.startXc).c_str(), numberText(histogram.startS).c_str());
        if (!converged)
            std::printf(" fehlgeschlagen (Code %d)\n", histogram.fitIterations);
        else
            std::printf("\n  xc = %s \xC2\xB1 %s\n  sw = %s \xC2\xB1 %s\n  A = %s \xC2\xB1 %s\n  n = %d\n"
                        "  r\xC2\xB2 = %s\n  chi\xC2\xB2 = %s\n",
                        numberText(histogram.fitXc).c_str(), numberText(histogram.errXc).c_str(),
                        numberText(histogram.fitS).c_str(), numberText(histogram.errS).c_str(),
                        numberText(histogram.fitA).c_str(), numberText(histogram.errA).c_str(),
                        histogram.fitIterations, numberText(histogram.fitR2).c_str(),
                        numberText(histogram.fitChi2).c_str());
    }
    if (!exportPath.empty()) std::printf("Verteilung in %s\n", exportPath.c_str());
    std::printf("%zu gefilterte Karten in %s, manifest.json aktualisiert\n", written.size(),
                folder.string().c_str());
    return 0;
}
