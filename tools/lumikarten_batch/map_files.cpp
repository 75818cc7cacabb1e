#include "tools/lumikarten_batch/map_files.h"

#include <cctype>

std::string fileStem(const std::string& name) {
    static const struct {
        const char* utf8;
        const char* ascii;
    } kReplacements[] = {{"\xC3\xA4", "ae"}, {"\xC3\xB6", "oe"}, {"\xC3\xBC", "ue"},
                         {"\xC3\x84", "ae"}, {"\xC3\x96", "oe"}, {"\xC3\x9C", "ue"},
                         {"\xC3\x9F", "ss"}, {"\xC2\xB2", "2"}};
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

bool writeMapFiles(const std::vector<MapFile>& maps, const std::filesystem::path& folder,
                   std::string* error) {
    for (const MapFile& entry : maps) {
        if (entry.map->writeSpe((folder / entry.file).string(), 0.0f) != 0) {
            if (error) *error = "Die Karte " + entry.file + " kann nicht geschrieben werden.";
            return false;
        }
    }
    return true;
}

void writeMapList(JsonWriter& json, const std::vector<MapFile>& maps) {
    json.key("maps").beginArray();
    for (const MapFile& entry : maps) writeMapEntry(json, entry);
    json.endArray();
}

void writeMapEntry(JsonWriter& json, const MapFile& entry) {
    const ResultMap& map = *entry.map;
    json.beginObject();
    json.key("name").value(map.name);
    json.key("file").value(entry.file);
    if (entry.doseGroup >= 0) json.key("doseGroup").value(entry.doseGroup);
    if (!entry.role.empty()) json.key("role").value(entry.role);
    json.key("width").value(map.width).key("height").value(map.height);
    json.key("minimum").value(double(map.minimum)).key("maximum").value(double(map.maximum));
    json.key("displayMinimum").value(double(map.displayMinimum));
    json.key("displayMaximum").value(double(map.displayMaximum));
    json.endObject();
}
