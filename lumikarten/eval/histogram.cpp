#include "lumikarten/eval/histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/atomic_file.h"
#include "common/number_text.h"
#include "common/text_encoding.h"
#include "lumikarten/fit/fit_outcome.h"
#include "lumikarten/fit/lm_fitter.h"

namespace {

// log10 of a nice value (25, 50, 7500) can land one rounding step above the
// step it belongs to (log10 25 - 1 > log10 2.5 in double); the tolerance keeps
// such values on their own step. It is far below the spacing of floats.
constexpr double kNiceTolerance = 1e-12;

// Lower edge of cell j as float arithmetic gives it (int times float is float):
// the statistics, the mode and the t-test samples all see these values.
inline float lowerEdge(float start, float width, int j) {
    return start + static_cast<float>(j) * width;
}

// A series index outside 0 ... 8 counts nothing.
inline bool validSeries(int series) {
    return series >= 0 && series < kHistogramSeriesCount;
}

}  // namespace

std::string decimalCommaText(double value) {
    std::string number = formatSignificant(value, 8);
    if (!number.empty() && number.back() == '.') number += '0';
    for (char& c : number)
        if (c == '.') c = ',';
    return number;
}

std::string defaultDistributionFileName(float intensityFactor, float minimumCorrelation) {
    return "i" + decimalCommaText(intensityFactor) + "_k" + decimalCommaText(minimumCorrelation) +
           ".txt";
}

float niceScaleValue(float x) {
    if (!(x > 0.0f)) return 0.0f;
    const double logarithm = std::log10(static_cast<double>(x));
    const double k = std::trunc(logarithm);
    const double f = logarithm - k;
    const double m = std::trunc(std::pow(10.0, k));  // 0 below 1
    if (f <= kNiceTolerance) return static_cast<float>(m);
    if (f <= std::log10(2.5) + kNiceTolerance) return static_cast<float>(2.5 * m);
    if (f <= std::log10(5.0) + kNiceTolerance) return static_cast<float>(5.0 * m);
    if (f <= std::log10(7.5) + kNiceTolerance) return static_cast<float>(7.5 * m);
    return static_cast<float>(10.0 * m);
}

Histogram::Histogram(int cellCount_, int barCount_, int plotHeight_, float rangeStart_,
                     float rangeEnd_)
    : cellCount(cellCount_ > 0 ? cellCount_ : 0),
      barCount(barCount_ > 0 ? barCount_ : 0),
      rangeStart(rangeStart_),
      rangeEnd(rangeEnd_),
      plotHeight(plotHeight_) {
    cells.resize(static_cast<std::size_t>(cellCount));
    updateScale();
}

void Histogram::updateScale() {
    const float span = rangeEnd - rangeStart;
    cellWidth = cellCount > 0 ? span / static_cast<float>(cellCount) : 0.0f;
    barWidth = barCount > 0 ? span / static_cast<float>(barCount) : 0.0f;
    cellsPerBar = barCount > 0 ? cellCount / barCount : 0;
    countsPerPixel =
        plotHeight != 0 ? static_cast<float>(scaleHeight) / static_cast<float>(plotHeight) : 0.0f;
}

void Histogram::clearCounts() {
    for (HistogramCell& cell : cells) {
        cell.count = 0;
        cell.roiCounts.fill(0);
        cell.pixels = PixelList();
    }
    totalCount = 0;
    roiTotals.fill(0);
    valuesBelow = 0;
    valuesAbove = 0;
    smallestValue = std::numeric_limits<float>::quiet_NaN();
    largestValue = std::numeric_limits<float>::quiet_NaN();
}

void Histogram::compute(const ImageMatrix& map, const ImageMatrix* roiMask) {
    clearCounts();

    const std::int32_t width = map.width;
    const std::int32_t height = map.height;
    const std::size_t pixelCount =
        width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                                : 0;
    const bool countable =
        pixelCount > 0 && map.hasPixels() && map.pixelCount() >= pixelCount &&
        pixelCount <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (countable) {
        const bool useMask = roiMask != nullptr && roiMask->hasPixels() &&
                             roiMask->width == width && roiMask->height == height &&
                             roiMask->pixelCount() >= pixelCount;
        // Every value gets at most one link: after this no allocation until the end.
        if (storeCapacity_ < pixelCount) {
            store_.reset();
            store_ = std::make_unique_for_overwrite<PixelList::Link[]>(pixelCount);
            storeCapacity_ = pixelCount;
        }
        PixelList::Link* const store = store_.get();
        std::int32_t used = 0;

        const double start = rangeStart;
        const double step = cellWidth;
        const double cellLimit = cellCount;
        std::uint32_t below = 0;
        std::uint32_t above = 0;
        float smallest = std::numeric_limits<float>::infinity();
        float largest = -std::numeric_limits<float>::infinity();
        for (std::int32_t y = 0; y < height; ++y) {
            const float* row = map.rows[y];
            const float* maskRow = useMask ? roiMask->rows[y] : nullptr;
            for (std::int32_t x = 0; x < width; ++x) {
                const float v = row[x];
                if (v == 0.0f) continue;
                if (std::isfinite(v)) {
                    smallest = std::min(smallest, v);
                    largest = std::max(largest, v);
                }
                // The quotient of the single-precision value, start and cell width,
                // not rounded to float before it is truncated toward zero: so 0.15
                // over a width of 0.001 gives 149.9999994 and cell 149, the cell the
                // trace-back starts at. A value less than one cell below rangeStart
                // still lands in cell 0; a value that is not a number lands nowhere.
                const double q = (static_cast<double>(v) - start) / step;
                if (!(q > -1.0 && q < cellLimit)) {
                    if (q <= -1.0)
                        ++below;
                    else if (q >= cellLimit)
                        ++above;
                    continue;
                }
                const int i = static_cast<int>(q);

                int roi = 0;
                if (maskRow != nullptr) {
                    // ROI floor(log2 w) + 1 for the mask values 1 ... 255; every
                    // other value (below 1, 256 and more, negative) stays in series 0.
                    const float w = maskRow[x];
                    if (w >= 1.0f && w < 256.0f) roi = std::ilogb(w) + 1;
                }

                const std::int32_t link = used++;
                store[link] = PixelList::Link{PixelRef{roi, x, y}, -1, i};
                HistogramCell& cell = cells[static_cast<std::size_t>(i)];
                PixelList& list = cell.pixels;
                if (list.last_ < 0) {
                    list.store_ = store;
                    list.first_ = link;
                } else {
                    store[list.last_].next = link;
                }
                list.last_ = link;
                ++list.size_;
                ++cell.count;
                ++totalCount;
                if (roi != 0) {
                    ++cell.roiCounts[static_cast<std::size_t>(roi - 1)];
                    ++roiTotals[static_cast<std::size_t>(roi - 1)];
                }
            }
        }
        valuesBelow = below;
        valuesAbove = above;
        if (smallest <= largest) {
            smallestValue = smallest;
            largestValue = largest;
        }
    }

    maxBarCount = 0;
    for (int b = 0; b < barCount; ++b) {
        int sum = 0;
        for (int j = b * cellsPerBar; j < (b + 1) * cellsPerBar; ++j)
            sum += cells[static_cast<std::size_t>(j)].count;
        if (sum > maxBarCount) maxBarCount = sum;
    }
    scaleHeight = static_cast<int>(niceScaleValue(static_cast<float>(maxBarCount)));
    updateScale();
}

int Histogram::seriesCount(int cell, int series) const noexcept {
    const HistogramCell& c = cells[static_cast<std::size_t>(cell)];
    if (series == 0) return c.count;
    if (series > 0 && series < kHistogramSeriesCount)
        return c.roiCounts[static_cast<std::size_t>(series - 1)];
    return 0;
}

void Histogram::computeStatistics(int series) {
    if (!validSeries(series)) return;
    statisticsSeries_ = series;

    std::uint64_t n = 0;
    for (int j = 0; j < cellCount; ++j) n += static_cast<std::uint64_t>(seriesCount(j, series));
    valueCount = static_cast<float>(n);

    // Median: the first cell whose running fraction S/N is exactly 1/2 gives its
    // lower edge; the first one past 1/2 gives half a cell below its lower edge.
    // The comparisons are made on the integers (2S against N), which is exact.
    if (n > 0) {
        std::uint64_t running = 0;
        for (int j = 0; j < cellCount; ++j) {
            running += static_cast<std::uint64_t>(seriesCount(j, series));
            if (2 * running == n) {
                median = lowerEdge(rangeStart, cellWidth, j);
                break;
            }
            if (2 * running > n) {
                median = static_cast<float>(static_cast<double>(rangeStart) +
                                            (j - 0.5) * static_cast<double>(cellWidth));
                break;
            }
        }
    }

    // Moments of the value list (every value a cell's lower edge), by the
    // two-pass moment routine. The sum for the mean and the sum of deviations
    // are kept in extended precision; the sums of |d|, d^2, d^3, d^4 are rounded
    // to single precision after each value, as they always were, so results
    // agree with those users compare against. Do not compensate or reorder.
    if (n > 1) {
        long double sum = 0.0L;
        for (int j = 0; j < cellCount; ++j) {
            const int c = seriesCount(j, series);
            const float x = lowerEdge(rangeStart, cellWidth, j);
            for (int copy = 0; copy < c; ++copy) sum += x;
        }
        const float average = static_cast<float>(sum / static_cast<long double>(n));

        long double deviationSum = 0.0L;
        float absoluteSum = 0.0f;
        float squareSum = 0.0f;
        float cubeSum = 0.0f;
        float fourthSum = 0.0f;
        for (int j = 0; j < cellCount; ++j) {
            const int c = seriesCount(j, series);
            if (c == 0) continue;
            const float d = lowerEdge(rangeStart, cellWidth, j) - average;
            const float absolute = std::fabs(d);
            const float square = d * d;
            const float cube = square * d;
            const float fourth = cube * d;
            for (int copy = 0; copy < c; ++copy) {
                deviationSum += d;
                absoluteSum += absolute;
                squareSum += square;
                cubeSum += cube;
                fourthSum += fourth;
            }
        }

        const float count = static_cast<float>(n);
        mean = average;
        meanDeviation = absoluteSum / count;
        // The second term corrects the rounding of the mean.
        variance = static_cast<float>(
            (squareSum - deviationSum * deviationSum / static_cast<long double>(n)) /
            static_cast<long double>(n - 1));
        standardDeviation = std::sqrt(variance);
        if (variance == 0.0f) {
            skewness = cubeSum;
            kurtosis = fourthSum;
        } else {
            skewness = cubeSum / (count * variance * standardDeviation);
            kurtosis = fourthSum / (count * variance * variance) - 3.0f;
        }
    }

    // Mode: the lower edge of the first bar whose sum exceeds every earlier one.
    int best = 0;
    for (int b = 0; b < barCount; ++b) {
        int sum = 0;
        for (int j = b * cellsPerBar; j < (b + 1) * cellsPerBar; ++j) sum += seriesCount(j, series);
        if (sum > best) {
            best = sum;
            mode = rangeStart + static_cast<float>(b) * barWidth;
        }
    }
}

namespace {

constexpr const char* kUndefined = "–";

std::string valueText(float value, int digits) {
    return std::isfinite(value) ? formatSignificant(value, digits) : std::string(kUndefined);
}

}  // namespace

std::string Histogram::rangeCoverageText() const {
    if (!(smallestValue <= largestValue)) return "Die Karte enthält keine Werte.";
    return "Außerhalb des Bereichs: " + std::to_string(valuesBelow) + " darunter, " +
           std::to_string(valuesAbove) + " darüber; Werte von " +
           formatSignificant(smallestValue, 5) + " bis " + formatSignificant(largestValue, 5);
}

RangeSuggestion coveringRange(double smallest, double largest) {
    if (!(std::isfinite(smallest) && std::isfinite(largest) && smallest <= largest)) return {};
    double span = largest - smallest;
    if (span <= 0.0) span = std::max(std::fabs(largest), 1e-30);
    // Steps of a power of ten, or of 2 times one when that gives fewer than
    // three steps: 0 ... 400 for values from 12 to 388, 0.4 ... 2.2 for 0.5 to 2.1.
    double step = std::pow(10.0, std::floor(std::log10(span)));
    if (span / step < 3.0) step /= 5.0;
    RangeSuggestion range;
    range.start = std::floor(smallest / step) * step;
    range.end = (std::floor(largest / step) + 1.0) * step;
    // Clean decimals (0.6000000000000001 is 0.6).
    const auto clean = [](double value) { return parseNumber(formatSignificant(value, 12)); };
    range.start = clean(range.start);
    range.end = clean(range.end);
    if (!(static_cast<float>(range.start) < static_cast<float>(range.end))) return {};
    return range;
}

bool Histogram::takeStartValuesFromMoments() {
    const auto n = static_cast<std::uint64_t>(valueCount);
    if (n == 0) return false;
    startA = valueCount * cellWidth;
    startXc = n >= 2 ? mean : median;
    startS = n >= 2 && standardDeviation > 0.0f ? standardDeviation : barWidth;
    return true;
}

std::string Histogram::fitFailureNote() const {
    return fitIterations < 0 ? "(" + fitFailureReason(fitIterations) + ")" : std::string();
}

std::array<std::string, 8> Histogram::statisticsLines() const {
    const auto n = static_cast<std::uint64_t>(valueCount);
    // A series of one value: its value is the mean; the moments were kept.
    float single = mean;
    if (n == 1) {
        for (int j = 0; j < cellCount; ++j)
            if (seriesCount(j, statisticsSeries_) > 0) single = lowerEdge(rangeStart, cellWidth, j);
    }
    const auto defined = [&](std::uint64_t needed, float value) {
        return n >= needed ? valueText(value, 5) : std::string(kUndefined);
    };
    return {"Anzahl = " + std::to_string(n),
            "Mittelwert = " + defined(1, n == 1 ? single : mean),
            "Median = " + defined(1, median),
            "Modalwert = " + defined(1, mode),
            "Mittlere Abweichung = " + defined(2, meanDeviation),
            "Standard-Abweichung = " + defined(2, standardDeviation),
            "Schiefe = " + defined(2, skewness),
            "Kurtosis = " + defined(2, kurtosis)};
}

std::array<std::string, 5> Histogram::fitLines() const {
    if (fitIterations < 0)
        return {std::string("xc  = ") + kUndefined, std::string("sw  = ") + kUndefined,
                std::string("A  = ") + kUndefined,
                "n  = fehlgeschlagen",
                std::string("r²  = ") + kUndefined};
    return {"xc  = " + valueText(fitXc, 6), "sw  = " + valueText(fitS, 6),
            "A  = " + valueText(fitA, 6), "n  = " + std::to_string(fitIterations),
            "r²  = " + valueText(fitR2, 5)};
}

void Histogram::markTraceBack(ImageMatrix& target, int series) const {
    if (!target.hasPixels()) return;
    const std::size_t pixelCount = target.pixelCount();
    float* pixels = target.rows.data();
    std::fill(pixels, pixels + pixelCount, 0.0f);

    // Quotients of the single-precision bounds, not rounded to float: 0.15 and
    // 0.2 over a cell width of 0.001 give 149.99999 and 199.99999, cells 149 ... 198.
    const double width = cellWidth;
    const double low = (static_cast<double>(traceStart) - rangeStart) / width;
    const double high = (static_cast<double>(traceEnd) - rangeStart) / width;
    if (std::isnan(low) || std::isnan(high)) return;
    const int lo = static_cast<int>(std::clamp(low, 0.0, static_cast<double>(cellCount)));
    const int hi = static_cast<int>(std::clamp(high, 0.0, static_cast<double>(cellCount)));

    // Every counted value once, in counting order: one pass through the store
    // reads it in memory order, where following each cell's list would jump
    // across the whole store (on a megapixel map ten times slower). Marking
    // is the same in any order.
    if (lo >= hi) return;
    const PixelList::Link* const store = store_.get();
    for (std::uint32_t k = 0; k < totalCount; ++k) {
        const PixelList::Link& link = store[k];
        if (link.cell < lo || link.cell >= hi || link.ref.roi != series) continue;
        const PixelRef& ref = link.ref;
        if (ref.x < 0 || ref.x >= target.width || ref.y < 0 || ref.y >= target.height) continue;
        target.rows[ref.y][ref.x] = 4.0f;
    }
}

bool Histogram::setTraceStart(float value) {
    if (!(value < traceEnd)) return false;
    traceStart = value;
    return true;
}

bool Histogram::setTraceEnd(float value) {
    if (!(value > traceStart)) return false;
    traceEnd = value;
    return true;
}

std::string Histogram::traceBoundText(float value) {
    return formatSignificant(value, 6);
}

void Histogram::fitGauss(int series) {
    if (!validSeries(series) || cellCount <= 0) return;
    LmFitter fitter(cellCount);
    for (int i = 0; i < cellCount; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // Cell centre from the single-precision cell width, as the export writes it.
        fitter.x[k] = static_cast<float>(static_cast<double>(rangeStart) +
                                         (i + 0.5) * static_cast<double>(cellWidth));
        fitter.y[k] = static_cast<float>(seriesCount(i, series));
        fitter.sigma[k] = 1.0f;
    }
    const float start[3] = {startA, startS, startXc};
    fitter.fit(CurveModel::Gauss, start);
    // On failure the fitter reports zeros, and the zeros are what is shown.
    fitA = fitter.result.parameters[0];
    fitS = fitter.result.parameters[1];
    fitXc = fitter.result.parameters[2];
    errA = fitter.result.parameterErrors[0];
    errS = fitter.result.parameterErrors[1];
    errXc = fitter.result.parameterErrors[2];
    fitChi2 = fitter.result.chiSquare;
    fitR2 = fitter.result.rSquared;
    fitIterations = fitter.result.outcome;
}

std::vector<float> Histogram::seriesValues(int series) const {
    std::vector<float> values;
    if (!validSeries(series)) return values;
    std::size_t n = 0;
    for (int j = 0; j < cellCount; ++j) n += static_cast<std::size_t>(seriesCount(j, series));
    values.reserve(n);
    for (int j = 0; j < cellCount; ++j) {
        const int c = seriesCount(j, series);
        if (c > 0)
            values.insert(values.end(), static_cast<std::size_t>(c),
                          lowerEdge(rangeStart, cellWidth, j));
    }
    return values;
}

std::vector<float> Histogram::tTestSample(int roi) const {
    if (roi < 1 || roi > kHistogramRoiCount) return {};
    return seriesValues(roi);
}

std::string Histogram::distributionText() const {
    std::string text = utf8ToWindows1252("Lumikarten! Häufigkeitsverteilung");
    text += "\nIntervall (Mitte)\tGesamtdaten\t";
    for (int r = 1; r <= kHistogramRoiCount; ++r) text += "ROI" + std::to_string(r) + "\t";
    text += "\n";
    text.reserve(text.size() + static_cast<std::size_t>(cellCount) * 40);

    for (int i = 0; i < cellCount; ++i) {
        // The cell centre from the single-precision cellWidth, in double (the
        // half is a double constant); 8 significant digits, decimal comma.
        const double centre =
            static_cast<double>(rangeStart) + (i + 0.5) * static_cast<double>(cellWidth);
        text += decimalCommaText(centre);
        for (int k = 0; k < kHistogramSeriesCount; ++k) {
            text += '\t';
            text += std::to_string(seriesCount(i, k));
        }
        text += '\n';
    }
    return text;
}

bool Histogram::exportDistribution(AtomicFile& file) const {
    return file.write(distributionText());
}

bool Histogram::exportDistribution(const std::string& path) const {
    AtomicFile file;
    if (!file.open(path)) return false;
    if (!exportDistribution(file)) return false;
    return file.commit();
}
