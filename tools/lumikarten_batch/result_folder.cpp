#include "tools/lumikarten_batch/result_folder.h"

#include <fstream>
#include <sstream>

namespace {

// A manifest's file must name a file inside the folder.
bool plainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

std::string stringMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

const ListedMap* ResultFolder::find(const std::string& name) const {
    for (const ListedMap& map : maps)
        if (map.name == name) return &map;
    return nullptr;
}

bool readResultFolder(const std::filesystem::path& folder, ResultFolder& result,
                      std::string* error) {
    const std::filesystem::path manifestPath = folder / "manifest.json";
    std::ifstream file(manifestPath, std::ios::binary);
    if (!std::filesystem::is_directory(folder) || !file) {
        *error = folder.string() + " ist kein Ergebnisordner von 'growth' (manifest.json fehlt).";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    Json manifest;
    try {
        manifest = Json::parse(text.str());
    } catch (const Json::parse_error& e) {
        *error = manifestPath.string() + " ist keine Kartenliste (kein JSON an Stelle " +
                 std::to_string(e.byte) + ").";
        return false;
    }
    if (!manifest.is_object() || !manifest.contains("maps") || !manifest["maps"].is_array()) {
        *error = manifestPath.string() + " ist keine Kartenliste.";
        return false;
    }
    std::vector<ListedMap> maps;
    for (const Json& entry : manifest["maps"]) {
        ListedMap map;
        if (entry.is_object()) {
            map.name = stringMember(entry, "name");
            map.file = stringMember(entry, "file");
            if (const auto files = entry.find("files"); files != entry.end() && files->is_array())
                for (const Json& name : *files)
                    map.files.push_back(name.is_string() ? name.get<std::string>() : std::string());
            else
                map.files.push_back(map.file);
        }
        bool plain = plainFileName(map.file);
        for (const std::string& name : map.files) plain = plain && plainFileName(name);
        if (map.name.empty() || !plain) {
            *error = manifestPath.string() + " enthält einen ungültigen Karteneintrag.";
            return false;
        }
        maps.push_back(std::move(map));
    }
    result.folder = folder;
    result.manifest = std::move(manifest);
    result.maps = std::move(maps);
    return true;
}
