// lumikarten-batch evaluate: the evaluation window's work on a growth result
// folder without the window: result filter, histogram of one map with
// statistics and Gauss fit, distribution export; the filtered maps go back
// into the folder and its manifest.
#pragma once

extern const char* const kEvaluateUsage;

// argv[1] is "evaluate". Exit code: 0, or 2 with a German message on stderr.
int commandEvaluate(int argc, char** argv);
