#include "lumikarten/image/image_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "lumikarten/image/spe_file.h"
#include "lumikarten/image/tiff_stack.h"

namespace {

// Classic and BigTIFF, little- and big-endian.
bool startsLikeTiff(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         std::fclose);
    unsigned char magic[4] = {};
    if (!file || std::fread(magic, 1, 4, file.get()) != 4) return false;
    static const unsigned char kMagics[4][4] = {
        {'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'M', 'M', 0, 43}};
    for (const auto& m : kMagics)
        if (std::memcmp(magic, m, 4) == 0) return true;
    return false;
}

}  // namespace

ImageFileOpening openImageFile(const std::string& path) {
    // An SPE header begins with camera settings that never spell a TIFF mark.
    if (startsLikeTiff(path)) return openTiffStack(path);
    return spe::openSpeFile(path);
}

ImageFileOpening refusedOpening(ImageFileError error, std::string message) {
    ImageFileOpening opening;
    opening.error = error;
    opening.message = message.empty() ? imageFileErrorText(error) : std::move(message);
    return opening;
}
