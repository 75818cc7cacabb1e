#include "lumikarten/dose_models/finite_mixture_model.h"

#include <algorithm>
#include <limits>
#include <numbers>
#include <numeric>
#include <utility>

#include "lumikarten/dose_models/small_matrix.h"

namespace {

struct Mixture {
    std::vector<double> mu, pi;
};

// The errors s_i of the doses with ln s_i, kept for every evaluation.
struct Errors {
    std::vector<double> s, logS;

    explicit Errors(std::vector<double> errors) : s(std::move(errors)), logS(s.size()) {
        for (std::size_t i = 0; i < s.size(); ++i) logS[i] = std::log(s[i]);
    }
    double operator[](std::size_t i) const { return s[i]; }
};

double logNormal(double z, double mu, double s, double logS) {
    const double u = (z - mu) / s;
    return -0.5 * u * u - logS - kLogRootTwoPi;
}

// ln Σ_j π_j φ(z; μ_j, s) with logPi[j] = ln π_j, and the shares
// a_j = φ_j / Σ π φ when asked for.
double logDensity(double z, double s, double logS, const Mixture& m, const double* logPi,
                  double* logPhi, double* shares) {
    const std::size_t k = m.mu.size();
    double top = -std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < k; ++j) {
        logPhi[j] = logNormal(z, m.mu[j], s, logS);
        if (m.pi[j] > 0.0) top = std::max(top, logPi[j] + logPhi[j]);
    }
    double sum = 0.0, terms[kMaximumMixtureComponents];
    for (std::size_t j = 0; j < k; ++j) {
        terms[j] = m.pi[j] > 0.0 ? std::exp(logPi[j] + logPhi[j] - top) : 0.0;
        sum += terms[j];
    }
    const double logD = top + std::log(sum);
    // a_j = π_j φ_j e^(−top) / (π_j Σ π φ e^(−top)): no further exponential
    // but for a component of (almost) no weight.
    if (shares != nullptr)
        for (std::size_t j = 0; j < k; ++j)
            shares[j] = m.pi[j] > 1e-200 ? terms[j] / (sum * m.pi[j]) : std::exp(logPhi[j] - logD);
    return logD;
}

std::vector<double> logsOf(const std::vector<double>& pi) {
    std::vector<double> logs(pi.size());
    for (std::size_t j = 0; j < pi.size(); ++j) logs[j] = std::log(pi[j]);
    return logs;
}

double mixtureLogLikelihood(const std::vector<double>& z, const Errors& s, const Mixture& m,
                            const ModelRun& run) {
    if (run.cancelled()) return NAN;
    const std::vector<double> logPi = logsOf(m.pi);
    return sumOverDoses(z.size(), run, [&](std::size_t i) {
        double logPhi[kMaximumMixtureComponents];
        return logDensity(z[i], s[i], s.logS[i], m, logPi.data(), logPhi, nullptr);
    });
}

// Expectation-maximisation until L rises by less than tolerance × |L|.
// Changes need a timing run on a 1024 × 1024 map (docs/dose-models.md).
void expectationMaximisation(const std::vector<double>& z, const Errors& s, Mixture& m,
                             int maximumIterations, double tolerance, const ModelRun& run) {
    const std::size_t k = m.mu.size(), n = z.size();
    // Sums: L, then r_j, a_j, b_j.
    std::vector<double> totals(1 + 3 * k);
    double previous = -std::numeric_limits<double>::infinity();
    for (int iteration = 0; iteration < maximumIterations && !run.cancelled(); ++iteration) {
        const std::vector<double> logPi = logsOf(m.pi);
        accumulateOverDoses(n, run, totals.size(), totals.data(), [&](std::size_t i, double* acc) {
            double logPhi[kMaximumMixtureComponents], shares[kMaximumMixtureComponents];
            acc[0] += logDensity(z[i], s[i], s.logS[i], m, logPi.data(), logPhi, shares);
            const double w = 1.0 / (s[i] * s[i]);
            for (std::size_t j = 0; j < k; ++j) {
                const double responsibility = m.pi[j] * shares[j];
                acc[1 + j] += responsibility;
                acc[1 + k + j] += responsibility * w * z[i];
                acc[1 + 2 * k + j] += responsibility * w;
            }
        });
        const double l = totals[0];
        const double* r = totals.data() + 1;
        const double* a = r + k;
        const double* b = a + k;
        for (std::size_t j = 0; j < k; ++j) {
            m.pi[j] = r[j] / double(n);
            if (b[j] > 0.0) m.mu[j] = a[j] / b[j];
        }
        if (l - previous <= tolerance * std::abs(l)) break;
        previous = l;
    }
}

// L, its gradient and Hessian in (μ_1 … μ_k, π_1 … π_{k−1}), π_k = 1 − Σ π.
double derivatives(const std::vector<double>& z, const Errors& s, const Mixture& m,
                   std::vector<double>& g, SmallMatrix& h, const ModelRun& run) {
    const std::size_t k = m.mu.size(), p = 2 * k - 1, last = k - 1;
    // Sums: L, the gradient, the Hessian.
    std::vector<double> totals(1 + p + p * p);
    const std::vector<double> logPi = logsOf(m.pi);
    accumulateOverDoses(
        z.size(), run, totals.size(), totals.data(), [&](std::size_t i, double* acc) {
            double logPhi[kMaximumMixtureComponents], a[kMaximumMixtureComponents];
            double u[kMaximumMixtureComponents], gi[2 * kMaximumMixtureComponents - 1];
            double* gs = acc + 1;
            double* hs = acc + 1 + p;
            acc[0] += logDensity(z[i], s[i], s.logS[i], m, logPi.data(), logPhi, a);
            const double w = 1.0 / (s[i] * s[i]);
            for (std::size_t j = 0; j < k; ++j) u[j] = (z[i] - m.mu[j]) * w;
            for (std::size_t j = 0; j < k; ++j) gi[j] = m.pi[j] * a[j] * u[j];
            for (std::size_t j = 0; j < last; ++j) gi[k + j] = a[j] - a[last];
            // Second derivatives of the density over the density ...
            for (std::size_t j = 0; j < k; ++j) hs[j * p + j] += m.pi[j] * a[j] * (u[j] * u[j] - w);
            for (std::size_t j = 0; j < last; ++j) {
                hs[(k + j) * p + j] += a[j] * u[j];
                hs[j * p + (k + j)] += a[j] * u[j];
                hs[(k + j) * p + last] -= a[last] * u[last];
                hs[last * p + (k + j)] -= a[last] * u[last];
            }
            // ... minus the outer product of the point's gradient.
            for (std::size_t x = 0; x < p; ++x) {
                gs[x] += gi[x];
                for (std::size_t y = 0; y < p; ++y) hs[x * p + y] -= gi[x] * gi[y];
            }
        });
    g.assign(totals.begin() + 1, totals.begin() + 1 + std::ptrdiff_t(p));
    h.assign(totals.begin() + 1 + std::ptrdiff_t(p), totals.end());
    return totals[0];
}

// Newton steps with a backtracking line search, from an EM result near the
// optimum to the last digits; the proportions stay positive. They end when
// a step gains nothing beyond rounding and moves no parameter by more than
// 1e-12, or after three steps in a row that gain nothing beyond rounding:
// the likelihood is flat there (a component doubled or of no weight, where
// the damped steps would wander for all their iterations without a gain).
void newtonPolish(const std::vector<double>& z, const Errors& s, Mixture& m, const ModelRun& run) {
    const std::size_t k = m.mu.size(), p = 2 * k - 1;
    std::vector<double> g, step;
    SmallMatrix h;
    int flatSteps = 0;
    for (int iteration = 0; iteration < 100; ++iteration) {
        if (run.cancelled()) return;
        const double l = derivatives(z, s, m, g, h, run);
        SmallMatrix information(p * p);
        for (std::size_t x = 0; x < p * p; ++x) information[x] = -h[x];
        SmallMatrix factor = information;
        double damping = 0.0, largest = 0.0;
        for (std::size_t x = 0; x < p; ++x) largest = std::max(largest, information[x * p + x]);
        while (!choleskyFactor(factor, p)) {
            damping = damping == 0.0 ? 1e-10 * std::max(largest, 1e-300) : damping * 10.0;
            if (!std::isfinite(damping)) return;
            factor = information;
            for (std::size_t x = 0; x < p; ++x) factor[x * p + x] += damping;
        }
        step = g;
        choleskySolve(factor, p, step);
        bool accepted = false;
        double t = 1.0, gained = 0.0, largestChange = 0.0;
        for (int halving = 0; halving < 60 && !accepted; ++halving, t *= 0.5) {
            Mixture trial = m;
            for (std::size_t j = 0; j < k; ++j) trial.mu[j] += t * step[j];
            double rest = 1.0;
            for (std::size_t j = 0; j + 1 < k; ++j) {
                trial.pi[j] += t * step[k + j];
                rest -= trial.pi[j];
            }
            trial.pi[k - 1] = rest;
            if (std::any_of(trial.pi.begin(), trial.pi.end(), [](double q) { return !(q > 0.0); }))
                continue;
            const double trialL = mixtureLogLikelihood(z, s, trial, run);
            if (trialL >= l) {
                gained = trialL - l;
                largestChange = 0.0;
                for (std::size_t x = 0; x < p; ++x)
                    largestChange = std::max(largestChange, std::abs(t * step[x]));
                m = std::move(trial);
                accepted = true;
            }
        }
        if (!accepted) return;
        if (gained > 1e-15 * std::abs(l))
            flatSteps = 0;
        else if (largestChange <= 1e-12 || ++flatSteps == 3)
            return;
    }
}

bool sameMixture(const Mixture& a, const Mixture& b) {
    return a.mu == b.mu && a.pi == b.pi;
}

// The best of the fits from the given starts: a few EM steps from each,
// then the two most likely are carried on by EM and Newton's method. Both
// steps are deterministic, so a start equal to an earlier one (bit for bit)
// is not computed again: it would end where the earlier one ends.
Mixture bestFit(const std::vector<double>& z, const Errors& s, std::vector<Mixture> starts,
                double& bestL, const ModelRun& run) {
    std::vector<std::pair<double, std::size_t>> ranked;
    std::vector<Mixture> original = starts;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const auto same =
            std::find_if(original.begin(), original.begin() + std::ptrdiff_t(k),
                         [&](const Mixture& m) { return sameMixture(m, original[k]); });
        if (same != original.begin() + std::ptrdiff_t(k)) {
            const std::size_t earlier = std::size_t(same - original.begin());
            starts[k] = starts[earlier];
            ranked.emplace_back(ranked[earlier].first, k);
            continue;
        }
        expectationMaximisation(z, s, starts[k], 30, 1e-10, run);
        ranked.emplace_back(mixtureLogLikelihood(z, s, starts[k], run), k);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    Mixture best;
    bestL = -std::numeric_limits<double>::infinity();
    for (std::size_t r = 0; r < std::min<std::size_t>(2, ranked.size()); ++r) {
        if (r == 1 && sameMixture(starts[ranked[1].second], starts[ranked[0].second])) break;
        Mixture m = starts[ranked[r].second];
        expectationMaximisation(z, s, m, 300, 1e-10, run);
        newtonPolish(z, s, m, run);
        const double l = mixtureLogLikelihood(z, s, m, run);
        if (l > bestL) {
            bestL = l;
            best = std::move(m);
        }
    }
    return best;
}

MixtureFit describe(const std::vector<double>& z, const Errors& s, Mixture m, double l,
                    const ModelRun& run) {
    const std::size_t k = m.mu.size(), p = 2 * k - 1;
    // Components by ascending dose.
    std::vector<std::size_t> order(k);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return m.mu[a] < m.mu[b]; });
    Mixture sorted;
    for (std::size_t j : order) {
        sorted.mu.push_back(m.mu[j]);
        sorted.pi.push_back(m.pi[j]);
    }
    m = std::move(sorted);

    std::vector<double> g;
    SmallMatrix h, covariance;
    derivatives(z, s, m, g, h, run);
    for (double& x : h) x = -x;
    const bool determined = invertPositiveDefinite(h, p, covariance);

    MixtureFit fit;
    fit.k = int(k);
    fit.fitted = true;
    fit.logLikelihood = l;
    fit.bic = -2.0 * l + double(p) * std::log(double(z.size()));
    double lastVariance = 0.0;
    for (std::size_t x = k; x < p; ++x)
        for (std::size_t y = k; y < p; ++y) lastVariance += determined ? covariance[x * p + y] : 0;
    for (std::size_t j = 0; j < k; ++j) {
        MixtureComponent c;
        c.logDose = m.mu[j];
        c.dose = std::exp(m.mu[j]);
        c.proportion = m.pi[j];
        if (determined) {
            c.logDoseError = std::sqrt(covariance[j * p + j]);
            c.doseError = c.dose * c.logDoseError;
            c.proportionError =
                j + 1 < k ? std::sqrt(covariance[(k + j) * p + (k + j)]) : std::sqrt(lastVariance);
            if (k == 1) c.proportionError = 0.0;
        }
        fit.components.push_back(c);
    }
    return fit;
}

}  // namespace

const MixtureFit* FiniteMixtureResult::best() const {
    return withK(bestK);
}

const MixtureFit* FiniteMixtureResult::withK(int k) const {
    for (const MixtureFit& fit : byK)
        if (fit.k == k && fit.fitted) return &fit;
    return nullptr;
}

double finiteMixtureLogLikelihood(const DoseSample& sample, double sigmaB,
                                  const std::vector<double>& logDoses,
                                  const std::vector<double>& proportions) {
    return mixtureLogLikelihood(sample.logDoses, Errors(errorsWithOverdispersion(sample, sigmaB)),
                                Mixture{logDoses, proportions}, ModelRun{});
}

FiniteMixtureResult fitFiniteMixtures(const DoseSample& sample, double sigmaB, int maximumK,
                                      const ModelRun& run) {
    FiniteMixtureResult result;
    const std::vector<double>& z = sample.logDoses;
    const Errors s(errorsWithOverdispersion(sample, sigmaB));
    maximumK = std::clamp(maximumK, 1, kMaximumMixtureComponents);
    Mixture previous;
    double bestBic = std::numeric_limits<double>::infinity();
    for (int k = 1; k <= maximumK; ++k) {
        if (sample.size() < std::size_t(k) || !(sigmaB >= 0.0)) {
            MixtureFit skipped;
            skipped.k = k;
            result.byK.push_back(skipped);
            continue;
        }
        std::vector<Mixture> starts;
        const double share = 1.0 / k;
        Mixture byQuantile, bySpread;
        for (int j = 0; j < k; ++j) {
            byQuantile.mu.push_back(sortedQuantile(z, (j + 0.5) / k));
            bySpread.mu.push_back(z.front() + (j + 0.5) / k * (z.back() - z.front()));
            byQuantile.pi.push_back(share);
            bySpread.pi.push_back(share);
        }
        starts.push_back(byQuantile);
        starts.push_back(bySpread);
        // The best fit with one component less and a new one at several places.
        if (k > 1)
            for (double q : {0.02, 0.25, 0.5, 0.75, 0.98}) {
                Mixture grown = previous;
                for (double& pi : grown.pi) pi *= 1.0 - share;
                grown.mu.push_back(sortedQuantile(z, q));
                grown.pi.push_back(share);
                starts.push_back(std::move(grown));
            }
        run.report(double(k - 1) / double(maximumK));
        double l = 0.0;
        Mixture best = bestFit(z, s, starts, l, run);
        if (run.cancelled()) return FiniteMixtureResult{};
        previous = best;
        result.byK.push_back(describe(z, s, std::move(best), l, run));
        if (result.byK.back().bic < bestBic) {
            bestBic = result.byK.back().bic;
            result.bestK = k;
        }
    }
    return result;
}

MixtureFit fitFiniteMixture(const DoseSample& sample, double sigmaB, int k, const ModelRun& run) {
    const FiniteMixtureResult all = fitFiniteMixtures(sample, sigmaB, k, run);
    if (const MixtureFit* fit = all.withK(k)) return *fit;
    MixtureFit none;
    none.k = k;
    return none;
}
