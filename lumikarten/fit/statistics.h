// Statistics of the t-test between two regions of interest: Welch's test for
// two samples with unequal variances (Welch-Satterthwaite degrees of freedom),
// its significance from the regularised incomplete beta function.
//
// No function reports an error: values outside a function's domain give
// results that are not finite or not a number, and callers show them as they
// come (a sample of one value has variance 0/0, so its t-test is not a number).
#pragma once

#include <cstddef>

struct MeanAndVariance {
    double mean = 0.0;
    double variance = 0.0;  // corrected two-pass formula, divisor n - 1
};

// Mean and variance of n values: mean = sum / n; with d_i = value_i - mean,
// variance = (sum d_i^2 - (sum d_i)^2 / n) / (n - 1).
MeanAndVariance meanAndVariance(const float* values, std::size_t n) noexcept;

struct TTestResult {
    float t = 0.0f;            // positive when the first sample has the larger mean
    float probability = 0.0f;  // two-sided: small means significantly different means
    float degreesOfFreedom = 0.0f;  // Welch-Satterthwaite
    std::size_t firstCount = 0;
    std::size_t secondCount = 0;
    double firstMean = 0.0;  // not a number for an empty sample
    double secondMean = 0.0;
};

// Welch's t-test of the first sample (n1 values) against the second (n2).
TTestResult welchTTest(const float* first, std::size_t n1, const float* second,
                       std::size_t n2) noexcept;

// I_x(a, b), the regularised incomplete beta function. x is not range-checked.
double incompleteBeta(double a, double b, double x) noexcept;

// Continued fraction of the incomplete beta function (modified Lentz method,
// at most 100 iterations, relative accuracy 3e-7; after 100 iterations the
// current value is returned without notice).
double betaContinuedFraction(double a, double b, double x) noexcept;

// ln Gamma(z) for z > 0 (Lanczos approximation, gamma = 5, six terms).
double lnGamma(double z) noexcept;
