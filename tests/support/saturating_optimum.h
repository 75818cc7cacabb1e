// The weighted least-squares optimum of the saturating growth curve
// f = a0 + a1 (1 - e^(-a2 x)), found without any of the program's fitters, to
// check them against.
//
// Variable projection: for a fixed rate k the curve is linear in its other two
// parameters, written b0 + b1 g(x) with g = (1 - e^(-k x)) / k (g = x at
// k = 0, the straight line; b1 = a1 k is the initial slope), and a 2 × 2
// weighted least-squares problem gives them exactly. chi^2(k) is scanned on a
// grid from k x_max = -60 (strongly convex) to k x_min = 40 (the curve has
// risen completely before the first point) and refined by golden-section
// search between the neighbours of the best grid point, in long double. An
// optimum on the grid's edge means the infimum lies at an infinite rate:
// there is no optimum at finite parameters.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace test_support {

struct SaturatingOptimum {
    long double b0 = 0, b1 = 0, k = 0, chiSquare = 0;
    bool atEdge = false;  // no optimum at a finite rate inside the scanned range

    // The dose x with f(x) = natural; not a number where the curve never
    // reaches it.
    long double doseAt(long double natural) const {
        const long double v = (natural - b0) / b1;
        if (k == 0) return v;
        return -std::log1p(-k * v) / k;
    }
};

namespace saturating_detail {

struct Profile {
    long double chiSquare, b0, b1;
};

inline long double basis(long double x, long double k) {
    return k == 0 ? x : -std::expm1(-k * x) / k;
}

inline Profile profile(const std::vector<double>& x, const std::vector<double>& y,
                       const std::vector<double>& sigma, long double k) {
    long double s = 0, sg = 0, sgg = 0, sy = 0, sgy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const long double w = 1.0L / ((long double)sigma[i] * sigma[i]);
        const long double g = basis(x[i], k);
        s += w;
        sg += w * g;
        sgg += w * g * g;
        sy += w * y[i];
        sgy += w * g * y[i];
    }
    const long double det = s * sgg - sg * sg;
    Profile p{std::numeric_limits<long double>::infinity(), 0, 0};
    if (!(det > 0)) return p;
    p.b1 = (s * sgy - sg * sy) / det;
    p.b0 = (sy - p.b1 * sg) / s;
    p.chiSquare = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const long double r = y[i] - (p.b0 + p.b1 * basis(x[i], k));
        p.chiSquare += r * r / ((long double)sigma[i] * sigma[i]);
    }
    return p;
}

}  // namespace saturating_detail

inline SaturatingOptimum saturatingOptimum(const std::vector<double>& x, const std::vector<double>& y,
                                           const std::vector<double>& sigma) {
    using saturating_detail::profile;
    constexpr int kGrid = 2000;
    long double xMax = 0, xMin = std::numeric_limits<long double>::infinity();
    for (double v : x) {
        xMax = std::fmax(xMax, std::fabs(v));
        xMin = std::fmin(xMin, std::fabs(v));
    }
    const long double low = -60 / xMax, high = 40 / xMin;
    const auto rateAt = [&](int i) { return low + (high - low) * i / kGrid; };
    int best = 0;
    long double bestChi = std::numeric_limits<long double>::infinity();
    for (int i = 0; i <= kGrid; ++i) {
        const long double c = profile(x, y, sigma, rateAt(i)).chiSquare;
        if (c < bestChi) {
            bestChi = c;
            best = i;
        }
    }
    SaturatingOptimum optimum;
    optimum.atEdge = best == 0 || best == kGrid;
    long double lo = rateAt(best > 0 ? best - 1 : 0);
    long double hi = rateAt(best < kGrid ? best + 1 : kGrid);
    const long double ratio = (std::sqrt(5.0L) - 1) / 2;
    long double c = hi - ratio * (hi - lo), d = lo + ratio * (hi - lo);
    long double fc = profile(x, y, sigma, c).chiSquare, fd = profile(x, y, sigma, d).chiSquare;
    for (int step = 0; step < 200 && hi - lo > 1e-17L * (std::fabs(lo) + std::fabs(hi)) + 1e-30L; ++step) {
        if (fc < fd) {
            hi = d;
            d = c;
            fd = fc;
            c = hi - ratio * (hi - lo);
            fc = profile(x, y, sigma, c).chiSquare;
        } else {
            lo = c;
            c = d;
            fc = fd;
            d = lo + ratio * (hi - lo);
            fd = profile(x, y, sigma, d).chiSquare;
        }
    }
    optimum.k = (lo + hi) / 2;
    const auto p = profile(x, y, sigma, optimum.k);
    optimum.b0 = p.b0;
    optimum.b1 = p.b1;
    optimum.chiSquare = p.chiSquare;
    return optimum;
}

}  // namespace test_support
