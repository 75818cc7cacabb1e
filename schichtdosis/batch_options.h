// schichtdosis-batch: the window's two exports without a window, so that
// parameter studies can be scripted. "profile" writes the depth-profile export,
// "scan" the parameter scan; both write exactly the bytes the window writes for
// the same parameters.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "schichtdosis/depth_model.h"
#include "schichtdosis/parameter_scan.h"

struct BatchCommand {
    enum class Kind { Help, Profile, Scan };
    Kind kind = Kind::Help;
    std::string outputPath;
    DepthModelParameters parameters;  // the window's initial values by default
    GridAxis muAxis;                  // the grid dialog's initial values by default
    GridAxis timeAxis;
};

struct BatchParseResult {
    bool ok = false;
    std::string error;  // a German sentence when !ok
    BatchCommand command;
};

// arguments without the program name.
BatchParseResult parseBatchArguments(const std::vector<std::string>& arguments);

std::string batchHelpText();

// Runs a parsed command; messages go to out and err. Exit code: 0 success,
// 1 the file could not be written, 2 invalid input.
int runBatchCommand(const BatchCommand& command, std::ostream& out, std::ostream& err);

// Parses and runs; the whole program.
int batchMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
