/*
 * Stages output in a hidden folder beside the target, then moves it into place with one rename on
 * commit. open must succeed before file() or commit() is used. The destructor deletes the staging
 * folder unless a successful commit cleared it. When replacing, the old target is renamed aside
 * and deleted only after the new folder is in place, so a failed rename can bring it back.
 */
#include "tools/tool_support/output_folder.h"

#include <unistd.h>

#include <system_error>

namespace fs = std::filesystem;

// Errors are ignored because a destructor cannot report them.
OutputFolder::~OutputFolder() {
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove_all(temporary_, ignored);
    }
}

bool OutputFolder::open(const fs::path& target, bool replace, std::string* error) {
    std::error_code ec;
    // Absolute, normalized paths make spellings such as "out" and "x/../out" name the same folder.
    target_ = fs::absolute(target, ec).lexically_normal();
    if (!target_.has_filename()) target_ = target_.parent_path();  // "out/" names "out"
    // Refuses the filesystem root: "/" has no filename, its parent is "/" again, and that equals
    // the root path.
    if (ec || target_.filename().empty() || target_ == target_.root_path()) {
        if (error) *error = "Ungültiger Ausgabeordner: " + target.string();
        return false;
    }
    replace_ = replace;
    // This is only an early check; commit checks again because the target may appear in the
    // meantime.
    if (fs::exists(target_, ec) && !replace) {
        if (error)
            *error = "Der Ausgabeordner " + target_.string() +
                     " existiert bereits (--force ersetzt ihn).";
        return false;
    }
    const fs::path parent = target_.parent_path();
    if (!fs::is_directory(parent, ec)) {
        if (error) *error = "Den Ordner " + parent.string() + " gibt es nicht.";
        return false;
    }
    // create_directory fails on an existing name, so up to 100 names are tried. The process id
    // keeps concurrent runs apart, and the attempt number skips leftovers. Target /x/out in
    // process 4242 tries /x/.out.tmp-4242-0 first.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = parent / ("." + target_.filename().string() + ".tmp-" +
                                       std::to_string(::getpid()) + "-" + std::to_string(attempt));
        if (fs::create_directory(candidate, ec)) {
            temporary_ = candidate;
            return true;
        }
    }
    if (error) *error = "Im Ordner " + parent.string() + " kann nicht geschrieben werden.";
    return false;
}

bool OutputFolder::commit(std::string* error) {
    std::error_code ec;
    fs::path backup;
    if (fs::exists(target_, ec)) {
        if (!replace_) {
            if (error) *error = "Der Ausgabeordner " + target_.string() + " existiert bereits.";
            return false;
        }
        // The backup lies in the same parent folder, so the renames stay on one filesystem.
        backup = temporary_;
        backup += ".old";
        fs::rename(target_, backup, ec);
        if (ec) {
            if (error) *error = "Der alte Ausgabeordner kann nicht ersetzt werden: " + ec.message();
            return false;
        }
    }
    fs::rename(temporary_, target_, ec);
    if (ec) {
        // Moves the old target back if the new folder could not take its place.
        if (!backup.empty()) fs::rename(backup, target_, ec);
        if (error) *error = "Der Ausgabeordner kann nicht angelegt werden: " + ec.message();
        return false;
    }
    // Cleared so that the destructor leaves the committed folder alone.
    temporary_.clear();
    if (!backup.empty()) fs::remove_all(backup, ec);
    return true;
}
