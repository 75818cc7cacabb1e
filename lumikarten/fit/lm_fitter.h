// LmFitter: weighted least-squares fit of one curve model to a few points
// (x, y, sigma) with the Levenberg-Marquardt method.
//
// It is the numerical core of every per-pixel calculation: a calculation
// creates one fitter for its number of points, then for every curve refills
// x, y and sigma (and auxiliary where it needs it) and calls fit(). A fit
// allocates nothing: the point arrays are allocated at construction and the
// parameter and working arrays have room for the largest model (5
// parameters). One fitter is used by one thread at a time; fitters share no
// state, so separate fitters may run on separate threads.
//
// Its options (tolerance, iteration limit) are a FitOptions, its results a
// FitResult (fit_outcome.h): parameters, parameterErrors (square roots of the
// covariance diagonal, not scaled by the reduced chi-square), chiSquare,
// rSquared (squared Pearson correlation of y and fitted) and outcome (the
// iterations needed, or a negative FitFailure code). On failure parameters,
// errors, chiSquare and rSquared are 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "lumikarten/fit/curve_models.h"
#include "lumikarten/fit/fit_outcome.h"
#include "lumikarten/fit/vector_types.h"

// Allocates whole cache lines: the point arrays of fitters that run on
// different threads then never share a line. Arrays of a few points from
// neighbouring heap blocks otherwise do, and every write of one thread evicts
// the other's data (measured: twice the processor time for 5-point growth
// curves on two threads).
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::size_t kLine = 64;

    CacheLineAllocator() = default;
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = (n * sizeof(T) + kLine - 1) / kLine * kLine;
        return static_cast<T*>(::operator new(bytes, std::align_val_t{kLine}));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{kLine}); }
    template <class U>
    bool operator==(const CacheLineAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using CacheLineVector = std::vector<T, CacheLineAllocator<T>>;

// Aligned to a cache line for the same reason as its arrays.
class alignas(CacheLineAllocator<float>::kLine) LmFitter {
public:
    static constexpr int kMaxParameters = kMaxCurveParameters;
    static constexpr std::int32_t kNoModel = fitFailureCode(FitFailure::InvalidModel);

    // n >= 0 points; the point arrays keep this size for the fitter's life.
    explicit LmFitter(std::int32_t n);

    // Fits `model` to the current points, starting from startValues (m values)
    // or, when it is empty, from the model's default start vector. Returns 0 on
    // success and -1 on failure (result.outcome then holds the failure code).
    // A DoubleExponential result, successful or not, is ordered so that
    // parameters[2] <= parameters[4].
    int fit(CurveModel model, std::span<const float> startValues = {});

    // On x86-64 processors with AVX2 the fit runs as code compiled for those
    // instructions (wider vectors, the same arithmetic: results are identical
    // bit for bit). false makes every fitter of the process use the code for
    // any x86-64 processor; for tests and comparisons.
    static void useWideVectors(bool use) noexcept;
    static bool usesWideVectors() noexcept;

    std::int32_t pointCount;  // n; do not change
    // The point arrays (n values each; do not resize). The weight of a point is
    // 1/sigma^2. auxiliary travels with the points and takes no part in the fit.
    CacheLineVector<float> x, y, fitted, sigma, auxiliary;
    CurveModel model = CurveModel::Linear;
    std::int32_t parameterCount = 0;  // m of the current model
    // The start vector of the current fit (parameterCount entries, the rest 0).
    std::array<float, kMaxParameters> startValues{};
    FitOptions options;
    FitResult result;  // of the last fit()

private:
    template <CurveModel M>
    int fitModel();
    template <CurveModel M>
    int fitModelBaseline();
    template <CurveModel M>
    int fitModelWide();
    template <CurveModel M>
    double chiSquareAt(const float* a) noexcept;
    template <CurveModel M>
    void normalEquations(const float* a) noexcept;
    template <CurveModel M>
    int marquardtStep() noexcept;
    template <CurveModel M>
    bool rejectsEveryStep() const noexcept;
    int fail(std::int32_t code) noexcept;

    // The model is evaluated for blocks of kBlock points at once; the points
    // of a last, partial block one by one.
    static constexpr int kBlock = 4;
    std::int32_t blockCount_;  // ceil(n / kBlock)

    // Working storage of the current fit.
    CacheLineVector<double> weight_;   // 1/sigma^2 per point, in double
    CacheLineVector<float> values_;    // f per point at the last evaluated parameters
    CacheLineVector<float> terms_;     // the model's intermediate values, per block and term
    float a_[kMaxParameters]{};
    float trial_[kMaxParameters]{};
    // Linear systems [A | b] as rows of 8 values: columns 0 ... m-1 the
    // matrix, column kRhs the right-hand side, the other columns 0.
    static constexpr int kRhs = 5;
    using AugmentedRow = Float4[2];
    AugmentedRow alpha_[kMaxParameters]{};   // [alpha | beta] at a_
    AugmentedRow system_[kMaxParameters]{};  // the system in the elimination
    double chi2_ = 0.0;
    double lambda_ = 0.0;
};

// r = s_uv / (sqrt(s_uu * s_vv) + 1e-20) over n points, sums in double.
double pearsonCorrelation(const float* u, const float* v, std::int32_t n) noexcept;
