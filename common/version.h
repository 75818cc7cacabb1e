// The version of both programs, their manual pages and their package. It is
// the project's version, set once by project() in the top CMakeLists.txt;
// the build writes it into version.cpp (from version.cpp.in), so a new
// version recompiles that one file only.
#pragma once

// "MAJOR.MINOR.PATCH", for example "0.9.4".
extern const char kVersion[];

// Lumikarten's build number, shown after the version in its window titles and
// its About box: "Lumikarten 0.9.4 (build 0113)".
extern const char kLumikartenBuild[];
