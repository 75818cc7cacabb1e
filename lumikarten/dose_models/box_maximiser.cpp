#include "lumikarten/dose_models/box_maximiser.h"

#include <algorithm>
#include <cmath>

namespace {

// −1: backward stencil, 0: central, +1: forward; the step h may be shortened
// so that the stencil fits into the box.
struct Stencil {
    int side;
    double h;
};

Stencil stencilFor(const BoxProblem& p, const std::vector<double>& x, std::size_t j) {
    double h = p.steps[j];
    const double below = x[j] - p.lo[j], above = p.hi[j] - x[j];
    if (below >= h && above >= h) return {0, h};
    if (above >= 2.0 * h) return {+1, h};
    if (below >= 2.0 * h) return {-1, h};
    // A box narrower than four steps: the wider side, with a shorter step.
    if (above >= below) return {+1, above / 2.0};
    return {-1, below / 2.0};
}

double valueAt(const BoxProblem& p, std::vector<double> x, std::size_t j, double dj, std::size_t k,
               double dk) {
    x[j] += dj;
    if (k != j) x[k] += dk;
    return p.f(x);
}

void project(const BoxProblem& p, std::vector<double>& x) {
    for (std::size_t j = 0; j < x.size(); ++j) x[j] = std::clamp(x[j], p.lo[j], p.hi[j]);
}

}  // namespace

void boxDerivatives(const BoxProblem& p, const std::vector<double>& x, double fx,
                    const std::vector<std::size_t>& which, std::vector<double>& g, SmallMatrix& h,
                    MixedStencil mixedStencil) {
    const std::size_t m = which.size();
    g.assign(m, 0.0);
    h.assign(m * m, 0.0);
    std::vector<Stencil> stencils;
    std::vector<double> ups(m, NAN), downs(m, NAN);
    for (std::size_t a = 0; a < m; ++a) stencils.push_back(stencilFor(p, x, which[a]));
    for (std::size_t a = 0; a < m; ++a) {
        const std::size_t j = which[a];
        const auto [side, hj] = stencils[a];
        if (side == 0) {
            const double up = valueAt(p, x, j, hj, j, 0), down = valueAt(p, x, j, -hj, j, 0);
            ups[a] = up;
            downs[a] = down;
            g[a] = (up - down) / (2.0 * hj);
            h[a * m + a] = (up - 2.0 * fx + down) / (hj * hj);
        } else {
            const double d = side * hj;
            const double f1 = valueAt(p, x, j, d, j, 0), f2 = valueAt(p, x, j, 2.0 * d, j, 0);
            g[a] = (-3.0 * fx + 4.0 * f1 - f2) / (2.0 * d);
            h[a * m + a] = (fx - 2.0 * f1 + f2) / (hj * hj);
        }
    }
    for (std::size_t a = 0; a < m; ++a)
        for (std::size_t b = a + 1; b < m; ++b) {
            const std::size_t j = which[a], k = which[b];
            const auto [sa, ha] = stencils[a];
            const auto [sb, hb] = stencils[b];
            double mixed;
            if (sa == 0 && sb == 0 && mixedStencil == MixedStencil::TwoPoints) {
                // f(x+a, y+b) and f(x−a, y−b) with the values the diagonal
                // took: [f₊₊ − f₊₀ − f₀₊ + 2f − f₋₀ − f₀₋ + f₋₋] / (2ab),
                // second order like the four-point form.
                mixed = (valueAt(p, x, j, ha, k, hb) - ups[a] - ups[b] + 2.0 * fx - downs[a] -
                         downs[b] + valueAt(p, x, j, -ha, k, -hb)) /
                        (2.0 * ha * hb);
            } else if (sa == 0 && sb == 0) {
                mixed = (valueAt(p, x, j, ha, k, hb) - valueAt(p, x, j, ha, k, -hb) -
                         valueAt(p, x, j, -ha, k, hb) + valueAt(p, x, j, -ha, k, -hb)) /
                        (4.0 * ha * hb);
            } else {
                const double da = (sa == 0 ? 1 : sa) * ha, db = (sb == 0 ? 1 : sb) * hb;
                mixed = (valueAt(p, x, j, da, k, db) - valueAt(p, x, j, da, k, 0) -
                         valueAt(p, x, k, db, k, 0) + fx) /
                        (da * db);
            }
            h[a * m + b] = h[b * m + a] = mixed;
        }
}

BoxMaximum maximiseInBox(const BoxProblem& p, std::vector<double> x) {
    const std::size_t n = x.size();
    project(p, x);
    BoxMaximum result;
    double fx = p.f(x);
    std::vector<std::size_t> all(n);
    for (std::size_t j = 0; j < n; ++j) all[j] = j;
    std::vector<double> g;
    SmallMatrix h;
    for (int iteration = 0; iteration < 500; ++iteration) {
        result.iterations = iteration + 1;
        boxDerivatives(p, x, fx, all, g, h, MixedStencil::TwoPoints);
        // Held: on a bound with the gradient pointing outside.
        std::vector<std::size_t> free;
        for (std::size_t j = 0; j < n; ++j) {
            const bool heldLow = x[j] <= p.lo[j] && g[j] <= 0.0;
            const bool heldHigh = x[j] >= p.hi[j] && g[j] >= 0.0;
            if (!heldLow && !heldHigh) free.push_back(j);
        }
        if (free.empty()) {
            result.converged = true;
            break;
        }
        const std::size_t m = free.size();
        SmallMatrix information(m * m);
        double largest = 0.0;
        for (std::size_t a = 0; a < m; ++a)
            for (std::size_t b = 0; b < m; ++b) information[a * m + b] = -h[free[a] * n + free[b]];
        for (std::size_t a = 0; a < m; ++a)
            largest = std::max(largest, std::abs(information[a * m + a]));
        SmallMatrix factor = information;
        double damping = 0.0;
        bool factored = true;
        while (!choleskyFactor(factor, m)) {
            damping = damping == 0.0 ? 1e-9 * std::max(largest, 1e-12) : damping * 10.0;
            if (!(damping < 1e300)) {
                factored = false;
                break;
            }
            factor = information;
            for (std::size_t a = 0; a < m; ++a) factor[a * m + a] += damping;
        }
        std::vector<double> step(m);
        for (std::size_t a = 0; a < m; ++a) step[a] = g[free[a]];
        if (factored) {
            choleskySolve(factor, m, step);
        } else {  // a gradient step scaled by the difference steps
            for (std::size_t a = 0; a < m; ++a) step[a] *= p.steps[free[a]];
        }

        bool accepted = false;
        bool moved = false;
        double gained = 0.0;
        for (double t = 1.0; t > 1e-18 && !accepted; t *= 0.5) {
            std::vector<double> trial = x;
            for (std::size_t a = 0; a < m; ++a) trial[free[a]] += t * step[a];
            project(p, trial);
            double ascent = 0.0;
            for (std::size_t j = 0; j < n; ++j) ascent += g[j] * (trial[j] - x[j]);
            const double ft = p.f(trial);
            if (std::isfinite(ft) && ft >= fx + 1e-4 * ascent && ft >= fx) {
                gained = ft - fx;
                moved = false;
                for (std::size_t j = 0; j < n; ++j)
                    moved = moved || std::abs(trial[j] - x[j]) > 1e-6 * p.steps[j];
                x = std::move(trial);
                fx = ft;
                accepted = true;
            }
        }
        if (!accepted || (gained <= 1e-14 * std::max(1.0, std::abs(fx)) && !moved)) {
            result.converged = true;
            break;
        }
    }
    result.x = std::move(x);
    result.value = fx;
    return result;
}
