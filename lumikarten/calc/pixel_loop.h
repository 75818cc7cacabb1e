// The pixel loop of the per-pixel calculations, spread over a small pool of
// threads inside one calculation.
//
// Rows are handed out one at a time to N threads (an atomic row counter). Each
// thread keeps its own working objects (one LmFitter per thread, owned by the
// caller and indexed by the worker index), every pixel's result depends only
// on that pixel's input, and the maps' value ranges are settled afterwards in
// pixel order by the caller: the result maps are therefore bit-identical for
// any thread count and any scheduling.
//
// The loop never allocates per row or pixel; it creates its threads once per
// run and joins all of them before it returns, so everything the row body
// uses only has to outlive the call.
//
// Priority: with lowerPriority each pool thread lowers its own scheduling
// priority by kLoweredNiceIncrement nice steps (Linux: setpriority on the
// thread id; lowering needs no privilege). The calling thread is left alone.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "lumikarten/fit/double_refinement.h"
#include "lumikarten/fit/lm_lane_fitter.h"

// A non-owning reference to a callable (no allocation, unlike std::function).
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    // The callable must outlive every call (a temporary lives to the end of
    // the full expression, which covers a call that takes it as argument).
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
    FunctionRef(F&& callable) noexcept  // NOLINT: implicit on purpose
        : object_(const_cast<void*>(static_cast<const void*>(&callable))),
          call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(
                  std::forward<Args>(args)...);
          }) {}
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

struct PixelLoopSettings {
    // Threads of the pool; 0 means one per processor core.
    std::int32_t threadCount = 0;
    // Run the pool threads at a lowered priority (the growth-curve calculation).
    bool lowerPriority = false;
};

inline constexpr int kLoweredNiceIncrement = 10;

enum class PixelLoopEnd { Completed, Cancelled };

// The number of threads a run of rowCount rows really uses: the setting (0 →
// processor cores), at least 1, at most rowCount (and at most 64).
std::int32_t resolveThreadCount(std::int32_t requested, std::int32_t rowCount) noexcept;

// Runs rowBody(worker, row) for every row 0 … rowCount−1 on the pool, worker
// being 0 … threads−1 (threads = resolveThreadCount). rowBody returns false
// when it stopped because of a cancel request; the other threads then stop
// before their next row (their own per-pixel cancel checks stop them sooner).
// afterRow(rowsDone) runs on the thread that completed a row, with the number
// of rows completed so far (each value once, not necessarily in order).
PixelLoopEnd runPixelRows(std::int32_t rowCount, const PixelLoopSettings& settings,
                          FunctionRef<bool(std::int32_t worker, std::int32_t row)> rowBody,
                          FunctionRef<void(std::int32_t rowsDone)> afterRow);

// Lowers the calling thread's priority by `increment` nice steps (capped at
// the weakest priority). False when the system refused.
bool lowerCurrentThreadPriority(int increment) noexcept;
// The calling thread's nice value.
int currentThreadNice() noexcept;

// Whether rows of `width` pixels are fitted with `model` eight pixels at a
// time (LmLaneFitter, where the processor runs it and it is the faster way
// for the model; the results are the same as one pixel at a time with
// LmFitter).
bool fitsRowsInLanes(std::int32_t width, CurveModel model) noexcept;

// The pixels of one row as curves for LmLaneFitter, column by column:
// fill(column, x, y, sigma) writes a pixel's points, take(column, fit) stores
// its results (in the order the fits end), and cancelled() is asked before
// every pixel, as the one-pixel loops do. Each curve starts from
// startValuesFor its points, as FitterSet::fit starts it. Returns false when
// cancelled.
template <class Fill, class Take, class Cancelled>
bool fitRowInLanes(LmLaneFitter& fitter, CurveModel model, std::int32_t width, Fill&& fill,
                   Take&& take, Cancelled&& cancelled) {
    class Row final : public CurveFeed {
    public:
        Row(CurveModel model, std::int32_t width, Fill& fill, Take& take, Cancelled& cancelled)
            : model_(model), width_(width), fill_(fill), take_(take), cancelled_(cancelled) {}
        CurveFeedAnswer next(LaneCurve& curve) override {
            if (cancelled_()) return CurveFeedAnswer::Stop;
            if (column_ >= width_) return CurveFeedAnswer::End;
            fill_(column_, curve.x.data(), curve.y.data(), curve.sigma.data());
            if (startsFromCurve(model_))
                startValuesFor(model_, curve.x.data(), curve.y.data(),
                               static_cast<int>(curve.x.size()), curve.start.data());
            curve.id = column_++;
            return CurveFeedAnswer::Curve;
        }
        void take(const LaneFit& fit) override { take_(static_cast<std::int32_t>(fit.id), fit); }

    private:
        CurveModel model_;
        std::int32_t width_;
        std::int32_t column_ = 0;
        Fill& fill_;
        Take& take_;
        Cancelled& cancelled_;
    };
    Row row(model, width, fill, take, cancelled);
    return fitter.fitAll(model, row) == LaneRunEnd::Completed;
}

// The fitters of one pool thread of a per-pixel calculation: an LmLaneFitter
// for rows fitted eight pixels at a time, or an LmFitter, each with the
// precision's single-precision tolerance, and a DoubleRefinement when the
// precision asks for one (then the rows are fitted one pixel at a time).
struct FitterSet {
    FitterSet(std::int32_t points, bool lanes, const FitPrecision& precision);
    // Fits fitter's points and refines the fit when the precision asks for it.
    void fit(CurveModel model);

    std::unique_ptr<LmFitter> fitter;
    std::unique_ptr<LmLaneFitter> laneFitter;
    std::unique_ptr<DoubleRefinement> refinement;
    std::vector<float> x, sigma;  // room for one curve's points
};
