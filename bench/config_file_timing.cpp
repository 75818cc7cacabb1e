// Wall and processor time of loading and saving one configuration data file
// (.lkd), the way the main window and the batch tool do it. Rounds alternate
// load and save; the best round of each counts (the machine's speed varies
// with the load on the host).
//
//   build-*/bin/config_file_timing FILE.lkd [--rounds N] [--save-to OUT.lkd]
//
// Without --save-to the copy goes into the folder of FILE as FILE.copy.lkd and
// is removed at the end. The copy is compared with FILE byte for byte.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/process_time.h"
#include "lumikarten/config/config_file.h"

namespace {

bool sameBytes(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), std::streamsize(ba.size()));
        fb.read(bb.data(), std::streamsize(bb.size()));
        if (fa.gcount() != fb.gcount()) return false;
        if (fa.gcount() == 0) return fa.eof() && fb.eof();
        if (std::memcmp(ba.data(), bb.data(), std::size_t(fa.gcount())) != 0) return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    std::string copy;
    int rounds = 3;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++k]));
        } else if (std::strcmp(argv[k], "--save-to") == 0 && k + 1 < argc) {
            copy = argv[++k];
        } else {
            path = argv[k];
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: config_file_timing FILE.lkd [--rounds N] [--save-to OUT.lkd]\n");
        return 2;
    }
    const bool removeCopy = copy.empty();
    if (copy.empty()) copy = path + ".copy.lkd";

    Timing load;
    Timing save;
    std::size_t pixels = 0;
    for (int round = 0; round < rounds; ++round) {
        Configuration configuration;
        ConfigFileError error = ConfigFileError::None;
        timeOnce(load, [&] { return (error = loadConfiguration(path, configuration)) == ConfigFileError::None; });
        if (error != ConfigFileError::None) {
            std::fprintf(stderr, "%s: %s (%d)\n", path.c_str(), configFileErrorText(error), int(error));
            return 1;
        }
        timeOnce(save, [&] { return (error = saveConfiguration(configuration, copy)) == ConfigFileError::None; });
        if (error != ConfigFileError::None) {
            std::fprintf(stderr, "%s: %s (%d)\n", copy.c_str(), configFileErrorText(error), int(error));
            return 1;
        }
        pixels = 0;
        for (std::int32_t i = 0; i < configuration.doseGroupCount; ++i)
            for (const Timeline* t : {&configuration.group(i)->measurement, &configuration.group(i)->normalisation})
                for (std::int32_t j = 0; j < t->count; ++j) pixels += t->at(j)->image->pixelCount();
    }
    const bool same = sameBytes(path, copy);
    if (removeCopy) std::remove(copy.c_str());
    const double megabytes = double(pixels) * 4.0 / 1e6;
    std::printf("%-6s %10s %12s %10s\n", "", "wall s", "processor s", "MB/s");
    std::printf("%-6s %10.3f %12.3f %10.0f\n", "load", load.wall, load.processor, megabytes / load.wall);
    std::printf("%-6s %10.3f %12.3f %10.0f\n", "save", save.wall, save.processor, megabytes / save.wall);
    std::printf("copy %s the original byte for byte\n", same ? "equals" : "DIFFERS FROM");
    return same ? 0 : 1;
}
