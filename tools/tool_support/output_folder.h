// An output folder that appears complete or not at all: files are written
// into a temporary folder beside the target, and commit() renames it to the
// target. A folder that is destroyed without commit() removes its temporary
// folder again. An existing target is refused unless replacing was asked
// for; it is then replaced only by the complete new folder.
#pragma once

#include <filesystem>
#include <string>

class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Creates the temporary folder. False with a German reason in *error.
    bool open(const std::filesystem::path& target, bool replace, std::string* error);
    // Path of a file inside the (temporary) folder.
    std::filesystem::path file(const std::string& name) const { return temporary_ / name; }
    // Renames the temporary folder to the target. False with a reason.
    bool commit(std::string* error);

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool replace_ = false;
};
