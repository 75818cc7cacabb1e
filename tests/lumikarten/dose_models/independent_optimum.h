// The independent side of the dose-model tests: a generic Nelder–Mead
// simplex search in long double over any likelihood the test writes down
// itself, and reproducible synthetic doses.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace independent {

using Real = long double;
using Point = std::vector<Real>;

// Minimises f from x with initial simplex edges `scale`; restarts from the
// best point with a fresh simplex until a restart gains nothing.
inline Point nelderMead(const std::function<Real(const Point&)>& f, Point x, Point scale) {
    const std::size_t n = x.size();
    Real best = f(x);
    for (int restart = 0; restart < 60; ++restart) {
        std::vector<Point> simplex(n + 1, x);
        std::vector<Real> values(n + 1);
        for (std::size_t j = 0; j < n; ++j) simplex[j + 1][j] += scale[j];
        for (std::size_t j = 0; j <= n; ++j) values[j] = f(simplex[j]);
        for (int iteration = 0; iteration < 20000; ++iteration) {
            std::vector<std::size_t> order(n + 1);
            for (std::size_t j = 0; j <= n; ++j) order[j] = j;
            std::sort(order.begin(), order.end(),
                      [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
            const std::size_t lo = order[0], hi = order[n], next = order[n - 1];
            if (std::abs(values[hi] - values[lo]) <= 1e-17L * (1 + std::abs(values[lo]))) break;
            Point centre(n, 0);
            for (std::size_t j = 0; j <= n; ++j)
                if (j != hi)
                    for (std::size_t k = 0; k < n; ++k) centre[k] += simplex[j][k] / Real(n);
            const auto along = [&](Real t) {
                Point p(n);
                for (std::size_t k = 0; k < n; ++k)
                    p[k] = centre[k] + t * (simplex[hi][k] - centre[k]);
                return p;
            };
            Point reflected = along(-1);
            const Real fr = f(reflected);
            if (fr < values[lo]) {
                Point expanded = along(-2);
                const Real fe = f(expanded);
                if (fe < fr)
                    simplex[hi] = expanded, values[hi] = fe;
                else
                    simplex[hi] = reflected, values[hi] = fr;
            } else if (fr < values[next]) {
                simplex[hi] = reflected, values[hi] = fr;
            } else {
                Point contracted = along(fr < values[hi] ? -0.5L : 0.5L);
                const Real fc = f(contracted);
                if (fc < std::min(fr, values[hi])) {
                    simplex[hi] = contracted, values[hi] = fc;
                } else {
                    for (std::size_t j = 0; j <= n; ++j)
                        if (j != lo) {
                            for (std::size_t k = 0; k < n; ++k)
                                simplex[j][k] =
                                    simplex[lo][k] + 0.5L * (simplex[j][k] - simplex[lo][k]);
                            values[j] = f(simplex[j]);
                        }
                }
            }
        }
        const std::size_t lo = std::min_element(values.begin(), values.end()) - values.begin();
        const bool gained = values[lo] < best - 1e-16L * (1 + std::abs(best));
        if (values[lo] <= best) best = values[lo], x = simplex[lo];
        if (!gained && restart > 2) break;
        for (Real& s : scale) s *= 0.3L;
    }
    return x;
}

// Normal deviates by Box–Muller on mt19937_64 (its sequence is fixed by
// the C++ standard).
class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    double uniform() { return (double(engine_() >> 11) + 0.5) * 0x1.0p-53; }
    double normal() {
        return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * std::numbers::pi * uniform());
    }

private:
    std::mt19937_64 engine_;
};

}  // namespace independent
