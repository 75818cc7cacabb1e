// Welch's t-test between two ROI series of a histogram, as the t-test window
// runs it: each sample holds, for every cell in ascending order, the cell's
// count in that ROI's series copies of the cell's lower edge. The samples are
// those of the histogram's last count (its source map, filter and ROI mask).
#pragma once

#include <string>

#include "lumikarten/eval/histogram.h"
#include "lumikarten/fit/statistics.h"

// t and the two-sided probability for ROI firstRoi ("Vergleiche") against
// secondRoi ("mit"), each 1 ... 8; the same ROI may be chosen twice. A ROI
// without values, or with one, gives values that are not numbers (so does a
// number outside 1 ... 8, whose sample is empty).
TTestResult roiTTest(const Histogram& histogram, int firstRoi, int secondRoi);

// The result field's text: "Ergebnis:", "t-Wert: " and "Prob:  " with ten
// significant digits, "Freiheitsgrade: " with five, then for each ROI its
// number of values and mean ("ROI 1: n = 395", "  Mittelwert = 123.45", six
// digits). A value that is not a finite number reads "nicht bestimmbar".
std::string tTestResultText(const TTestResult& result, int firstRoi, int secondRoi);

// The result field's text of the test between two ROIs: tTestResultText, and
// when the test cannot be decided a last line saying why: a ROI with fewer
// than two values, or two ROIs whose values each lie in one cell (variance 0).
std::string roiTTestText(const Histogram& histogram, int firstRoi, int secondRoi);
