// Reading a result folder that an earlier command wrote: its manifest.json
// and the maps it lists, for the commands that build on a growth result
// (plateau, evaluate).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/tool_support/json_output.h"

// A map entry of a manifest.
struct ListedMap {
    std::string name;
    std::string file;                // its data file (SPE or TIFF)
    std::vector<std::string> files;  // every file of the map; older manifests list only "file"
};

struct ResultFolder {
    std::filesystem::path folder;
    Json manifest;
    std::vector<ListedMap> maps;

    // The first map of that name, or null.
    const ListedMap* find(const std::string& name) const;
};

// Reads folder/manifest.json. False with a German reason when the folder or
// its manifest is missing, the manifest is no JSON object with a "maps"
// array, or an entry has no name or a data file that is not a plain file
// name inside the folder.
bool readResultFolder(const std::filesystem::path& folder, ResultFolder& result,
                      std::string* error);
