// lumikarten-batch plateau: a straight line per pixel through the equivalent
// doses of several growth results.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lumikarten/calc/plateau_calculation.h"
#include "tools/lumikarten_batch/batch_support.h"
#include "tools/lumikarten_batch/commands.h"
#include "tools/lumikarten_batch/result_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlateauUsage =
    "Aufruf: lumikarten-batch plateau ORDNER1 ORDNER2 [...] --out ORDNER [Optionen]\n"
    "\n"
    "Passt je Bildpunkt eine Gerade an die Äquivalenzdosen mehrerer Ergebnisse von\n"
    "'growth' an (x = 0, 1, ... in der angegebenen Reihenfolge, gewichtet mit ihren\n"
    "absoluten Fehlern).\n"
    "\n"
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

// Reads the equivalent doses and their absolute errors of a growth result.
bool readGrowthResult(const fs::path& source, GrowthEvaluation& e, std::string* error) {
    ResultFolder result;
    if (!readResultFolder(source, result, error)) return false;
    for (auto [map, name] : {std::pair{&e.equivalentDose, map_names::kEquivalentDose},
                             std::pair{&e.absoluteError, map_names::kAbsoluteError}}) {
        const ListedMap* listed = result.find(name);
        if (listed == nullptr) {
            *error = source.string() + " ist kein Ergebnis von 'growth': die Karte \"" + name +
                     "\" fehlt in manifest.json.";
            return false;
        }
        if (!readMapFile(source / listed->file, name, *map, error)) return false;
    }
    return true;
}

}  // namespace

int runPlateau(int argc, const char* const* argv) {
    std::string out;
    MapOutputGiven output;
    std::int64_t threads = 0;
    double tolerance = FitPrecision::kDefaultTolerance;
    CommandOptions options;
    options.flag("help");
    options.flag("force");
    options.text("out", out);
    addToleranceOption(options, tolerance);
    addThreadOption(options, threads);
    addMapOutputOptions(options, output);
    if (const auto problem = options.parse(argc, argv)) return fail(*problem);
    if (options.has("help")) return printUsage(kPlateauUsage);
    if (!options.has("out")) return fail(std::string("plateau erwartet --out.\n") + kPlateauUsage);
    MapFormats formats;
    if (const auto problem = readMapOutputOptions(options, output, formats)) return fail(*problem);
    FitPrecision precision;
    if (const auto problem = readToleranceOption(options, tolerance, precision)) return fail(*problem);

    std::string error;
    std::vector<GrowthEvaluation> evaluations(options.positional().size());
    std::vector<const GrowthEvaluation*> selected;
    for (std::size_t i = 0; i < evaluations.size(); ++i) {
        if (!readGrowthResult(options.positional()[i], evaluations[i], &error)) return fail(error);
        selected.push_back(&evaluations[i]);
    }
    CalculationCheck check;
    reportRefinement(precision);
    auto plateau = calculatePlateau(selected, static_cast<std::int32_t>(threads), &check, precision);
    if (!plateau) return fail(check.message);

    OutputFolder folder;
    if (!folder.open(out, options.has("force"), &error)) return fail(error);
    std::vector<MapFile> maps;
    for (std::int32_t i = 0; i < plateau->evaluationCount; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "-%02d", i + 1);
        maps.emplace_back(plateau->doseCopies[i].get(), "dose-copy" + std::string(number), -1,
                          "doseCopy");
        maps.emplace_back(plateau->errorCopies[i].get(), "error-copy" + std::string(number), -1,
                          "errorCopy");
    }
    maps.emplace_back(plateau->parameterMaps[0].get(), "intercept", -1, "intercept");
    maps.emplace_back(plateau->parameterMaps[1].get(), "slope", -1, "slope");
    maps.emplace_back(plateau->parameterErrorMaps[0].get(), "intercept-error", -1,
                      "interceptError");
    maps.emplace_back(plateau->parameterErrorMaps[1].get(), "slope-error", -1, "slopeError");
    maps.emplace_back(plateau->rSquaredMap.get(), "r-squared", -1, "rSquared");

    Json manifest;
    manifest["command"] = "plateau";
    Json sources = Json::array();
    for (const std::string& source : options.positional())
        sources.push_back(fs::absolute(source).string());
    manifest["settings"] = {{"evaluations", sources}};
    addPrecisionSettings(manifest["settings"], precision);
    const FilePlace place = [&](const std::string& name) { return folder.file(name); };
    if (!writeMapFiles(maps, formats, place, &error)) return fail(error);
    manifest["maps"] = mapList(maps);
    if (!writeJsonFile(folder.file("manifest.json"), manifest, &error) || !folder.commit(&error))
        return fail(error);
    std::printf("Plateau aus %d Auswertungen in %s\n", plateau->evaluationCount, out.c_str());
    return 0;
}
