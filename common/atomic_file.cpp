#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(const std::string& path) {
    discard();
    target_ = path;
    failed_ = false;
    std::vector<char> name(path.begin(), path.end());
    const std::string suffix = ".tmpXXXXXX";
    name.insert(name.end(), suffix.begin(), suffix.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    // mkstemp creates 0600; a saved file gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    temporary_ = name.data();
    file_ = fdopen(fd, "w+b");
    if (file_ == nullptr) {
        ::close(fd);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    return true;
}

bool AtomicFile::write(const void* data, std::size_t size) {
    if (!ok()) return false;
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
    return ok();
}

bool AtomicFile::writeAt(long offset, const void* data, std::size_t size) {
    if (!ok()) return false;
    if (std::fseek(file_, offset, SEEK_SET) != 0) failed_ = true;
    return write(data, size);
}

bool AtomicFile::commit() {
    if (!ok()) {
        discard();
        return false;
    }
    bool good = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
    good = (std::fclose(file_) == 0) && good;
    file_ = nullptr;
    if (good) good = std::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!good) {
        ::unlink(temporary_.c_str());
    }
    temporary_.clear();
    return good;
}

void AtomicFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}
