#include "lumikarten/fit/lm_fitter.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "lumikarten/fit/curve_model_kernels.h"

namespace {

constexpr int kMax = LmFitter::kMaxParameters;

using AugmentedRow = Float4[2];

constexpr Int4 kLanesLow = {0, 1, 2, 3};
constexpr Int4 kLanesHigh = {4, 5, 6, 7};

inline float element(const AugmentedRow& row, int k) noexcept { return row[k >> 2][k & 3]; }

inline Float4 broadcast(float v) noexcept { return Float4{v, v, v, v}; }

// Gauss-Jordan elimination with full pivoting (Numerical Recipes' gaussj) on
// the augmented rows [A | b] of an N x N system: solves A x = b in place (x
// replaces b) and inverts A in place. Returns 0, 1 (a pivot column chosen
// twice) or 2 (zero pivot, or no element could be chosen because every
// candidate is not a number).
//
// The pivot is the candidate of largest absolute value among the rows and
// columns that hold no pivot yet, scanned row by row and column by column, a
// later candidate winning ties (>=). Stored results rely on this exact
// choice; keep it. Since only columns without a pivot are candidates, no
// column is ever chosen twice: error 1 cannot occur and is not tested for.
// Without kInverse the final column interchanges are skipped: x does not
// depend on them, only A is left scrambled.
//
// Every row operation of the method is elementwise over the row and b, so it
// runs on whole rows of 8 lanes at once with the very same arithmetic per
// element; rows are read and written whole (no single-element writes), which
// keeps the processor's store-to-load forwarding working between passes.
template <int N, bool kInverse>
[[gnu::always_inline]] inline int gaussJordan(AugmentedRow (&A)[kMax]) noexcept {
    unsigned usedMask = 0;  // bit j: row/column j holds a pivot (rows are swapped onto the diagonal)
    int pivotRow[N];
    int pivotColumn[N];
    for (int pass = 0; pass < N; ++pass) {
        float big = 0.0f;
        int row = -1;
        int col = -1;
        for (int j = 0; j < N; ++j) {
            if (usedMask & (1u << j)) continue;
            for (int k = 0; k < N; ++k) {
                if (usedMask & (1u << k)) continue;
                const float v = std::fabs(element(A[j], k));
                const bool take = v >= big;  // ties go to the later candidate
                big = take ? v : big;
                row = take ? j : row;
                col = take ? k : col;
            }
        }
        if (col < 0) return 2;
        usedMask |= 1u << col;
        if (row != col) {
            std::swap(A[row][0], A[col][0]);
            std::swap(A[row][1], A[col][1]);
        }
        pivotRow[pass] = row;
        pivotColumn[pass] = col;
        const float pivot = element(A[col], col);
        if (pivot == 0.0f) return 2;
        const float pivinv = 1.0f / pivot;
        // The pivot element is set to 1 and the whole row multiplied by 1/pivot.
        const Float4 one = broadcast(1.0f);
        const Float4 p0 = (kLanesLow == col ? one : A[col][0]) * pivinv;
        const Float4 p1 = (kLanesHigh == col ? one : A[col][1]) * pivinv;
        A[col][0] = p0;
        A[col][1] = p1;
        // Every other row: its element in the pivot column is set to 0, then
        // that element's former value times the pivot row is subtracted.
        for (int ll = 0; ll < N; ++ll) {
            if (ll == col) continue;
            const float dum = element(A[ll], col);
            A[ll][0] = (kLanesLow == col ? Float4{} : A[ll][0]) - p0 * dum;
            A[ll][1] = (kLanesHigh == col ? Float4{} : A[ll][1]) - p1 * dum;
        }
    }
    if constexpr (kInverse) {
        for (int l = N - 1; l >= 0; --l) {
            const int r = pivotRow[l];
            const int c = pivotColumn[l];
            if (r == c) continue;
            for (int k = 0; k < N; ++k) {
                const float t = A[k][r >> 2][r & 3];
                A[k][r >> 2][r & 3] = A[k][c >> 2][c & 3];
                A[k][c >> 2][c & 3] = t;
            }
        }
    }
    return 0;
}

void zero(std::array<float, kMax>& values) { values.fill(0.0f); }

}  // namespace

LmFitter::LmFitter(std::int32_t n)
    : pointCount(n < 0 ? 0 : n),
      x(std::size_t(pointCount)),
      y(std::size_t(pointCount)),
      fitted(std::size_t(pointCount)),
      sigma(std::size_t(pointCount)),
      auxiliary(std::size_t(pointCount)),
      blockCount_((pointCount + kBlock - 1) / kBlock),
      weight_(std::size_t(pointCount)),
      values_(std::size_t(blockCount_) * kBlock),
      terms_(std::size_t(blockCount_) * kBlock * kMaxTerms) {}

namespace {

Float4 load4(const float* p) noexcept {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store4(float* p, Float4 v) noexcept { std::memcpy(p, &v, sizeof v); }

}  // namespace

// chi2 = sum w dy^2 over the points in index order, in double. The iteration
// compares and tests chi2 in double; only the result `chiSquare` is single
// precision (a single-precision chi2 cannot see the last small improvements
// and would leave more fits stuck at their minimum, see fitModel). Keeps f and
// the model's intermediate values per point, so that normalEquations() can
// follow for a step that is kept. The model is evaluated four points at a
// time; the sum then takes the points one by one.
template <CurveModel M>
double LmFitter::chiSquareAt(const float* a) noexcept {
    const float* xs = x.data();
    float* values = values_.data();
    float* terms = terms_.data();
    const std::int32_t fullBlocks = pointCount / kBlock;
    for (std::int32_t b = 0; b < fullBlocks; ++b) {
        Float4 t[kMaxTerms] = {};
        const Float4 f = ModelKernel<M>::terms(load4(xs + b * kBlock), a, t);
        store4(values + b * kBlock, f);
        for (int k = 0; k < kMaxTerms; ++k) store4(terms + (b * kMaxTerms + k) * kBlock, t[k]);
    }
    // The points of a last, partial block one by one.
    for (std::int32_t i = fullBlocks * kBlock; i < pointCount; ++i) {
        float t[kMaxTerms] = {};
        values[i] = ModelKernel<M>::terms(xs[i], a, t);
        for (int k = 0; k < kMaxTerms; ++k) terms[(fullBlocks * kMaxTerms + k) * kBlock + i % kBlock] = t[k];
    }
    double chi2 = 0.0;
    const float* ys = y.data();
    const double* ws = weight_.data();
    for (std::int32_t i = 0; i < pointCount; ++i) {
        const double dy = double(ys[i]) - double(values[i]);
        chi2 += ws[i] * dy * dy;
    }
    return chi2;
}

// alpha = sum w df/da_j df/da_k and beta = sum w dy df/da_j at the parameters
// of the last chiSquareAt(), over the points in index order: sums in double,
// stored in single precision as the iteration's results always have been.
// Each sum receives its terms in point order; the packed layout only lets the
// compiler update several sums at once.
template <CurveModel M>
void LmFitter::normalEquations(const float* a) noexcept {
    constexpr int m = ModelKernel<M>::m;
    constexpr int kTriangle = m * (m + 1) / 2;
    double sumAlpha[kTriangle] = {};  // lower triangle, row by row
    double sumBeta[m] = {};
    const float* xs = x.data();
    const float* ys = y.data();
    const double* ws = weight_.data();
    const float* values = values_.data();
    const float* terms = terms_.data();
    // Adds point i with derivatives d to the sums.
    const auto accumulate = [&](std::int32_t i, const float* d) {
        const double w = ws[i];
        const double dy = double(ys[i]) - double(values[i]);
        double dd[m];
        double wd[m];
        for (int j = 0; j < m; ++j) {
            dd[j] = d[j];
            wd[j] = w * dd[j];
        }
        int index = 0;
        for (int j = 0; j < m; ++j) {
            for (int k = 0; k <= j; ++k) sumAlpha[index + k] += wd[j] * dd[k];
            index += j + 1;
        }
        for (int j = 0; j < m; ++j) sumBeta[j] += dy * wd[j];
    };
    const std::int32_t fullBlocks = pointCount / kBlock;
    for (std::int32_t b = 0; b < fullBlocks; ++b) {
        Float4 t[kMaxTerms];
        for (int k = 0; k < kMaxTerms; ++k) t[k] = load4(terms + (b * kMaxTerms + k) * kBlock);
        Float4 d[m];
        ModelKernel<M>::derivatives(load4(xs + b * kBlock), a, t, d);
        for (int lane = 0; lane < kBlock; ++lane) {
            float dLane[m];
            for (int j = 0; j < m; ++j) dLane[j] = d[j][lane];
            accumulate(b * kBlock + lane, dLane);
        }
    }
    for (std::int32_t i = fullBlocks * kBlock; i < pointCount; ++i) {
        float t[kMaxTerms];
        for (int k = 0; k < kMaxTerms; ++k) t[k] = terms[(fullBlocks * kMaxTerms + k) * kBlock + i % kBlock];
        float d[m];
        ModelKernel<M>::derivatives(xs[i], a, t, d);
        accumulate(i, d);
    }
    // Rows [alpha_j0 ... alpha_j(m-1) 0 ... | beta_j 0 0], built in registers and
    // stored whole.
    for (int j = 0; j < m; ++j) {
        float row[8] = {};
        for (int k = 0; k < m; ++k) {
            const int upper = j >= k ? j : k;
            const int lower = j >= k ? k : j;
            row[k] = float(sumAlpha[upper * (upper + 1) / 2 + lower]);
        }
        row[kRhs] = float(sumBeta[j]);
        alpha_[j][0] = Float4{row[0], row[1], row[2], row[3]};
        alpha_[j][1] = Float4{row[4], row[5], row[6], row[7]};
    }
}

// One damped step from a_ with the current lambda_. Returns 0 or the
// elimination's error (1 or 2). A step is accepted unless its chi-square is
// >= the current one, so a chi-square that is not a number is accepted.
template <CurveModel M>
int LmFitter::marquardtStep() noexcept {
    constexpr int m = ModelKernel<M>::m;
    for (int j = 0; j < m; ++j) {
        const float diagonal = float(double(element(alpha_[j], j)) * (1.0 + lambda_));
        system_[j][0] = kLanesLow == j ? broadcast(diagonal) : alpha_[j][0];
        system_[j][1] = kLanesHigh == j ? broadcast(diagonal) : alpha_[j][1];
    }
    if (const int error = gaussJordan<m, false>(system_)) return error;
    bool moved = false;
    for (int j = 0; j < m; ++j) {
        trial_[j] = a_[j] + element(system_[j], kRhs);
        moved |= std::bit_cast<std::uint32_t>(trial_[j]) != std::bit_cast<std::uint32_t>(a_[j]);
    }
    // A step too small to change any parameter reproduces the current normal
    // equations exactly; skip their evaluation (the common case while a fit
    // sits on its minimum and lambda grows).
    const double chi2 = moved ? chiSquareAt<M>(trial_) : chi2_;
    if (!(chi2 >= chi2_)) {
        lambda_ *= 0.1;
        // After about 320 accepted steps in a row lambda would underflow to 0,
        // and 0 requests the covariance. Hold it at the smallest normal double
        // instead: from about 1e-17 on, 1 + lambda is 1 anyway.
        if (lambda_ < std::numeric_limits<double>::min()) lambda_ = std::numeric_limits<double>::min();
        chi2_ = chi2;
        for (int j = 0; j < m; ++j) a_[j] = trial_[j];
        if (moved) normalEquations<M>(a_);
    } else {
        lambda_ *= 10.0;
    }
    return 0;
}

// True when the next step, and with it every later one, is rejected without
// moving: every diagonal element of the damped matrix, alpha_jj (1 + lambda)
// in single precision, is +infinity, and the other elements, the gradient,
// the parameters (none of them -0) and chi2 are numbers. The elimination then
// picks infinite pivots only, multiplies each pivot row by 1/infinity = 0 and
// subtracts nothing from the other rows, so the increment is +-0 and the
// trial vector equals a_ bit for bit; chi2 is unchanged, the step rejected and
// lambda, growing, keeps the diagonal infinite. Such a step only multiplies
// lambda by 10. (Fits that reach their minimum with a last accepted change
// above the tolerance spend about 270 of their 310 final steps so.)
template <CurveModel M>
bool LmFitter::rejectsEveryStep() const noexcept {
    constexpr int m = ModelKernel<M>::m;
    if (std::isnan(chi2_)) return false;
    for (int j = 0; j < m; ++j) {
        if (!std::isfinite(a_[j]) || (a_[j] == 0.0f && std::signbit(a_[j]))) return false;
        const float diagonal = float(double(element(alpha_[j], j)) * (1.0 + lambda_));
        if (diagonal != std::numeric_limits<float>::infinity()) return false;
        for (int k = 0; k < m; ++k) {
            if (k != j && !std::isfinite(element(alpha_[j], k))) return false;
        }
        if (!std::isfinite(element(alpha_[j], kRhs))) return false;
    }
    return true;
}

int LmFitter::fail(std::int32_t code) noexcept {
    zero(result.parameters);
    zero(result.parameterErrors);
    result.chiSquare = 0.0f;
    result.rSquared = 0.0f;
    result.outcome = code;
    return -1;
}

// The per-pixel hot path (with chiSquareAt, normalEquations, marquardtStep
// and gaussJordan): changes here need a run of bench/fit_benchmark, and the
// results of many fits (parameters, errors, chi2, r2, outcome, fitted) must
// stay bit for bit the same before and after, because they are stored maps.
template <CurveModel M>
int LmFitter::fitModel() {
    constexpr int m = ModelKernel<M>::m;
    for (std::int32_t i = 0; i < pointCount; ++i) {
        const double s = sigma[std::size_t(i)];
        weight_[std::size_t(i)] = 1.0 / (s * s);
    }
    for (int j = 0; j < m; ++j) a_[j] = startValues[std::size_t(j)];

    // First step: lambda = 0.001 and the normal equations at the start vector.
    lambda_ = 0.001;
    chi2_ = chiSquareAt<M>(a_);
    normalEquations<M>(a_);
    if (const int error = marquardtStep<M>()) {
        return fail(singularMatrixCode(FitStage::FirstStep, error));
    }

    // Iterate until the relative chi-square change of an accepted step is at
    // most the options.tolerance. A step was accepted when lambda did not grow; after
    // a rejected step the reference is 2 chi2 (t = 1), so a rejected step never
    // ends the iteration. A chi2 of exactly 0 is an exact solution, which no
    // step can improve: the fit has converged (the relative change would be
    // 0/0, not a number). chi2 never grows, so no other fit is affected.
    //
    // A fit that has reached its minimum with a last accepted change above the
    // options.tolerance is rejected from then on; its lambda grows tenfold per step
    // until it overflows to infinity (after about 310 steps), after which
    // lambda no longer grows, the step counts as accepted with no change and
    // the fit ends as converged.
    //
    // Once every diagonal element of the damped matrix is infinite, each
    // further step is known in advance (see rejectsEveryStep), and the
    // iteration goes on with lambda alone: the same steps, the same count.
    double t = 1.0;
    double lambdaPrevious = lambda_;
    std::int32_t i = 0;
    bool onlyLambdaGrows = false;
    while (!(t <= options.tolerance) && i < options.maxIterations) {
        const double chi2Previous = chi2_;
        if (onlyLambdaGrows || (lambda_ > 1e30 && (onlyLambdaGrows = rejectsEveryStep<M>()))) {
            lambda_ *= 10.0;
        } else if (const int error = marquardtStep<M>()) {
            return fail(singularMatrixCode(FitStage::LaterStep, error));
        }
        const double reference = lambda_ <= lambdaPrevious ? chi2Previous : 2.0 * chi2_;
        lambdaPrevious = lambda_;
        ++i;
        t = chi2_ == 0.0 ? 0.0 : std::fabs((chi2_ - reference) / chi2_);
    }
    if (i >= options.maxIterations) return fail(fitFailureCode(FitFailure::NoConvergence));

    for (std::int32_t k = 0; k < pointCount; ++k) {
        fitted[std::size_t(k)] = ModelKernel<M>::value(x[std::size_t(k)], a_);
    }

    // Covariance: the undamped curvature matrix inverted.
    for (int j = 0; j < m; ++j) {
        system_[j][0] = alpha_[j][0];
        system_[j][1] = alpha_[j][1];
    }
    if (const int error = gaussJordan<m, true>(system_)) {
        return fail(singularMatrixCode(FitStage::Covariance, error));
    }
    for (int j = 0; j < m; ++j) {
        result.parameterErrors[std::size_t(j)] = std::sqrt(element(system_[j], j));
        result.parameters[std::size_t(j)] = a_[j];
    }
    result.chiSquare = float(chi2_);
    const double r = pearsonCorrelation(y.data(), fitted.data(), pointCount);
    result.rSquared = float(r * r);
    result.outcome = i;
    return 0;
}

// The whole iteration of a model, everything it calls inlined (flatten), once
// as code for any x86-64 processor and once for processors with AVX2 (where
// the four-lane double-precision vectors are one register). Flattening keeps
// the AVX2 instructions inside fitModelWide: no function compiled for AVX2 is
// shared with the other path. Neither enables fused multiply-add, so both
// compute the same bits.
namespace {

bool detectWideVectors() noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();  // this may run before the runtime's own initialisation
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::atomic<bool> wideVectors{detectWideVectors()};

}  // namespace

void LmFitter::useWideVectors(bool use) noexcept {
    wideVectors.store(use && detectWideVectors(), std::memory_order_relaxed);
}

bool LmFitter::usesWideVectors() noexcept { return wideVectors.load(std::memory_order_relaxed); }

template <CurveModel M>
[[gnu::flatten]] int LmFitter::fitModelBaseline() {
    return fitModel<M>();
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <CurveModel M>
[[gnu::target("avx2"), gnu::flatten]] int LmFitter::fitModelWide() {
    return fitModel<M>();
}
#else
template <CurveModel M>
int LmFitter::fitModelWide() {
    return fitModelBaseline<M>();
}
#endif

int LmFitter::fit(CurveModel curveModel, std::span<const float> start) {
    model = curveModel;
    parameterCount = ::parameterCount(curveModel);
    zero(result.parameters);
    zero(result.parameterErrors);
    zero(startValues);
    if (parameterCount == 0 ||
        (!start.empty() && start.size() != std::size_t(parameterCount))) {
        return fail(kNoModel);
    }
    if (start.empty()) start = defaultStartValues(curveModel);
    for (int j = 0; j < parameterCount; ++j) startValues[std::size_t(j)] = start[std::size_t(j)];

    const int status = dispatchCurveModel(
        curveModel,
        [this]<CurveModel M>() { return wideVectors ? fitModelWide<M>() : fitModelBaseline<M>(); },
        -1);

    // Order the two components so that parameter 2 <= parameter 4; the errors
    // move with their parameters.
    if (curveModel == CurveModel::DoubleExponential && result.parameters[2] > result.parameters[4]) {
        std::swap(result.parameters[1], result.parameters[3]);
        std::swap(result.parameters[2], result.parameters[4]);
        std::swap(result.parameterErrors[1], result.parameterErrors[3]);
        std::swap(result.parameterErrors[2], result.parameterErrors[4]);
    }
    return status;
}

double pearsonCorrelation(const float* u, const float* v, std::int32_t n) noexcept {
    double meanU = 0.0;
    double meanV = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        meanU += u[i];
        meanV += v[i];
    }
    meanU /= n;
    meanV /= n;
    double suu = 0.0;
    double svv = 0.0;
    double suv = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double du = u[i] - meanU;
        const double dv = v[i] - meanV;
        suu += du * du;
        svv += dv * dv;
        suv += du * dv;
    }
    return suv / (std::sqrt(suu * svv) + 1e-20);
}
