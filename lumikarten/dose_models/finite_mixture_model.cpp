#include "lumikarten/dose_models/finite_mixture_model.h"

#include <algorithm>
#include <limits>
#include <numbers>
#include <numeric>
#include <utility>

#include "lumikarten/dose_models/small_matrix.h"

namespace {

const double kLogRootTwoPi = 0.5 * std::log(2.0 * std::numbers::pi);

struct Mixture {
    std::vector<double> mu, pi;
};

double logNormal(double z, double mu, double s) {
    const double u = (z - mu) / s;
    return -0.5 * u * u - std::log(s) - kLogRootTwoPi;
}

// ln Σ_j π_j φ(z; μ_j, s) with logPi[j] = ln π_j, and the shares
// a_j = φ_j / Σ π φ when asked for.
double logDensity(double z, double s, const Mixture& m, const double* logPi, double* logPhi,
                  double* shares) {
    const std::size_t k = m.mu.size();
    double top = -std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < k; ++j) {
        logPhi[j] = logNormal(z, m.mu[j], s);
        if (m.pi[j] > 0.0) top = std::max(top, logPi[j] + logPhi[j]);
    }
    double sum = 0.0;
    for (std::size_t j = 0; j < k; ++j)
        if (m.pi[j] > 0.0) sum += std::exp(logPi[j] + logPhi[j] - top);
    const double logD = top + std::log(sum);
    if (shares != nullptr)
        for (std::size_t j = 0; j < k; ++j) shares[j] = std::exp(logPhi[j] - logD);
    return logD;
}

std::vector<double> logsOf(const std::vector<double>& pi) {
    std::vector<double> logs(pi.size());
    for (std::size_t j = 0; j < pi.size(); ++j) logs[j] = std::log(pi[j]);
    return logs;
}

double mixtureLogLikelihood(const std::vector<double>& z, const std::vector<double>& s,
                            const Mixture& m) {
    std::vector<double> logPhi(m.mu.size());
    const std::vector<double> logPi = logsOf(m.pi);
    double sum = 0.0;
    for (std::size_t i = 0; i < z.size(); ++i)
        sum += logDensity(z[i], s[i], m, logPi.data(), logPhi.data(), nullptr);
    return sum;
}

// Expectation-maximisation until L rises by less than tolerance × |L|.
void expectationMaximisation(const std::vector<double>& z, const std::vector<double>& s, Mixture& m,
                             int maximumIterations, double tolerance) {
    const std::size_t k = m.mu.size(), n = z.size();
    std::vector<double> logPhi(k), shares(k), r(k), a(k), b(k);
    double previous = -std::numeric_limits<double>::infinity();
    for (int iteration = 0; iteration < maximumIterations; ++iteration) {
        std::fill(r.begin(), r.end(), 0.0);
        std::fill(a.begin(), a.end(), 0.0);
        std::fill(b.begin(), b.end(), 0.0);
        double l = 0.0;
        const std::vector<double> logPi = logsOf(m.pi);
        for (std::size_t i = 0; i < n; ++i) {
            l += logDensity(z[i], s[i], m, logPi.data(), logPhi.data(), shares.data());
            const double w = 1.0 / (s[i] * s[i]);
            for (std::size_t j = 0; j < k; ++j) {
                const double responsibility = m.pi[j] * shares[j];
                r[j] += responsibility;
                a[j] += responsibility * w * z[i];
                b[j] += responsibility * w;
            }
        }
        for (std::size_t j = 0; j < k; ++j) {
            m.pi[j] = r[j] / double(n);
            if (b[j] > 0.0) m.mu[j] = a[j] / b[j];
        }
        if (l - previous <= tolerance * std::abs(l)) break;
        previous = l;
    }
}

// L, its gradient and Hessian in (μ_1 … μ_k, π_1 … π_{k−1}), π_k = 1 − Σ π.
double derivatives(const std::vector<double>& z, const std::vector<double>& s, const Mixture& m,
                   std::vector<double>& g, SmallMatrix& h) {
    const std::size_t k = m.mu.size(), p = 2 * k - 1, last = k - 1;
    g.assign(p, 0.0);
    h.assign(p * p, 0.0);
    std::vector<double> logPhi(k), a(k), u(k), gi(p);
    double l = 0.0;
    const std::vector<double> logPi = logsOf(m.pi);
    for (std::size_t i = 0; i < z.size(); ++i) {
        l += logDensity(z[i], s[i], m, logPi.data(), logPhi.data(), a.data());
        const double w = 1.0 / (s[i] * s[i]);
        for (std::size_t j = 0; j < k; ++j) u[j] = (z[i] - m.mu[j]) * w;
        for (std::size_t j = 0; j < k; ++j) gi[j] = m.pi[j] * a[j] * u[j];
        for (std::size_t j = 0; j < last; ++j) gi[k + j] = a[j] - a[last];
        // Second derivatives of the density over the density ...
        for (std::size_t j = 0; j < k; ++j) h[j * p + j] += m.pi[j] * a[j] * (u[j] * u[j] - w);
        for (std::size_t j = 0; j < last; ++j) {
            h[(k + j) * p + j] += a[j] * u[j];
            h[j * p + (k + j)] += a[j] * u[j];
            h[(k + j) * p + last] -= a[last] * u[last];
            h[last * p + (k + j)] -= a[last] * u[last];
        }
        // ... minus the outer product of the point's gradient.
        for (std::size_t x = 0; x < p; ++x) {
            g[x] += gi[x];
            for (std::size_t y = 0; y < p; ++y) h[x * p + y] -= gi[x] * gi[y];
        }
    }
    return l;
}

// Newton steps with a backtracking line search, from an EM result near the
// optimum to the last digits; the proportions stay positive.
void newtonPolish(const std::vector<double>& z, const std::vector<double>& s, Mixture& m) {
    const std::size_t k = m.mu.size(), p = 2 * k - 1;
    std::vector<double> g, step;
    SmallMatrix h;
    for (int iteration = 0; iteration < 100; ++iteration) {
        const double l = derivatives(z, s, m, g, h);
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
            const double trialL = mixtureLogLikelihood(z, s, trial);
            if (trialL >= l) {
                gained = trialL - l;
                largestChange = 0.0;
                for (std::size_t x = 0; x < p; ++x)
                    largestChange = std::max(largestChange, std::abs(t * step[x]));
                m = std::move(trial);
                accepted = true;
            }
        }
        if (!accepted || (gained <= 1e-15 * std::abs(l) && largestChange <= 1e-12)) return;
    }
}

double quantile(const std::vector<double>& sorted, double q) {
    const double position = q * double(sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (position - double(below)) * (sorted[above] - sorted[below]);
}

// The best of the fits from the given starts: a few EM steps from each,
// then the two most likely are carried on by EM and Newton's method.
Mixture bestFit(const std::vector<double>& z, const std::vector<double>& s,
                std::vector<Mixture> starts, double& bestL) {
    std::vector<std::pair<double, std::size_t>> ranked;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        expectationMaximisation(z, s, starts[k], 30, 1e-10);
        ranked.emplace_back(mixtureLogLikelihood(z, s, starts[k]), k);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    Mixture best;
    bestL = -std::numeric_limits<double>::infinity();
    for (std::size_t r = 0; r < std::min<std::size_t>(2, ranked.size()); ++r) {
        Mixture m = starts[ranked[r].second];
        expectationMaximisation(z, s, m, 300, 1e-10);
        newtonPolish(z, s, m);
        const double l = mixtureLogLikelihood(z, s, m);
        if (l > bestL) {
            bestL = l;
            best = std::move(m);
        }
    }
    return best;
}

MixtureFit describe(const std::vector<double>& z, const std::vector<double>& s, Mixture m,
                    double l) {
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
    derivatives(z, s, m, g, h);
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
    return mixtureLogLikelihood(sample.logDoses, errorsWithOverdispersion(sample, sigmaB),
                                Mixture{logDoses, proportions});
}

FiniteMixtureResult fitFiniteMixtures(const DoseSample& sample, double sigmaB, int maximumK) {
    FiniteMixtureResult result;
    const std::vector<double>& z = sample.logDoses;
    const std::vector<double> s = errorsWithOverdispersion(sample, sigmaB);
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
            byQuantile.mu.push_back(quantile(z, (j + 0.5) / k));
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
                grown.mu.push_back(quantile(z, q));
                grown.pi.push_back(share);
                starts.push_back(std::move(grown));
            }
        double l = 0.0;
        Mixture best = bestFit(z, s, starts, l);
        previous = best;
        result.byK.push_back(describe(z, s, std::move(best), l));
        if (result.byK.back().bic < bestBic) {
            bestBic = result.byK.back().bic;
            result.bestK = k;
        }
    }
    return result;
}

MixtureFit fitFiniteMixture(const DoseSample& sample, double sigmaB, int k) {
    const FiniteMixtureResult all = fitFiniteMixtures(sample, sigmaB, k);
    if (const MixtureFit* fit = all.withK(k)) return *fit;
    MixtureFit none;
    none.k = k;
    return none;
}
