// The kernel density estimate and the radial plot's coordinates.
#include "lumikarten/dose_models/dose_distribution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

TEST(KernelDensity, EachDoseANormalOfItsErrorWithAreaOne) {
    // The row with error 0 and the one that is not a number stay out; the
    // dose −2 stays in (the estimate works on doses).
    const std::vector<double> doses{10.0, 14.0, -2.0, 30.0, NAN};
    const std::vector<double> errors{1.0, 2.0, 3.0, 0.0, 1.0};
    const DensityCurve curve = kernelDensity(doses, errors, 4001);
    ASSERT_EQ(curve.n, 3u);
    ASSERT_EQ(curve.doses.size(), 4001u);
    // From the smallest to the largest dose, widened by three median errors.
    EXPECT_DOUBLE_EQ(curve.doses.front(), -2.0 - 3 * 2.0);
    EXPECT_DOUBLE_EQ(curve.doses.back(), 14.0 + 3 * 2.0);
    double area = 0.0;
    for (std::size_t k = 1; k < curve.doses.size(); ++k)
        area += 0.5 * (curve.densities[k] + curve.densities[k - 1]) *
                (curve.doses[k] - curve.doses[k - 1]);
    // The tails beyond 2 errors of −2 ± 3 and 3 errors of 14 ± 2 are missing.
    const double lowTail = std::erfc(2.0 / std::numbers::sqrt2) / 2;
    const double highTail = std::erfc(3.0 / std::numbers::sqrt2) / 2;
    EXPECT_NEAR(area, 1.0 - (lowTail + highTail) / 3, 1e-5);

    const std::vector<double> one{10.0}, oneError{2.0};
    const DensityCurve peak = kernelDensity(one, oneError, 0.0, 20.0, 21);
    EXPECT_DOUBLE_EQ(peak.densities[10], 1.0 / (2.0 * std::sqrt(2.0 * std::numbers::pi)));
    EXPECT_NEAR(peak.densities[12], peak.densities[10] * std::exp(-0.5), 1e-15);
    EXPECT_TRUE(kernelDensity(std::vector<double>{1.0}, std::vector<double>{0.0}).doses.empty());
}

TEST(RadialPlot, AStraightLineFromTheOriginThroughAPointHasItsLogDoseAsSlope) {
    const std::vector<double> doses{10.0, 20.0, 40.0}, errors{1.0, 4.0, 2.0};
    const DoseSample sample = makeDoseSample(doses, errors);
    const double central = std::log(20.0);
    const RadialPlot plot = radialPlot(sample, central);
    ASSERT_EQ(plot.precisions.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(central + plot.standardised[i] / plot.precisions[i], sample.logDoses[i], 1e-15);
    EXPECT_DOUBLE_EQ(plot.largestPrecision, 20.0);  // 40 ± 2
    EXPECT_DOUBLE_EQ(plot.smallestLogDose, std::log(10.0));
    EXPECT_DOUBLE_EQ(plot.largestLogDose, std::log(40.0));
}

}  // namespace
