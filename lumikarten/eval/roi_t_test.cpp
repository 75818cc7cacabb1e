#include "lumikarten/eval/roi_t_test.h"

#include <cmath>
#include <vector>

#include "common/number_text.h"

TTestResult roiTTest(const Histogram& histogram, int firstRoi, int secondRoi) {
    const std::vector<float> first = histogram.tTestSample(firstRoi);
    const std::vector<float> second = histogram.tTestSample(secondRoi);
    return welchTTest(first.data(), first.size(), second.data(), second.size());
}

namespace {

// "nan" and "inf" mean nothing to the user.
std::string resultNumber(float value) {
    return std::isfinite(value) ? formatSignificant(value, 10) : std::string("nicht bestimmbar");
}

int roiValueCount(const Histogram& histogram, int roi) {
    return roi >= 1 && roi <= kHistogramRoiCount
               ? histogram.roiTotals[static_cast<std::size_t>(roi - 1)]
               : 0;
}

}  // namespace

std::string tTestResultText(const TTestResult& result) {
    return "Ergebnis:\nt-Wert: " + resultNumber(result.t) + "\nProb:  " +
           resultNumber(result.probability);
}

std::string roiTTestText(const Histogram& histogram, int firstRoi, int secondRoi) {
    const TTestResult result = roiTTest(histogram, firstRoi, secondRoi);
    std::string text = tTestResultText(result);
    if (std::isfinite(result.t) && std::isfinite(result.probability)) return text;
    for (const int roi : {firstRoi, secondRoi}) {
        if (roiValueCount(histogram, roi) < 2)
            return text + "\n(ROI " + std::to_string(roi) + " enthält weniger als zwei Werte.)";
    }
    return text + "\n(Die Werte beider ROIs haben die Varianz 0.)";
}
