// Replacing and adding files in an existing folder (a result folder that a
// later step completes) so that the folder shows either all new files or the
// old state, never a mix.
//
// Every new file is first written completely into a hidden staging folder
// inside the target folder. commit() then moves each replaced file aside and
// the new one into place, in the order the files were staged (stage the
// index file, such as manifest.json, last); these are renames within one file
// system, which need no space. A file marked with remove() is moved aside
// without a successor. Should a rename still fail, the files already moved
// are put back. Without commit() (an error while writing) the staging
// folder is removed and the folder stays as it was.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class FolderUpdate {
public:
    FolderUpdate() = default;
    ~FolderUpdate();
    FolderUpdate(const FolderUpdate&) = delete;
    FolderUpdate& operator=(const FolderUpdate&) = delete;

    // Creates the staging folder inside folder. False with a German reason.
    bool open(const std::filesystem::path& folder, std::string* error);
    // Where to write the new version of the file named name (a plain file
    // name) before commit().
    std::filesystem::path stage(const std::string& name);
    // Removes the file named name (a plain file name) from the folder at
    // commit(), in its turn among the staged files; nothing when it is absent.
    void remove(const std::string& name);
    // Moves every staged file into the folder. False with a reason, and the
    // folder as before, when that failed.
    bool commit(std::string* error);

private:
    std::filesystem::path folder_;
    std::filesystem::path staging_;
    struct Change {
        std::string name;
        bool removal = false;
    };
    std::vector<Change> changes_;
};
