// EvaluationSession: everything the evaluation window holds and does for one
// growth evaluation, without the window. It owns the histogram of one map of
// the evaluation, the trace-back image "Zurückverfolgung" and the ROI mask
// "Regions Of Interest", keeps the filter settings, the histogram's source map
// and the series chosen under "Für:", and runs the result filter, the counting,
// the trace-back, the statistics and the Gauss fit in the order the window's
// handlers need them. The window only turns control changes into these calls
// and shows the results.
//
// The session works on the evaluation in place: the filtered and relative
// maps the result filter writes stay in the evaluation when the session ends;
// everything else is the session's own and ends with it.
//
// The result filter and the Gauss fit run while a BusyNotice is shown (the
// window's progress window without cancel button); the notice may be null.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumikarten/eval/histogram.h"
#include "lumikarten/eval/pixel_curve.h"
#include "lumikarten/eval/result_filter.h"
#include "lumikarten/roi/roi_mask.h"

class Configuration;
struct GrowthEvaluation;

// A notice shown while a synchronous computation runs: begin before it, end
// after it, with no user input in between.
class BusyNotice {
public:
    virtual ~BusyNotice() = default;
    virtual void begin(const std::string& title) = 0;  // UTF-8
    virtual void end() = 0;
};

// When a notice is worth a window: work whose last run ended within 300 ms
// shows none (a progress window flashing up at every keystroke only gets in
// the way); work whose last run took longer shows it. A first run counts as
// quick.
class NoticePacer {
public:
    static constexpr double kQuickSeconds = 0.3;
    bool shows(const std::string& title) const;
    void ran(const std::string& title, double seconds);

private:
    std::vector<std::pair<std::string, double>> lastRuns_;
};

inline constexpr const char* kFilterNoticeTitle =
    "Filtern der berechneten Daten und Fehlerberechnung";
inline constexpr const char* kGaussNoticeTitle = "Berechnen des Gauss-Fits";

// One entry of the window's map list: the map, or null for a dose group
// without an image (the entry keeps its place, with an empty name).
struct EvaluationMap {
    ImageMatrix* map = nullptr;
    std::string name;
};

// The entries of the map list, in their order: the first measurement image of
// the last dose group, that of dose group 0, the maps of the growth
// calculation and of the result filter, then the growth model's parameter maps
// from FirstParameter on.
enum class EvaluationMapSlot : int {
    LastGroupSignal,
    NaturalSignal,
    EquivalentDose,
    EquivalentDoseFiltered,
    AbsoluteError,
    AbsoluteErrorFiltered,
    RelativeError,
    RelativeErrorFiltered,
    Correlation,
    ChiSquare,
    Cycles,
    FirstParameter,
};

constexpr int slotIndex(EvaluationMapSlot slot) noexcept { return static_cast<int>(slot); }

// The map list entries the result filter rewrites: their panel pictures are
// drawn again after every filter run.
constexpr bool writtenByFilter(int index) noexcept {
    using enum EvaluationMapSlot;
    return index == slotIndex(EquivalentDoseFiltered) || index == slotIndex(AbsoluteErrorFiltered) ||
           index == slotIndex(RelativeError) || index == slotIndex(RelativeErrorFiltered);
}

// The map list in the order of EvaluationMapSlot; at most 40 entries.
std::vector<EvaluationMap> evaluationMapList(const Configuration& configuration,
                                             GrowthEvaluation& evaluation);

enum class FilterSetting { MinimumCorrelation, IntensityFactor, RelativeErrorLimit };
enum class GaussStart { A, Xc, S };
enum class HistogramSwitch { ShowTotal, ShowFit, ShowRois, Stacked };

class EvaluationSession {
public:
    static constexpr int kCellCount = 5000;
    static constexpr int kBarCount = 500;
    static constexpr int kPlotHeight = 200;
    static constexpr float kRangeStart = 0.0f;
    static constexpr float kRangeEnd = 5.0f;
    static constexpr int kMapListCapacity = 40;
    static constexpr int kPanelCount = 6;
    // The map list entries the six panels show first, in the order of their
    // drop-down lists (column 0 rows 0 ... 2, then column 1 rows 0 ... 2).
    static constexpr std::array<int, kPanelCount> kInitialPanelMaps{
        slotIndex(EvaluationMapSlot::LastGroupSignal),
        slotIndex(EvaluationMapSlot::Correlation),
        slotIndex(EvaluationMapSlot::EquivalentDoseFiltered),
        slotIndex(EvaluationMapSlot::NaturalSignal),
        slotIndex(EvaluationMapSlot::EquivalentDose),
        slotIndex(EvaluationMapSlot::RelativeErrorFiltered)};
    static constexpr int kInitialSourceMap = slotIndex(EvaluationMapSlot::EquivalentDoseFiltered);
    static constexpr const char* kTraceBackName = "Zurückverfolgung";
    static constexpr const char* kRoiMaskName = "Regions Of Interest";

    // The opening: trace-back image and ROI mask of the dose map's size, the
    // initial filter settings, the missing filter maps created and the filter
    // run; the histogram (5000 cells, 500 bars, height 200, range 0 ... 5)
    // counted from the filtered dose without ROI mask; Gauss start values
    // A = 10, s = 1, xc = 5 (no fit yet); trace-back range 0.15 ... 0.2 marked
    // for series 0; the statistics of series 0; the map list built.
    EvaluationSession(Configuration& configuration, GrowthEvaluation& evaluation,
                      BusyNotice* notice);
    EvaluationSession(const EvaluationSession&) = delete;
    EvaluationSession& operator=(const EvaluationSession&) = delete;

    // Handlers of the window's controls.

    // A filter field: the setting, the filter, then count, trace-back and
    // statistics (the Gauss fit is left as it was).
    void setFilterSetting(FilterSetting setting, float value);
    // A range field, taken without any check of the order; then the standard
    // refresh.
    void setRangeStart(float value);
    void setRangeEnd(float value);
    // A start value of the Gauss fit; then the fit step.
    void setGaussStart(GaussStart start, float value);
    // A trace-back bound: false, with nothing changed, when refused (a start
    // not below the end, an end not above the start); else the trace-back is
    // marked again.
    bool setTraceStart(float value);
    bool setTraceEnd(float value);
    // "Für:" (0 "Gesamtdaten", 1 ... 8 the ROIs); then the standard refresh.
    void setSeries(int series);
    // "Quelle:": the map list entry the histogram counts (an index outside
    // the list leaves the source as it is); then the standard refresh.
    void setSource(int mapIndex);
    // The plot switches; nothing is recomputed.
    void setSwitch(HistogramSwitch which, bool on);
    // The scale spin: a negative step halves the scale height (integer
    // division), a positive one doubles it (held below the integer limit);
    // the largest bar count follows it.
    void stepScale(int step);
    // The "Reihenfolge:" spin: moves entry `entry` of roiOrder one place up
    // (negative step) or down; returns the entry's new place (the old one
    // when it cannot move; -1 without a selection).
    int moveOrderEntry(int entry, int step);
    // The standard refresh: count with the ROI mask, trace-back, the Gauss fit
    // step (only while the fit is shown), statistics. After the ROI editor.
    void refresh();
    // "Bereich anpassen": the range becomes round numbers covering every value
    // of the source map (coveringRange of the smallest and largest), the Gauss
    // start values come from the new histogram's moments, then count,
    // trace-back, statistics and the fit step. False, with nothing changed,
    // when the source map holds no value.
    bool adjustRange();
    // "Startwerte aus Daten": the Gauss start values from the moments of the
    // chosen series, then the fit step. False, with nothing changed, for an
    // empty series.
    bool takeStartValuesFromData();

    // Whether the ROI mask is what a ROI file holds: true at the opening (the
    // mask is empty) and after the ROI editor was accepted with a mask it had
    // saved or loaded; the editor sets it.
    bool& roiMaskInFile() { return roiMaskInFile_; }
    // Closing the window would lose ROIs: the mask holds ROIs that are in no file.
    bool closingLosesRois() const;

    // Results and state.
    const Histogram& histogram() const { return histogram_; }
    ImageMatrix& traceBackImage() { return traceBack_; }
    RoiMask& roiMask() { return roiMask_; }
    const std::vector<EvaluationMap>& maps() const { return maps_; }
    const ResultFilterSettings& filter() const { return filter_; }
    int series() const { return series_; }
    int sourceIndex() const { return source_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    // Counted up by every run of the result filter, and by every marking of
    // the trace-back: what a cached picture of these maps was drawn from.
    std::uint64_t filterRuns() const { return filterRuns_; }
    std::uint64_t traceBackRuns() const { return traceBackRuns_; }

    // The lines of "Reihenfolge:": "ROI " and roiOrder[k] + 1.
    std::vector<std::string> orderLines() const;
    // The entries of "Für:": "Gesamtdaten", "ROI 1" ... "ROI 8".
    static std::vector<std::string> seriesEntries();

    // The distribution export's proposed file name ("i0,0_k0,94999999.txt"
    // for the initial settings) and the export itself (false when the file
    // could not be created or written).
    std::string exportFileName() const;
    bool exportDistribution(const std::string& path) const;

    // The growth curve of a pixel with the fit results of the unfiltered dose
    // (so rejected pixels can be looked at too); none for a pixel outside the
    // maps or an evaluation without growth maps.
    std::optional<PixelCurve> pixelCurve(int column, int row) const;

private:
    void runFilter();
    void countAndTrace();
    void gaussStep();
    void markTraceBack();
    const ImageMatrix& sourceMap() const;

    Configuration& configuration_;
    GrowthEvaluation& evaluation_;
    BusyNotice* notice_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    ResultFilterSettings filter_;
    Histogram histogram_;
    ImageMatrix traceBack_{kTraceBackName};
    RoiMask roiMask_{kRoiMaskName};
    std::vector<EvaluationMap> maps_;
    int source_ = kInitialSourceMap;
    int series_ = 0;
    std::uint64_t filterRuns_ = 0;
    std::uint64_t traceBackRuns_ = 0;
    bool roiMaskInFile_ = true;
};
