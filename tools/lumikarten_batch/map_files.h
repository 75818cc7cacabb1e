// Result maps as files: every map a one-frame 32-bit float SPE file with a file
// name made from its German name, and the folder's manifest.json that lists
// every map's name, file, size and value ranges with the settings of the run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lumikarten/calc/result_maps.h"
#include "tools/tool_support/json_writer.h"

struct MapFile {
    MapFile(const ResultMap* map_, std::string file_, std::int32_t doseGroup_ = -1,
            std::string role_ = {})
        : map(map_), file(std::move(file_)), doseGroup(doseGroup_), role(std::move(role_)) {}

    const ResultMap* map = nullptr;
    std::string file;             // name inside the folder
    std::int32_t doseGroup = -1;  // for the per-group growth maps
    std::string role;             // for unnamed maps (plateau)
};

// ASCII file stem of a map name: "Äquivalenz-Dosen" → "aequivalenz-dosen",
// "chi² der Anpassungs-Routine" → "chi2-der-anpassungs-routine".
std::string fileStem(const std::string& name);

// Writes every map into folder; false with the file name in *error.
bool writeMapFiles(const std::vector<MapFile>& maps, const std::filesystem::path& folder,
                   std::string* error);
// The "maps" array of a manifest.
void writeMapList(JsonWriter& json, const std::vector<MapFile>& maps);
// One object of that array.
void writeMapEntry(JsonWriter& json, const MapFile& entry);
