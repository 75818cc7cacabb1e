// Histogram: the frequency distribution of one result map over a fixed value
// range, in nine parallel series: series 0 holds every counted value
// ("Gesamtdaten"), series r = 1 ... 8 the values of the pixels in ROI r of a
// ROI mask. It remembers for every counted value the pixel it came from (so a
// value range can be traced back into the image), derives the distribution
// statistics and a Gauss fit from one series and writes the distribution as a
// tab-separated text file. The drawing layer draws it as a bar chart
// (drawHistogram, histogram_plot.h).
//
// A value of exactly 0 marks a pixel without a result and is never counted.
// Callers keep the order: compute before computeStatistics, fitGauss,
// markTraceBack, drawHistogram; after a change of the range, updateScale
// before compute.
// The histogram keeps no reference to any map: maps and masks are passed in.
//
// The arithmetic is part of the contract (stored exports and the statistics
// users compare with earlier results rely on it): cell indexes from
// single-precision values, statistics accumulated in single precision.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "lumikarten/image/image_matrix.h"

class AtomicFile;

inline constexpr int kHistogramRoiCount = 8;
inline constexpr int kHistogramSeriesCount = 9;  // all values, ROI 1 ... 8

// The pixel a counted value came from. roi: 0 = in no ROI (or no mask), 1 ... 8.
struct PixelRef {
    std::int32_t roi = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The pixel references of one cell, in counting order (rows from the top,
// each row from left to right). The references of all cells live in one store
// of the histogram, filled by compute without an allocation per pixel; a list
// is a chain through that store and stays valid until the next compute.
class PixelList {
public:
    struct Link {
        PixelRef ref;
        std::int32_t next;  // index of the next link of the same cell, -1 at the end
        std::int32_t cell;  // the cell the value was counted in
    };

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PixelRef;
        using difference_type = std::ptrdiff_t;
        using pointer = const PixelRef*;
        using reference = const PixelRef&;

        Iterator() = default;
        Iterator(const Link* store, std::int32_t index) : store_(store), index_(index) {}
        reference operator*() const { return store_[index_].ref; }
        pointer operator->() const { return &store_[index_].ref; }
        Iterator& operator++() {
            index_ = store_[index_].next;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const Link* store_ = nullptr;
        std::int32_t index_ = -1;
    };

    Iterator begin() const { return Iterator(store_, first_); }
    Iterator end() const { return Iterator(store_, -1); }
    std::size_t size() const { return static_cast<std::size_t>(size_); }
    bool empty() const { return size_ == 0; }

private:
    friend class Histogram;
    const Link* store_ = nullptr;
    std::int32_t first_ = -1;
    std::int32_t last_ = -1;
    std::int32_t size_ = 0;
};

struct HistogramCell {
    int count = 0;                                    // series 0
    std::array<int, kHistogramRoiCount> roiCounts{};  // series 1 ... 8
    PixelList pixels;                                 // exactly count entries
};

// The "nice" axis end for x: 0 for x <= 0 (and for not-a-number). Otherwise,
// with L = log10 x, k = L truncated toward zero, f = L - k and m = 10^k
// truncated to an integer (0 for k < 0): m for f <= 0, else 2.5m, 5m or 7.5m
// for f up to log10 2.5, log10 5, log10 7.5, else 10m.
// 1 -> 1, 2 -> 2.5, 11 -> 25, 25 -> 25, 1001 -> 2500, 0.5 -> 1, 0.05 -> 0.
float niceScaleValue(float x);

// A number as the distribution export writes it: 8 significant digits, a
// trailing decimal point completed with "0", every "." replaced by ","
// (0.5 -> "0,5", 2 -> "2,0").
std::string decimalCommaText(double value);

// The export's proposed file name, "i<intensity factor>_k<minimum
// correlation>.txt" with both numbers as decimalCommaText writes the
// single-precision settings: the initial settings give "i0,0_k0,94999999.txt".
std::string defaultDistributionFileName(float intensityFactor, float minimumCorrelation);

// Round numbers start < end for a histogram range that counts every value
// from smallest to largest: multiples of a power of ten (or of 2 times one)
// that give a few steps over the values, the end one step above the largest
// value's step (a value at the range end is not counted). {0, 0} when the
// two are not finite numbers with smallest <= largest.
struct RangeSuggestion {
    double start = 0.0;
    double end = 0.0;
};
RangeSuggestion coveringRange(double smallest, double largest);

class Histogram {
public:
    // All counts 0, trace-back range 0 ... 0, switches showTotal, showFit,
    // showRois on and stacked off, roiOrder 0 ... 7, ticks 5, 25, 2, 8,
    // statistics and fit values 0; then updateScale.
    Histogram(int cellCount, int barCount, int plotHeight, float rangeStart, float rangeEnd);
    // Pixel lists point into the histogram's own store.
    Histogram(const Histogram&) = delete;
    Histogram& operator=(const Histogram&) = delete;
    Histogram(Histogram&&) = default;
    Histogram& operator=(Histogram&&) = default;

    std::vector<HistogramCell> cells;
    int cellCount = 0;
    int barCount = 0;
    std::uint32_t totalCount = 0;
    std::array<int, kHistogramRoiCount> roiTotals{};
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    float cellWidth = 0.0f;
    float barWidth = 0.0f;
    int cellsPerBar = 0;
    int plotHeight = 0;
    int maxBarCount = 0;
    int scaleHeight = 0;
    float countsPerPixel = 0.0f;
    float traceStart = 0.0f;
    float traceEnd = 0.0f;
    int labelCount = 5;
    int minorTickCount = 25;
    int majorYTickCount = 2;
    int minorYTickCount = 8;
    float valueCount = 0.0f;
    float mode = 0.0f;
    float median = 0.0f;
    float mean = 0.0f;
    float meanDeviation = 0.0f;
    float standardDeviation = 0.0f;
    float variance = 0.0f;
    float skewness = 0.0f;
    float kurtosis = 0.0f;
    float fitR2 = 0.0f;
    float fitChi2 = 0.0f;
    int fitIterations = 0;
    float fitA = 0.0f;
    float fitS = 0.0f;
    float fitXc = 0.0f;
    float startA = 0.0f;
    float startS = 0.0f;
    float startXc = 0.0f;
    float errA = 0.0f;
    float errS = 0.0f;
    float errXc = 0.0f;
    int showTotal = 1;
    int showFit = 1;
    int showRois = 1;
    int stacked = 0;
    std::array<int, kHistogramRoiCount> roiOrder{0, 1, 2, 3, 4, 5, 6, 7};

    // What the last compute did not count, besides 0 and values that are not
    // numbers: the values below the range (more than one cell below its
    // start) and at or above its end; and the smallest and largest finite
    // value of the map other than 0, counted or not (not a number when the map
    // holds none).
    std::uint32_t valuesBelow = 0;
    std::uint32_t valuesAbove = 0;
    float smallestValue = std::numeric_limits<float>::quiet_NaN();
    float largestValue = std::numeric_limits<float>::quiet_NaN();

    // cellWidth, barWidth, cellsPerBar and countsPerPixel from the range, the
    // cell and bar counts, plotHeight and scaleHeight.
    void updateScale();

    // Empties every cell, then counts the map in one pass (rows from the top).
    // roiMask: an image of the map's size, or null; a mask of another size is
    // ignored. Sets maxBarCount and scaleHeight.
    // Hot path: runs on every keystroke of the evaluation window; it allocates
    // only when the map has more pixels than any earlier one. Changes need a
    // timing run (histogram_test measures a 1024 x 1024 map).
    void compute(const ImageMatrix& map, const ImageMatrix* roiMask);

    // Count of cell 0 ... cellCount - 1 in series 0 ... 8 (0 for a series
    // outside that range).
    int seriesCount(int cell, int series) const noexcept;

    // Count, median, mean, deviations, variance, skewness, kurtosis and mode of
    // series 0 ... 8. An empty series leaves median, mode and moments as they
    // were, a series of one value the moments.
    void computeStatistics(int series);

    // The line under the range fields: how many values of the map lie below
    // and above the range, and the smallest and largest value ("Außerhalb des
    // Bereichs: 9 darunter, 12 darüber; Werte von 0.5 bis 412.").
    std::string rangeCoverageText() const;

    // The statistics texts of the last computeStatistics (controls 1177 ...
    // 1184): "Anzahl = " with the count as an integer, then mean, median,
    // mode, mean deviation, standard deviation, skewness and kurtosis at 5
    // significant digits. What the series does not define shows "–" instead
    // of the value computeStatistics kept from an earlier series: everything
    // for an empty series; for a series of one value the deviations, skewness
    // and kurtosis (its mean is the value itself).
    std::array<std::string, 8> statisticsLines() const;
    // The Gauss fit texts (1185 ... 1189): "xc  = ", "sw  = ", "A  = " at 6
    // digits, "n  = " the iterations, "r²  = " at 5 digits. A failed fit shows
    // "–" for the parameters and r², and "n  = fehlgeschlagen".
    std::array<std::string, 5> fitLines() const;
    // Why the last Gauss fit failed ("(Matrix singulär)"); empty otherwise.
    std::string fitFailureNote() const;
    // Gauss start values from the moments of the last computeStatistics, as
    // the batch tool takes them: area n × cellWidth, centre the mean (the
    // median for one value), width the standard deviation (the bar width for
    // one value or identical values). False, with nothing changed, for an
    // empty series.
    bool takeStartValuesFromMoments();

    // Trace-back: sets every pixel of target to 0, then 4.0 at every pixel
    // counted in the cells of traceStart ... traceEnd (cell indexes truncated
    // toward zero and held to 0 ... cellCount) whose ROI number is `series`:
    // series 0 marks the pixels in no ROI (every pixel when no mask was
    // given), series r those of ROI r. Pixels outside target are skipped.
    void markTraceBack(ImageMatrix& target, int series) const;

    // Edits of the trace-back range: a new start is taken only below
    // traceEnd, a new end only above traceStart. False (and nothing changed)
    // otherwise; the window then shows the current bound again, as
    // traceBoundText gives it.
    bool setTraceStart(float value);
    bool setTraceEnd(float value);
    static std::string traceBoundText(float value);

    // Fits the Gauss model (area A, width s, centre xc) to the series' cell
    // counts at the cell centres, every sigma 1, from startA, startS, startXc,
    // and copies parameters, errors, chi-square, r² and the iteration count
    // (a negative failure code, with zero results, when the fit failed).
    // fitA is an area in count x value: a bar shows cellsPerBar times the model.
    void fitGauss(int series);

    // The values of a series as the statistics and the t-test see them: for
    // each cell in ascending order its count copies of the cell's lower edge.
    std::vector<float> seriesValues(int series) const;

    // The sample of ROI roi (1 ... 8) for the t-test between two ROIs; its size
    // is roiTotals[roi - 1]. Empty for a number outside 1 ... 8.
    std::vector<float> tTestSample(int roi) const;

    // The distribution text: Windows-1252 bytes, line feeds, tabs, decimal
    // commas; one header line, one column line, one line per cell.
    std::string distributionText() const;
    // Writes distributionText into an open file; false when writing failed.
    bool exportDistribution(AtomicFile& file) const;
    // Writes the distribution to path, replacing a file there only once the
    // new one is complete. False when the file cannot be created or written.
    bool exportDistribution(const std::string& path) const;

private:
    void clearCounts();

    int statisticsSeries_ = 0;  // the series of the last computeStatistics

    // The links of all pixel lists; grows only, never shrinks.
    std::unique_ptr<PixelList::Link[]> store_;
    std::size_t storeCapacity_ = 0;
};
