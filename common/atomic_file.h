// Writing a file so that a failure never destroys what was there before.
//
// AtomicFile writes into a temporary file in the target's folder; commit()
// flushes it to disk and renames it over the target. Until then the target is
// untouched, and a writer that is destroyed without commit() (an error, an
// exception, a full disk) removes its temporary file again.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside path. False when it cannot be created
    // (missing folder, no permission).
    bool open(const std::string& path);

    // Appends bytes; false once any write has failed (the failure sticks).
    bool write(const void* data, std::size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    // Writes at an absolute position of the temporary file (for headers).
    bool writeAt(long offset, const void* data, std::size_t size);

    // Flushes, syncs and renames over the target. False, and the target
    // untouched, when anything failed.
    bool commit();

    bool ok() const { return file_ != nullptr && !failed_; }

private:
    void discard();

    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temporary_;
    bool failed_ = false;
};
