// schichtdosis-batch: the depth-profile export and the parameter scan of
// Schichtdosis from the command line (see --help).
#include <iostream>
#include <string>
#include <vector>

#include "schichtdosis/batch_options.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return batchMain(arguments, std::cout, std::cerr);
}
