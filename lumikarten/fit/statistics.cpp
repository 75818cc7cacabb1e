#include "lumikarten/fit/statistics.h"

#include <cmath>

MeanAndVariance meanAndVariance(const float* values, std::size_t n) noexcept {
    const double count = double(n);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += values[i];
    MeanAndVariance result;
    result.mean = sum / count;
    double s = 0.0;
    double q = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = values[i] - result.mean;
        s += d;
        q += d * d;
    }
    // The s^2/n term corrects the rounding error of the mean. n - 1 in double,
    // so that n = 0 cannot wrap around.
    result.variance = (q - s * s / count) / (count - 1.0);
    return result;
}

TTestResult welchTTest(const float* first, std::size_t n1, const float* second,
                       std::size_t n2) noexcept {
    const MeanAndVariance s1 = meanAndVariance(first, n1);
    const MeanAndVariance s2 = meanAndVariance(second, n2);
    const double e1 = s1.variance / double(n1);
    const double e2 = s2.variance / double(n2);
    const double e = e1 + e2;
    const double t = (s1.mean - s2.mean) / std::sqrt(e);
    // Welch-Satterthwaite degrees of freedom.
    const double df = e * e / (e2 * e2 / (double(n2) - 1.0) + e1 * e1 / (double(n1) - 1.0));
    TTestResult result;
    result.t = float(t);
    result.probability = float(incompleteBeta(0.5 * df, 0.5, df / (df + t * t)));
    result.degreesOfFreedom = float(df);
    result.firstCount = n1;
    result.secondCount = n2;
    result.firstMean = s1.mean;
    result.secondMean = s2.mean;
    return result;
}

double incompleteBeta(double a, double b, double x) noexcept {
    double bt = 0.0;
    if (x != 0.0 && x != 1.0) {
        bt = std::exp(lnGamma(a + b) - lnGamma(a) - lnGamma(b) + a * std::log(x) +
                      b * std::log(1.0 - x));
    }
    if (x < (a + 1.0) / (a + b + 2.0)) return bt * betaContinuedFraction(a, b, x) / a;
    return 1.0 - bt * betaContinuedFraction(b, a, 1.0 - x) / b;
}

double betaContinuedFraction(double a, double b, double x) noexcept {
    constexpr int kMaxIterations = 100;
    constexpr double kEps = 3e-7;
    constexpr double kFpMin = 1e-30;  // stands in for a 0 denominator
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < kFpMin) d = kFpMin;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= kMaxIterations; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kFpMin) d = kFpMin;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kFpMin) c = kFpMin;
        d = 1.0 / d;
        h = h * d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kFpMin) d = kFpMin;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kFpMin) c = kFpMin;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < kEps) break;
    }
    return h;
}

double lnGamma(double z) noexcept {
    static constexpr double kCoefficients[6] = {76.18009172947146,     -86.50532032941678,
                                                24.01409824083091,     -1.231739572450155,
                                                0.001208650973866179, -0.000005395239384953};
    double tmp = z + 5.5;
    tmp -= (z + 0.5) * std::log(tmp);
    double ser = 1.000000000190015;
    double y = z;
    for (const double c : kCoefficients) {
        y += 1.0;
        ser += c / y;
    }
    return -tmp + std::log(2.5066282746310007 * ser / z);
}
