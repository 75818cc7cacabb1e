// lumikarten-batch info: what a camera file (SPE, TIFF stack) or a configuration holds.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lumikarten/image/image_file.h"
#include "tools/lumikarten_batch/batch_support.h"
#include "tools/lumikarten_batch/commands.h"

namespace fs = std::filesystem;

namespace {

// %g, as the other numbers of the text output.
std::string gText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

constexpr const char* kInfoUsage =
    "Aufruf: lumikarten-batch info DATEI [--json]\n"
    "\n"
    "Für eine Kameradatei (SPE, auch Version 3.0, oder TIFF-Stapel): Größe, Pixelformat,\n"
    "Bildzahl, Belichtung, bei SPE Version, Schrittweite und Regionen, und je Bild\n"
    "Minimum, Maximum und Mittelwert, bei SPE 3.0 mit Zeitstempeln auch den\n"
    "Belichtungsbeginn. Für eine Konfiguration (.lkd): Version, Dosisgruppen mit\n"
    "Namen, Bestrahlungsdauern und beiden Zeitschienen, und ob Ausleuchtkurven-\n"
    "Ergebnisse enthalten sind. --json gibt dasselbe als ein JSON-Objekt aus.\n";

int infoImageFile(const std::string& path, bool asJson) {
    ImageFileOpening opening = openImageFile(path);
    if (!opening.file) return fail(opening.message + " " + path);
    ImageFile& file = *opening.file;
    const ImageFileFacts& facts = file.facts();
    const bool spe = facts.kind == ImageFileKind::Spe;
    const std::int64_t frames = std::min<std::int64_t>(facts.framesInFile, INT32_MAX);
    Json json;
    json["file"] = path;
    json["kind"] = spe ? "spe" : "tiff";
    json["width"] = facts.width;
    json["height"] = facts.height;
    json["pixelFormat"] = facts.pixelFormat;
    if (spe) {
        json["dataType"] = facts.dataType;
        json["version"] = floatJson(facts.headerVersion);
        json["frameBytes"] = facts.frameBytes;
        json["stride"] = facts.frameStride;
        json["regions"] = facts.regions;
    } else {
        json["compression"] = facts.compression;
        json["tiled"] = facts.tiled;
    }
    json["frames"] = frames;
    json["framesInHeader"] = facts.frameCount;
    json["exposure"] = facts.exposure ? floatJson(*facts.exposure) : Json(nullptr);
    json["frameStats"] = Json::array();
    const std::string exposure =
        facts.exposure ? gText(*facts.exposure) + " s" : std::string("unbekannt");
    if (!asJson && spe) {
        std::printf(
            "SPE-Datei %s\n  Größe %d × %d, Datentyp %d (%s), %lld Bild(er) (Kopf: %d), "
            "Belichtung %s\n  Version %g, Bildlänge %llu Byte, Schrittweite %llu Byte, "
            "%d Region(en)\n",
            path.c_str(), facts.width, facts.height, facts.dataType, facts.pixelFormat.c_str(),
            static_cast<long long>(frames), facts.frameCount, exposure.c_str(),
            double(facts.headerVersion), static_cast<unsigned long long>(facts.frameBytes),
            static_cast<unsigned long long>(facts.frameStride), facts.regions);
    } else if (!asJson) {
        std::printf(
            "TIFF-Datei %s\n  Größe %d × %d, Pixelformat %s, Kompression %s, %s, %lld Bild(er), "
            "Belichtung %s\n",
            path.c_str(), facts.width, facts.height, facts.pixelFormat.c_str(),
            facts.compression.c_str(), facts.tiled ? "Kacheln" : "Streifen",
            static_cast<long long>(frames), exposure.c_str());
    }
    for (std::int64_t k = 0; k < frames; ++k) {
        ImageMatrix frame;
        if (const ImageFileError error = file.readFrame(static_cast<std::int32_t>(k), frame, "");
            error != ImageFileError::None)
            return fail(std::string(imageFileErrorText(error)) + " " + path);
        double sum = 0.0;
        for (std::size_t i = 0; i < frame.pixelCount(); ++i) sum += frame.rows.data()[i];
        const double mean = sum / double(frame.pixelCount());
        Json stats = {{"frame", k},
                      {"minimum", floatJson(frame.minimum)},
                      {"maximum", floatJson(frame.maximum)},
                      {"mean", numberJson(mean)}};
        // The exposure start in seconds, when the camera stamped it with a known resolution.
        std::string started;
        if (const auto metadata = file.frameMetadata(static_cast<std::int32_t>(k))) {
            if (metadata->exposureStarted && facts.timeStampResolution > 0.0) {
                const double seconds = double(*metadata->exposureStarted) / facts.timeStampResolution;
                stats["exposureStarted"] = numberJson(seconds);
                started = ", Belichtungsbeginn " + gText(seconds) + " s";
            }
            if (metadata->frameTrackingNumber)
                stats["frameTrackingNumber"] = *metadata->frameTrackingNumber;
        }
        json["frameStats"].push_back(std::move(stats));
        if (!asJson)
            std::printf("  Bild %lld: Minimum %g, Maximum %g, Mittelwert %.6g%s\n",
                        static_cast<long long>(k + 1), double(frame.minimum), double(frame.maximum),
                        mean, started.c_str());
    }
    if (asJson) std::fputs(jsonText(json).c_str(), stdout);
    return 0;
}

int infoLkd(const std::string& path, bool asJson) {
    Configuration configuration;
    std::string error;
    if (!loadConfig(path, configuration, &error)) return fail(error);
    char version[4] = "?.?";
    if (std::ifstream file(path, std::ios::binary); file) {
        unsigned char header[26] = {};
        if (file.read(reinterpret_cast<char*>(header), sizeof header)) {
            version[0] = static_cast<char>(header[22]);
            version[2] = static_cast<char>(header[24]);
        }
    }
    Json json;
    json["file"] = path;
    json["kind"] = "lkd";
    json["version"] = version;
    json["doseGroups"] = Json::array();
    if (!asJson) std::printf("Konfiguration %s (Version %s)\n", path.c_str(), version);
    for (std::int32_t g = 0; g < configuration.doseGroupCount; ++g) {
        const DoseGroup& group = *configuration.group(g);
        Json entry;
        entry["index"] = g;
        entry["name"] = group.name;
        entry["irradiationDuration"] = floatJson(group.irradiationDuration);
        if (!asJson)
            std::printf("  Dosisgruppe %d: %s, Bestrahlungsdauer %g s\n", g, group.name.c_str(),
                        double(group.irradiationDuration));
        for (const bool normalisation : {false, true}) {
            const Timeline& timeline = normalisation ? group.normalisation : group.measurement;
            Json images = Json::array();
            if (!asJson)
                std::printf("    %s: %d Bild(er)\n",
                            normalisation ? "Normierungsdaten" : "Messdaten", timeline.count);
            for (std::int32_t s = 0; s < timeline.count; ++s) {
                const TimelineImage& image = *timeline.at(s);
                const std::int32_t w = image.image ? image.image->width : 0;
                const std::int32_t h = image.image ? image.image->height : 0;
                const std::string name = image.image ? image.image->name : "";
                images.push_back({{"name", name},
                                  {"width", w},
                                  {"height", h},
                                  {"exposure", floatJson(image.exposure)},
                                  {"timeOffset", floatJson(image.timeOffset)},
                                  {"readoutNoise", floatJson(image.readoutNoise)}});
                if (!asJson)
                    std::printf(
                        "      %3d %s: %d × %d, Belichtung %g s, Zeit-Offset %g s, "
                        "Ausleserauschen %g\n",
                        s + 1, name.c_str(), w, h, double(image.exposure), double(image.timeOffset),
                        double(image.readoutNoise));
            }
            entry[normalisation ? "normalisation" : "measurement"] = std::move(images);
        }
        json["doseGroups"].push_back(std::move(entry));
    }
    const bool shineDown = configuration.shineDown.present != 0;
    json["shineDownResults"] = shineDown;
    if (asJson)
        std::fputs(jsonText(json).c_str(), stdout);
    else
        std::printf("  Ausleuchtkurven-Ergebnisse: %s\n", shineDown ? "ja" : "nein");
    return 0;
}

}  // namespace

int runInfo(int argc, const char* const* argv) {
    CommandOptions options;
    options.flag("help");
    options.flag("json");
    if (const auto problem = options.parse(argc, argv)) return fail(*problem);
    if (options.has("help")) return printUsage(kInfoUsage);
    if (options.positional().size() != 1)
        return fail(std::string("info erwartet genau eine Datei.\n") + kInfoUsage);
    const std::string path = options.positional()[0];
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".lkd") return infoLkd(path, options.has("json"));
    return infoImageFile(path, options.has("json"));
}
