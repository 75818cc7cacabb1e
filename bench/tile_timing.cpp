// Wall and processor time of drawing the tiles of one configuration data file
// (.lkd), as the main window does after a load: all tiles together on every
// core (buildTiles), and one tile after the other on this thread (buildTile).
// The best of the rounds counts (the machine's speed varies with the load on
// the host).
//
//   QT_QPA_PLATFORM=offscreen build-*/bin/tile_timing FILE.lkd [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QGuiApplication>

#include "bench/process_time.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/config/tile_rendering.h"

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);  // the tiles' text needs fonts
    std::string path;
    int rounds = 3;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++k]));
        else
            path = argv[k];
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: tile_timing FILE.lkd [--rounds N]\n");
        return 2;
    }
    Configuration configuration;
    if (const ConfigFileError error = loadConfiguration(path, configuration); error != ConfigFileError::None) {
        std::fprintf(stderr, "%s: %s (%d)\n", path.c_str(), configFileErrorText(error), int(error));
        return 1;
    }
    Timing together;
    Timing oneByOne;
    int tiles = 0;
    for (int round = 0; round < rounds; ++round) {
        timeOnce(together, [&] { buildTiles(configuration); });
        tiles = 0;
        timeOnce(oneByOne, [&] {
            for (int g = 0; g < configuration.doseGroupCount; ++g)
                for (Timeline* t : {&configuration.group(g)->measurement, &configuration.group(g)->normalisation})
                    for (int slot = 0; slot < t->count; ++slot, ++tiles) buildTile(*t->at(slot), slot + 1);
        });
    }
    std::printf("%d tiles\n%-12s %10s %12s\n", tiles, "", "wall s", "processor s");
    std::printf("%-12s %10.3f %12.3f\n", "buildTiles", together.wall, together.processor);
    std::printf("%-12s %10.3f %12.3f\n", "one by one", oneByOne.wall, oneByOne.processor);
    return 0;
}
