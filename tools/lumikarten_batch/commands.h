// The commands of lumikarten-batch, one file each. A command gets the
// arguments after the program's name (argv[0] is the command's name) and
// returns the exit code: 0, or 2 with a German message on standard error.
#pragma once

int runInfo(int argc, const char* const* argv);
int runShineDown(int argc, const char* const* argv);
int runGrowth(int argc, const char* const* argv);
int runPlateau(int argc, const char* const* argv);
int runEvaluate(int argc, const char* const* argv);
int runDemo(int argc, const char* const* argv);
int runGrains(int argc, const char* const* argv);
int runModels(int argc, const char* const* argv);
