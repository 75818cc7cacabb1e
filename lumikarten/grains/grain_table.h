// The grain table as a CSV file (grains.csv): one line per grain, ordered by
// grain number, for age models and any other program:
//
//   grain,x,y,area,signal,dose,dose_error,relative_error,r2,chi2,fit_code
//
// Comma separated, decimal point, each number in the shortest form that reads
// back to the same value; a value that is not a finite number is written NA
// (Python's csv and numpy, R's read.csv read the columns as numbers). x and y
// count from 0; fit_code is 0 for a successful fit, else the fit's negative
// failure code.
#pragma once

#include <string>
#include <vector>

#include "lumikarten/grains/grain_curves.h"
#include "lumikarten/grains/grain_finder.h"

inline constexpr const char* kGrainTableHeader =
    "grain,x,y,area,signal,dose,dose_error,relative_error,r2,chi2,fit_code";

// The whole file: the header and one line per grain of map; curves belong
// to map.grains one by one (as growthCurvesOfGrains returns them). Lines end
// with a line feed.
std::string grainTableCsv(const GrainMap& map, const std::vector<GrainCurve>& curves);
