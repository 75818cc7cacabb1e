#include "tools/tool_support/folder_update.h"

#include <unistd.h>

#include <system_error>

namespace fs = std::filesystem;

FolderUpdate::~FolderUpdate() {
    if (!staging_.empty()) {
        std::error_code ignored;
        fs::remove_all(staging_, ignored);
    }
}

bool FolderUpdate::open(const fs::path& folder, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        if (error) *error = "Den Ordner " + folder.string() + " gibt es nicht.";
        return false;
    }
    folder_ = folder;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            folder / (".update.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
        if (fs::create_directory(candidate, ec)) {
            staging_ = candidate;
            fs::create_directory(staging_ / "old", ec);
            if (!ec) return true;
            break;
        }
    }
    if (error) *error = "Im Ordner " + folder.string() + " kann nicht geschrieben werden.";
    return false;
}

fs::path FolderUpdate::stage(const std::string& name) {
    changes_.push_back({name, false});
    return staging_ / name;
}

void FolderUpdate::remove(const std::string& name) {
    changes_.push_back({name, true});
}

bool FolderUpdate::commit(std::string* error) {
    std::error_code ec;
    // For each file: whether an old version was moved aside, whether the new
    // one is in place.
    std::vector<std::pair<bool, bool>> done;
    for (const Change& change : changes_) {
        const fs::path target = folder_ / change.name;
        const fs::path old = staging_ / "old" / change.name;
        bool movedAside = false;
        if (fs::exists(target, ec)) {
            fs::rename(target, old, ec);
            if (ec) break;
            movedAside = true;
        }
        ec.clear();
        if (change.removal) {
            done.emplace_back(movedAside, false);
            continue;
        }
        fs::rename(staging_ / change.name, target, ec);
        done.emplace_back(movedAside, !ec);
        if (ec) break;
    }
    if (!ec) return true;
    const std::string reason = ec.message();
    // Put back what was moved, newest first.
    for (std::size_t k = done.size(); k-- > 0;) {
        std::error_code ignored;
        const fs::path target = folder_ / changes_[k].name;
        if (done[k].second) fs::remove(target, ignored);
        if (done[k].first) fs::rename(staging_ / "old" / changes_[k].name, target, ignored);
    }
    if (error)
        *error = "Der Ordner " + folder_.string() + " kann nicht aktualisiert werden: " + reason;
    return false;
}
