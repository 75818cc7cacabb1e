// lumikarten-batch info: what an SPE file or a configuration holds.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lumikarten/image/spe_file.h"
#include "tools/lumikarten_batch/batch_support.h"
#include "tools/lumikarten_batch/commands.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kInfoUsage =
    "Aufruf: lumikarten-batch info DATEI [--json]\n"
    "\n"
    "Für eine SPE-Datei: Größe, Datentyp, Bildzahl, Belichtung und je Bild Minimum,\n"
    "Maximum und Mittelwert. Für eine Konfiguration (.lkd): Version, Dosisgruppen mit\n"
    "Namen, Bestrahlungsdauern und beiden Zeitschienen, und ob Ausleuchtkurven-\n"
    "Ergebnisse enthalten sind. --json gibt dasselbe als ein JSON-Objekt aus.\n";

int infoSpe(const std::string& path, bool asJson) {
    SpeError speError = SpeError::None;
    const auto header = readSpeHeader(path, &speError);
    if (!header) return fail(std::string(speErrorText(speError)) + " " + path);
    const std::int64_t frames = std::min<std::int64_t>(header->framesInFile(), INT32_MAX);
    Json json;
    json["file"] = path;
    json["kind"] = "spe";
    json["width"] = header->width;
    json["height"] = header->height;
    json["dataType"] = header->dataType;
    json["frames"] = frames;
    json["framesInHeader"] = header->frameCount;
    json["exposure"] = floatJson(header->exposure);
    json["frameStats"] = Json::array();
    if (!asJson) {
        std::printf(
            "SPE-Datei %s\n  Größe %d × %d, Datentyp %d, %lld Bild(er) "
            "(Kopf: %d), Belichtung %g s\n",
            path.c_str(), header->width, header->height, header->dataType,
            static_cast<long long>(frames), header->frameCount, double(header->exposure));
    }
    for (std::int64_t k = 0; k < frames; ++k) {
        ImageMatrix frame;
        if (frame.readSpeFrame(path, static_cast<std::int32_t>(k), "", &speError) != 0)
            return fail(std::string(speErrorText(speError)) + " " + path);
        double sum = 0.0;
        for (std::size_t i = 0; i < frame.pixelCount(); ++i) sum += frame.rows.data()[i];
        const double mean = sum / double(frame.pixelCount());
        json["frameStats"].push_back({{"frame", k},
                                      {"minimum", floatJson(frame.minimum)},
                                      {"maximum", floatJson(frame.maximum)},
                                      {"mean", numberJson(mean)}});
        if (!asJson)
            std::printf("  Bild %lld: Minimum %g, Maximum %g, Mittelwert %.6g\n",
                        static_cast<long long>(k + 1), double(frame.minimum), double(frame.maximum),
                        mean);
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
    return infoSpe(path, options.has("json"));
}
