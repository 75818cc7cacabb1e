// LmLaneFitter: eight Levenberg-Marquardt fits at once, one per lane of a
// 256-bit vector.
//
// The per-pixel calculations fit one small curve per pixel; a single curve of
// a few dozen points fills only a small part of a vector register. This
// fitter keeps eight fits side by side, one in each lane, and every vector
// instruction advances all eight. Each lane performs exactly the operations
// of LmFitter::fit in the same order (the same damped steps, the same pivot
// choices of the elimination, the same sums in double precision), so every
// result equals LmFitter's bit for bit: parameters, errors, chi-square,
// r-squared, outcome and the fitted values. A lane whose fit has ended takes
// the next curve at once, so fits of different lengths share the vectors.
//
// Use: a calculation creates one LmLaneFitter per thread for its number of
// points and hands it a CurveFeed that fills curves on request and receives
// their results, in the order the fits end (not the order the curves came).
// Nothing is allocated per fit. available() tells whether it runs as vector
// code on this processor (x86-64 with AVX2, and LmFitter's wide vectors not
// switched off); elsewhere it runs as generic code with the same results, but
// callers are better served by LmFitter, which computes them one by one.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "lumikarten/fit/lm_fitter.h"
#include "lumikarten/fit/vector_types.h"

// One curve to be fitted: the caller writes the points and may overwrite the
// start vector, which comes filled with the model's default start vector.
struct LaneCurve {
    std::int64_t id = 0;     // the caller's name of the curve (a column, say)
    std::span<float> x;      // n values each
    std::span<float> y;
    std::span<float> sigma;  // the weight of a point is 1/sigma^2
    std::span<float> start;  // m values
};

// The results of one curve, as LmFitter leaves them in its result after fit().
struct LaneFit : FitResult {
    std::int64_t id = 0;
    // The n model values at the final parameters, or null where LmFitter
    // would not have written its `fitted` array (a fit that failed before the
    // covariance step). Valid during the call of CurveFeed::take only.
    const float* fitted = nullptr;
};

enum class CurveFeedAnswer {
    Curve,  // the curve was filled
    End,    // no more curves: finish the fits under way
    Stop,   // stop now; fits under way are dropped
};

class CurveFeed {
public:
    virtual ~CurveFeed() = default;
    virtual CurveFeedAnswer next(LaneCurve& curve) = 0;
    virtual void take(const LaneFit& fit) = 0;
};

enum class LaneRunEnd { Completed, Stopped };

class alignas(64) LmLaneFitter {
public:
    static constexpr int kLanes = 8;

    // n >= 0 points per curve, for the fitter's life.
    explicit LmLaneFitter(std::int32_t n);

    // True where this fitter runs as AVX2 code: an x86-64 processor with AVX2,
    // and LmFitter::usesWideVectors() (so that one switch selects the code for
    // any processor everywhere).
    static bool available() noexcept;

    // Whether eight at a time is faster than LmFitter one by one for this
    // model (bench/fit_benchmark, docs/performance.md): not for the straight
    // line, whose fits are too short to carry the lanes' extra work, nor for
    // the stretched exponential, whose powers are computed lane by lane.
    static bool fasterThanOneByOne(CurveModel model) noexcept;

    // Fits `model` to every curve the feed hands out until it answers End
    // (then every fit under way is finished) or Stop (then nothing more is
    // reported). Each result goes to feed.take as soon as its fit ends. A
    // value that names no model fails every curve with -1, as LmFitter does.
    LaneRunEnd fitAll(CurveModel model, CurveFeed& feed);

    std::int32_t pointCount() const noexcept { return n_; }
    FitOptions options;  // as LmFitter's

private:
    static constexpr int kMax = kMaxCurveParameters;
    // What a lane does in the next pass: nothing, the start evaluation of a
    // new curve, the first step, a further step, the covariance at the end.
    static constexpr std::int32_t kIdle = 0, kNew = 1, kFirst = 2, kLoop = 3, kFinish = 4;

    // Eight fits side by side: their points, their iteration state.
    struct alignas(64) Group {
        explicit Group(std::int32_t n);
        // Point i of every lane in one vector.
        CacheLineVector<Float8> x, y;
        CacheLineVector<Double8> weight;   // 1/sigma^2 in double
        CacheLineVector<Float8> values;    // f at the last evaluated parameters
        CacheLineVector<Float8> terms;     // the model's intermediate values, kMaxTerms per point
        CacheLineVector<Double4> factors;  // the normal equations' factors per point, four lanes each
        // The parameters, the damped step's trial vector, [alpha | beta]
        // (column m holds beta) and the system of the elimination.
        Float8 a[kMax]{};
        Float8 trial[kMax]{};
        Float8 alpha[kMax][kMax + 1]{};
        Float8 system[kMax][kMax + 1]{};
        Int8 pivotRow[kMax]{};
        Int8 pivotColumn[kMax]{};
        Int8 singular{};  // lanes whose last elimination failed
        Double8 chi2{};
        Double8 lambda{};
        Double8 chi2Previous{};  // chi2 before the last step
        // The state of the iteration of LmFitter::fit.
        Int8 state{};
        Int8 iteration{};
        Double8 t{};
        Double8 lambdaPrevious{};
        std::int64_t id[kLanes]{};
    };
    template <CurveModel M>
    LaneRunEnd run(CurveFeed& feed);
    template <CurveModel M>
    LaneRunEnd runBaseline(CurveFeed& feed);
    template <CurveModel M>
    LaneRunEnd runWide(CurveFeed& feed);
    template <CurveModel M>
    bool load(Group& g, int lane, CurveFeed& feed, CurveFeedAnswer& answer);
    template <CurveModel M>
    void iterate(Group& g, CurveFeed& feed);
    template <CurveModel M>
    Double8 chiSquareAt(Group& g, const Float8* a) noexcept;
    template <CurveModel M>
    void normalEquations(Group& g, const Float8* a, Int8 lanes) noexcept;
    template <CurveModel M>
    bool rejectsEveryStep(const Group& g, int lane) const noexcept;
    template <CurveModel M>
    void fastForward(Group& g, int lane, CurveFeed& feed);
    void fail(Group& g, int lane, std::int32_t code, const float* fitted, CurveFeed& feed);
    template <CurveModel M>
    void finish(Group& g, int lane, bool singular, CurveFeed& feed);

    std::int32_t n_;
    Group lanes_;
    // A curve as the feed writes it, and one lane's points for the results.
    CacheLineVector<float> curveX_, curveY_, curveSigma_, fitted_, laneY_;
    std::array<float, kMax> start_{};
};
