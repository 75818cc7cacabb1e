#include "lumikarten/dose_models/minimum_age_model.h"

#include <algorithm>
#include <limits>
#include <numbers>
#include <vector>

#include "lumikarten/dose_models/box_maximiser.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ln(1 − Φ(x)); beyond where erfc underflows by its asymptotic series
// erfc(t) ≈ e^(−t²) / (t √π) · (1 − 1/(2t²) + 3/(4t⁴) − 15/(8t⁶)).
double logUpperTail(double x) {
    const double t = x / std::numbers::sqrt2;
    if (!(t >= 25.0)) return std::log(0.5 * std::erfc(t));
    if (std::isinf(t)) return -kInfinity;
    const double u = 1.0 / (2.0 * t * t);
    return -t * t - std::log(2.0 * t * std::sqrt(std::numbers::pi)) +
           std::log1p(-u + 3.0 * u * u - 15.0 * u * u * u);
}

double logAddExp(double a, double b) {
    const double top = std::max(a, b);
    if (top == -kInfinity) return -kInfinity;
    return top + std::log(std::exp(a - top) + std::exp(b - top));
}

// The log doses with their errors s_i and ln s_i, kept for every evaluation.
struct Doses {
    const std::vector<double>& z;
    std::vector<double> s, logS;

    Doses(const DoseSample& sample, double sigmaB)
        : z(sample.logDoses), s(errorsWithOverdispersion(sample, sigmaB)), logS(s.size()) {
        for (std::size_t i = 0; i < s.size(); ++i) logS[i] = std::log(s[i]);
    }
};

// L at (γ, μ, σ, p); NaN once the run is cancelled, which ends every search
// at once. This sum is where a large sample's time goes: changes need a
// timing run of `lumikarten-batch models --mam 3` on a 1024 × 1024 map
// (docs/dose-models.md). A dose's density is summed from its two terms
// directly where neither can underflow (two exponentials and one logarithm),
// and in logarithms otherwise.
double logLikelihood(const Doses& d, const ModelRun& run, double gamma, double mu, double sigma,
                     double p) {
    if (run.cancelled()) return NAN;
    const double logP = std::log(p), logOther = std::log1p(-p);
    const double truncation = sigma > 0.0 ? logUpperTail((gamma - mu) / sigma) : 0.0;
    const double rootTwoPi = std::sqrt(2.0 * std::numbers::pi);
    const double bleachedFactor = p / rootTwoPi;
    const double restFactor = (1.0 - p) / rootTwoPi / std::exp(truncation);
    // Exponents and tail arguments below these keep every factor far from
    // underflow: e^−300 · Q(17·√2) · (1 − p) / √(2π) / big stays above 1e−270.
    constexpr double kLargestExponent = 300.0, kLargestTail = 17.0 * std::numbers::sqrt2;
    const bool direct = truncation > -kLargestExponent;
    const double* z = d.z.data();
    const double* s = d.s.data();
    const double* logS = d.logS.data();
    return sumOverDoses(d.z.size(), run, [&](std::size_t i) {
        const double si = s[i];
        const double u = (z[i] - gamma) / si;
        double big, v, x;
        if (sigma > 0.0) {
            big = std::sqrt(sigma * sigma + si * si);
            v = (z[i] - mu) / big;
            x = (gamma - mu) * si / (big * sigma) + (gamma - z[i]) * sigma / (big * si);
        } else {  // the truncated normal has shrunk to a point mass at μ
            big = si;
            v = (z[i] - mu) / si;
            x = -kInfinity;
        }
        if (direct && 0.5 * u * u < kLargestExponent && 0.5 * v * v < kLargestExponent &&
            x < kLargestTail) {
            const double tail = sigma > 0.0 ? 0.5 * std::erfc(x / std::numbers::sqrt2) : 1.0;
            const double density = std::exp(-0.5 * u * u) * bleachedFactor / si +
                                   std::exp(-0.5 * v * v) * tail * restFactor / big;
            if (density > 1e-280) return std::log(density);
        }
        const double bleached = logP - 0.5 * u * u - logS[i] - kLogRootTwoPi;
        double rest;
        if (sigma > 0.0) {
            rest = logOther - 0.5 * v * v - std::log(big) - kLogRootTwoPi + logUpperTail(x) -
                   truncation;
        } else {
            rest = logOther - 0.5 * v * v - logS[i] - kLogRootTwoPi;
        }
        return logAddExp(bleached, rest);
    });
}

}  // namespace

double minimumAgeLogLikelihood(const DoseSample& sample, double sigmaB, double gamma, double mu,
                               double sigma, double p) {
    return logLikelihood(Doses(sample, sigmaB), ModelRun{}, gamma, mu, sigma, p);
}

std::string minimumAgeBoundText(unsigned bounds) {
    std::string text;
    const auto add = [&](unsigned bit, const char* what) {
        if ((bounds & bit) == 0) return;
        if (!text.empty()) text += ", ";
        text += what;
    };
    add(kBoundProportionZero, "p = 0");
    add(kBoundProportionOne, "p = 1");
    add(kBoundSigmaZero, "σ = 0");
    add(kBoundMuAtGamma, "μ = γ");
    add(kBoundSearchRange, "Rand des Suchbereichs");
    return text;
}

MinimumAgeModelResult fitMinimumAgeModel(const DoseSample& sample, int parameters, double sigmaB,
                                         const ModelRun& run) {
    MinimumAgeModelResult result;
    result.parameters = parameters == 4 ? 4 : 3;
    result.n = sample.size();
    result.sigmaB = sigmaB;
    const bool four = result.parameters == 4;
    if (sample.size() < std::size_t(result.parameters) || !(sigmaB >= 0.0) ||
        !std::isfinite(sigmaB))
        return result;

    const Doses doses(sample, sigmaB);
    const std::vector<double>& z = doses.z;
    const std::vector<double>& s = doses.s;
    const double spread = z.back() - z.front();
    const double largestError = *std::max_element(s.begin(), s.end());

    // Parameters (γ, σ, p) or (γ, μ − γ, σ, p).
    const auto natural = [four](const std::vector<double>& x, double& gamma, double& mu,
                                double& sigma, double& p) {
        gamma = x[0];
        mu = four ? x[0] + x[1] : x[0];
        sigma = x[four ? 2 : 1];
        p = x[four ? 3 : 2];
    };
    BoxProblem problem;
    problem.f = [&](const std::vector<double>& x) {
        double gamma, mu, sigma, p;
        natural(x, gamma, mu, sigma, p);
        return logLikelihood(doses, run, gamma, mu, sigma, p);
    };
    const double range = spread + 5.0 * largestError + 1.0;
    problem.lo = {z.front() - range};
    problem.hi = {z.back() + range};
    if (four) problem.lo.push_back(0.0), problem.hi.push_back(spread + range);
    problem.lo.push_back(0.0), problem.hi.push_back(spread + range);  // σ
    problem.lo.push_back(0.0), problem.hi.push_back(1.0);             // p
    problem.steps.assign(problem.lo.size(), 1e-5);

    // Starts: the minimum near the lower end of the log doses, the spread and
    // share of the rest; the best few of them are optimised.
    std::vector<std::pair<double, std::vector<double>>> starts;
    for (double qGamma : {0.0, 0.05, 0.15, 0.3})
        for (double sigma : {0.05, 0.2, 0.5, 1.0})
            for (double p : {0.05, 0.2, 0.5, 0.8})
                for (double qMu : four ? std::vector<double>{0.5, 0.8} : std::vector<double>{0.0}) {
                    const double gamma = sortedQuantile(z, qGamma);
                    std::vector<double> x{gamma};
                    if (four) x.push_back(std::max(0.0, sortedQuantile(z, qMu) - gamma));
                    x.push_back(sigma);
                    x.push_back(p);
                    const double l = problem.f(x);
                    if (std::isfinite(l)) starts.emplace_back(l, std::move(x));
                }
    if (starts.empty()) return result;
    std::stable_sort(starts.begin(), starts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    BoxMaximum best;
    best.value = -kInfinity;
    const std::size_t searches = std::min<std::size_t>(4, starts.size());
    for (std::size_t k = 0; k < searches; ++k) {
        run.report(0.05 + 0.95 * double(k) / double(searches));
        BoxMaximum found = maximiseInBox(problem, starts[k].second);
        result.iterations += found.iterations;
        if (found.value > best.value) best = std::move(found);
    }
    if (!std::isfinite(best.value) || run.cancelled()) return result;
    // A Newton step that stops a hair from a bound (σ = 1e-12) is put on it
    // when the likelihood does not fall there, so that the fit says where it
    // ends.
    for (std::size_t j = 0; j < best.x.size(); ++j)
        for (const double bound : {problem.lo[j], problem.hi[j]}) {
            if (best.x[j] == bound || std::abs(best.x[j] - bound) > 1e-8) continue;
            std::vector<double> snapped = best.x;
            snapped[j] = bound;
            const double l = problem.f(snapped);
            if (l >= best.value - 1e-12 * (1.0 + std::abs(best.value))) {
                best.x = std::move(snapped);
                best.value = l;
            }
        }

    const std::vector<double>& x = best.x;
    const std::size_t m = x.size();
    const std::size_t sigmaIndex = four ? 2 : 1, pIndex = four ? 3 : 2;
    unsigned bounds = kBoundNone;
    if (x[pIndex] == 0.0) bounds |= kBoundProportionZero;
    if (x[pIndex] == 1.0) bounds |= kBoundProportionOne;
    if (x[sigmaIndex] == 0.0) bounds |= kBoundSigmaZero;
    if (four && x[1] == 0.0) bounds |= kBoundMuAtGamma;
    if (x[0] == problem.lo[0] || x[0] == problem.hi[0] || x[sigmaIndex] == problem.hi[sigmaIndex] ||
        (four && x[1] == problem.hi[1]))
        bounds |= kBoundSearchRange;

    // Observed information over the parameters off their bounds that the
    // likelihood depends on there: with σ = 0 and μ = γ (always in the
    // three-parameter model) both parts are the same point mass at γ and p
    // drops out; with p = 1 no grain is in the truncated normal and σ and
    // μ − γ drop out. Their curvature would be rounding noise, and its
    // inverse no standard error.
    const bool pointMass = x[sigmaIndex] == 0.0 && (!four || x[1] == 0.0);
    const bool allBleached = x[pIndex] == 1.0;
    const auto determined = [&](std::size_t j) {
        if (j == pIndex) return !pointMass;
        if (j == sigmaIndex || (four && j == 1)) return !allBleached;
        return true;
    };
    std::vector<std::size_t> free;
    for (std::size_t j = 0; j < m; ++j)
        if (x[j] > problem.lo[j] && x[j] < problem.hi[j] && determined(j)) free.push_back(j);
    BoxProblem curvature = problem;
    curvature.steps.assign(m, 1e-4);
    std::vector<double> g;
    SmallMatrix h, covariance;
    boxDerivatives(curvature, x, best.value, free, g, h);
    for (double& value : h) value = -value;
    std::vector<double> variance(m, NAN);
    SmallMatrix full(m * m, NAN);
    const std::size_t f = free.size();
    if (f > 0 && invertPositiveDefinite(h, f, covariance)) {
        for (std::size_t a = 0; a < f; ++a)
            for (std::size_t b = 0; b < f; ++b) full[free[a] * m + free[b]] = covariance[a * f + b];
    } else if (!free.empty() && free[0] == 0 && h[0] > 0.0) {
        full[0] = 1.0 / h[0];  // at least γ's own information
    }
    const auto cov = [&](std::size_t a, std::size_t b) { return full[a * m + b]; };

    result.fitted = true;
    result.converged = best.converged;
    natural(x, result.gamma, result.mu, result.sigma, result.p);
    result.gammaError = std::sqrt(cov(0, 0));
    if (four) {
        // μ = γ + (μ − γ); with μ − γ on its bound μ moves with γ.
        result.muError =
            x[1] == 0.0 ? result.gammaError : std::sqrt(cov(0, 0) + cov(1, 1) + 2.0 * cov(0, 1));
    } else {
        result.muError = result.gammaError;
    }
    result.sigmaError = std::sqrt(cov(sigmaIndex, sigmaIndex));
    result.pError = std::sqrt(cov(pIndex, pIndex));
    result.dose = std::exp(result.gamma);
    result.doseError = result.dose * result.gammaError;
    result.logLikelihood = best.value;
    result.bounds = bounds;
    return result;
}
