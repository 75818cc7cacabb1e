#include "tools/lumikarten_batch/map_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "tools/lumikarten_batch/tiff_map.h"
#if LK_BATCH_PICTURES
#include "tools/lumikarten_batch/map_pictures.h"
#endif

namespace {

std::string lowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

}  // namespace

bool parseMapFormat(const std::string& text, MapFormats& formats) {
    if (text != "spe" && text != "tiff" && text != "both") return false;
    formats.spe = text != "tiff";
    formats.tiff = text != "spe";
    return true;
}

std::string fileStem(const std::string& name) {
    static const struct {
        const char* utf8;
        const char* ascii;
    } kReplacements[] = {{"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"Ä", "ae"},
                         {"Ö", "oe"}, {"Ü", "ue"}, {"ß", "ss"}, {"²", "2"}};
    std::string stem;
    for (std::size_t i = 0; i < name.size();) {
        bool replaced = false;
        for (const auto& r : kReplacements) {
            const std::string_view utf8(r.utf8);
            if (name.compare(i, utf8.size(), utf8) == 0) {
                stem += r.ascii;
                i += utf8.size();
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        const auto c = static_cast<unsigned char>(name[i++]);
        if (std::isalnum(c) && c < 0x80) {
            stem += static_cast<char>(std::tolower(c));
        } else if (!stem.empty() && stem.back() != '-') {
            stem += '-';
        }
    }
    while (!stem.empty() && stem.back() == '-') stem.pop_back();
    return stem.empty() ? "karte" : stem;
}

bool writeMapFiles(std::vector<MapFile>& maps, const MapFormats& formats, const FilePlace& place,
                   std::string* error) {
    for (MapFile& entry : maps) {
        entry.files.clear();
        const auto failed = [&](const std::string& file) {
            if (error) *error = "Die Karte " + file + " kann nicht geschrieben werden.";
            return false;
        };
        if (formats.spe) {
            const std::string file = entry.stem + ".spe";
            if (entry.map->writeSpe(place(file).string(), 0.0f) != 0) return failed(file);
            entry.files.push_back(file);
        }
        if (formats.tiff) {
            const std::string file = entry.stem + ".tif";
            if (!writeTiffMap(*entry.map, place(file).string(), nullptr)) return failed(file);
            entry.files.push_back(file);
        }
        if (formats.png) {
            const std::string file = entry.stem + ".png";
#if LK_BATCH_PICTURES
            std::optional<ValueRange> range = formats.pngRange;
            if (!range)
                range = percentileRange(*entry.map, kPictureLowerPercentile,
                                        kPictureUpperPercentile, kPictureFences);
            // A map without a finite value: every pixel is drawn black.
            if (!range) range = ValueRange{0.0f, 1.0f};
            if (!writeMapPicture(*entry.map, place(file).string(), range->start, range->end))
                return failed(file);
            entry.picture = range;
            entry.pictureRangeGiven = formats.pngRange.has_value();
#else
            return failed(file);  // refused with the options already
#endif
            entry.files.push_back(file);
        }
    }
    return true;
}

Json mapEntry(const MapFile& entry) {
    const ResultMap& map = *entry.map;
    Json json;
    json["name"] = map.name;
    json["file"] = entry.files.empty() ? std::string() : entry.files.front();
    json["files"] = entry.files;
    if (entry.doseGroup >= 0) json["doseGroup"] = entry.doseGroup;
    if (!entry.role.empty()) json["role"] = entry.role;
    json["width"] = map.width;
    json["height"] = map.height;
    json["minimum"] = floatJson(map.minimum);
    json["maximum"] = floatJson(map.maximum);
    json["displayMinimum"] = floatJson(map.displayMinimum);
    json["displayMaximum"] = floatJson(map.displayMaximum);
    if (entry.picture) {
        char percentiles[96];
        std::snprintf(percentiles, sizeof percentiles,
                      "percentiles %g %g, at most %g interquartile ranges beyond the quartiles",
                      kPictureLowerPercentile, kPictureUpperPercentile, kPictureFences);
        json["picture"] = {{"minimum", floatJson(entry.picture->start)},
                           {"maximum", floatJson(entry.picture->end)},
                           {"range", entry.pictureRangeGiven ? "given" : percentiles}};
    }
    return json;
}

Json mapList(const std::vector<MapFile>& maps) {
    Json list = Json::array();
    for (const MapFile& entry : maps) list.push_back(mapEntry(entry));
    return list;
}

bool readMapFile(const std::filesystem::path& file, const std::string& name,
                 std::unique_ptr<ResultMap>& map, std::string* error) {
    auto loaded = std::make_unique<ResultMap>();
    const std::string extension = lowerExtension(file);
    if (extension == ".tif" || extension == ".tiff") {
        if (!readTiffMap(file.string(), name, *loaded, error)) return false;
    } else {
        SpeError speError = SpeError::None;
        if (loaded->readSpeFrame(file.string(), 0, name, &speError) != 0) {
            if (error) *error = std::string(speErrorText(speError)) + ": " + file.string();
            return false;
        }
    }
    map = std::move(loaded);
    return true;
}
