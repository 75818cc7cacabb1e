#include "lumikarten/fit/statistics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Statistics, MeanAndVariance) {
    const float values[] = {1, 2, 3, 4, 5};
    const MeanAndVariance r = meanAndVariance(values, 5);
    EXPECT_DOUBLE_EQ(r.mean, 3.0);
    EXPECT_DOUBLE_EQ(r.variance, 2.5);
    // one value: variance 0/0; no values: nothing at all
    EXPECT_TRUE(std::isnan(meanAndVariance(values, 1).variance));
    EXPECT_TRUE(std::isnan(meanAndVariance(values, 0).mean));
    EXPECT_TRUE(std::isnan(meanAndVariance(values, 0).variance));
}

TEST(Statistics, WelchTTest) {
    const float first[] = {1, 2, 3, 4, 5};
    const float second[] = {3, 4, 5, 6, 7};
    // Variances 2.5 each: t = -2 with 8 degrees of freedom, whose two-sided
    // probability is 0.080516 (Student's t distribution).
    const TTestResult r = welchTTest(first, 5, second, 5);
    EXPECT_FLOAT_EQ(r.t, -2.0f);
    EXPECT_NEAR(r.probability, 0.0805162, 1e-6);
    EXPECT_FLOAT_EQ(welchTTest(second, 5, first, 5).t, 2.0f);

    // Unequal sizes and variances (1 and 26/3): t = (2 - 11)/sqrt(1/3 + 26/12)
    // with the Welch-Satterthwaite df = 3.857; the probability is
    // I_{df/(df+t^2)}(df/2, 1/2), integrated independently.
    const float small[] = {1, 2, 3};
    const float wide[] = {8, 9, 13, 14};
    const TTestResult u = welchTTest(small, 3, wide, 4);
    EXPECT_NEAR(u.t, -9.0 / std::sqrt(2.5), 1e-5);
    EXPECT_NEAR(u.probability, 0.00524926, 1e-7);

    const float same[] = {5, 1, 3, 2, 4};
    const TTestResult s = welchTTest(first, 5, same, 5);
    EXPECT_EQ(s.t, 0.0f);
    EXPECT_FLOAT_EQ(s.probability, 1.0f);

    const TTestResult one = welchTTest(first, 1, second, 5);
    EXPECT_TRUE(std::isnan(one.t));
    EXPECT_TRUE(std::isnan(one.probability));
}

TEST(Statistics, LnGamma) {
    EXPECT_NEAR(lnGamma(1.0), 0.0, 1e-10);
    EXPECT_NEAR(lnGamma(2.0), 0.0, 1e-10);
    EXPECT_NEAR(lnGamma(0.5), std::log(std::sqrt(M_PI)), 1e-9);
    EXPECT_NEAR(lnGamma(10.0), std::log(362880.0), 1e-9);
    EXPECT_NEAR(lnGamma(101.5), std::lgamma(101.5), 1e-8);
}

TEST(Statistics, IncompleteBeta) {
    struct Case {
        double a, b, x, expected;
    };
    const Case cases[] = {
        {2, 3, 0, 0},
        {2, 3, 1, 1},
        {1, 1, 0.3, 0.3},                 // I_x(1, 1) = x
        {3, 1, 0.7, 0.343},               // I_x(a, 1) = x^a
        {1, 2, 0.4, 1 - 0.6 * 0.6},       // I_x(1, b) = 1 - (1 - x)^b
        {4.5, 4.5, 0.5, 0.5},             // symmetric
        {4, 0.5, 8.0 / 12.0, 0.080516},   // the t = 2, df = 8 case, continued fraction of (b, a)
        {4, 0.5, 0.2, 4.7761406e-4},      // x below (a + 1)/(a + b + 2): continued fraction of (a, b)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.x);
        EXPECT_NEAR(incompleteBeta(c.a, c.b, c.x), c.expected, 2e-6 + 1e-5 * c.expected);
    }
}

}  // namespace
