#include "lumikarten/eval/roi_t_test.h"

#include <vector>

#include "common/number_text.h"

TTestResult roiTTest(const Histogram& histogram, int firstRoi, int secondRoi) {
    const std::vector<float> first = histogram.tTestSample(firstRoi);
    const std::vector<float> second = histogram.tTestSample(secondRoi);
    return welchTTest(first.data(), first.size(), second.data(), second.size());
}

std::string tTestResultText(const TTestResult& result) {
    return "Ergebnis:\nt-Wert: " + formatSignificant(result.t, 10) +
           "\nProb:  " + formatSignificant(result.probability, 10);
}
