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
std::string resultNumber(double value, int digits) {
    return std::isfinite(value) ? formatSignificant(value, digits)
                                : std::string("nicht bestimmbar");
}

int roiValueCount(const Histogram& histogram, int roi) {
    return roi >= 1 && roi <= kHistogramRoiCount
               ? histogram.roiTotals[static_cast<std::size_t>(roi - 1)]
               : 0;
}

std::string sampleLines(int roi, std::size_t count, double mean) {
    return "\nROI " + std::to_string(roi) + ": n = " + std::to_string(count) +
           "\n  Mittelwert = " + (count > 0 ? resultNumber(mean, 6) : std::string("–"));
}

}  // namespace

std::string tTestResultText(const TTestResult& result, int firstRoi, int secondRoi) {
    return "Ergebnis:\nt-Wert: " + resultNumber(result.t, 10) + "\nProb:  " +
           resultNumber(result.probability, 10) + "\nFreiheitsgrade: " +
           resultNumber(result.degreesOfFreedom, 5) +
           sampleLines(firstRoi, result.firstCount, result.firstMean) +
           sampleLines(secondRoi, result.secondCount, result.secondMean);
}

std::string roiTTestText(const Histogram& histogram, int firstRoi, int secondRoi) {
    const TTestResult result = roiTTest(histogram, firstRoi, secondRoi);
    std::string text = tTestResultText(result, firstRoi, secondRoi);
    if (std::isfinite(result.t) && std::isfinite(result.probability)) return text;
    for (const int roi : {firstRoi, secondRoi}) {
        if (roiValueCount(histogram, roi) < 2)
            return text + "\n(ROI " + std::to_string(roi) + " enthält weniger als zwei Werte.)";
    }
    return text + "\n(Die Werte beider ROIs haben die Varianz 0.)";
}
