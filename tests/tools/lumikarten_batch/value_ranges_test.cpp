// The ranges the batch tool chooses from a map's values: the histogram range
// of `evaluate` without --range, checked against the histogram itself (every
// value it should count lands in a cell), and the percentile range of the
// maps' pictures.
#include "tools/lumikarten_batch/value_ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "lumikarten/eval/histogram.h"

namespace {

ImageMatrix mapOf(const std::vector<float>& values) {
    ImageMatrix map;
    map.create(static_cast<std::int32_t>(values.size()), 1, "Karte", 0.0f, 1.0f, true);
    for (std::size_t i = 0; i < values.size(); ++i) map.rows[0][i] = values[i];
    return map;
}

TEST(ValueRanges, HistogramRangeHasRoundEndsAndCountsEveryValue) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const struct {
        std::vector<float> values;
        float start, end;
        int counted;  // values the histogram counts: finite and not 0
    } cases[] = {
        // Doses in seconds; 0 (filtered out), NaN and infinities are not counted.
        {{40.5f, 177, 0, nan, inf, -inf, 449.9f}, 0, 450, 3},
        // The unfiltered doses of a sample, far below and above.
        {{-3.75e9f, 177, 1.03e8f}, -4e9f, 5e8f, 3},
        // The largest value on a step: the end is one step further, since
        // the histogram's last cell ends before its end.
        {{0.5f, 0.75f, 1.0f}, 0.5f, 1.05f, 3},
        // One value alone: steps of a tenth of it.
        {{177, 177}, 160, 180, 2},
        {{-0.0031f}, -0.0035f, -0.003f, 1},
    };
    for (const auto& c : cases) {
        const ImageMatrix map = mapOf(c.values);
        const std::optional<ValueRange> range = roundRangeCovering(map);
        ASSERT_TRUE(range) << c.values[0];
        EXPECT_FLOAT_EQ(range->start, c.start) << c.values[0];
        EXPECT_FLOAT_EQ(range->end, c.end) << c.values[0];
        Histogram histogram(5000, 500, 200, range->start, range->end);
        histogram.compute(map, nullptr);
        histogram.computeStatistics(0);
        EXPECT_EQ(histogram.valueCount, float(c.counted)) << c.values[0];
    }
    // Nothing to cover, or nothing single precision can hold round.
    EXPECT_FALSE(roundRangeCovering(mapOf({0, -0.0f, nan, inf})));
    EXPECT_FALSE(roundRangeCovering(mapOf({-3e38f, 3.3e38f})));
}

TEST(ValueRanges, PictureRangeLeavesTheExtremesOut) {
    // 0 … 200 with the ends replaced by extremes, and values that are not
    // finite: the 0.5 and 99.5 percentiles of the 201 finite values lie at
    // positions 1 and 199 of the sorted list.
    std::vector<float> values;
    for (int i = 0; i <= 200; ++i) values.push_back(float(i));
    values.front() = -1e9f;
    values.back() = 1e9f;
    values.insert(values.begin() + 50, std::nanf(""));
    values.insert(values.begin() + 70, std::numeric_limits<float>::infinity());
    const std::optional<ValueRange> range = percentileRange(mapOf(values), 0.5, 99.5);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->start, 1.0f);
    EXPECT_EQ(range->end, 199.0f);

    // Between two values, linearly: 10 % of 0 … 10 in steps of 2.
    const std::optional<ValueRange> between = percentileRange(mapOf({10, 0, 8, 2, 6, 4}), 10, 90);
    ASSERT_TRUE(between);
    EXPECT_FLOAT_EQ(between->start, 1.0f);
    EXPECT_FLOAT_EQ(between->end, 9.0f);

    // A map of almost one value spans its smallest to its largest value.
    std::vector<float> flat(1000, 3.0f);
    flat[7] = 2.0f;
    flat[8] = 5.0f;
    const std::optional<ValueRange> wide = percentileRange(mapOf(flat), 0.5, 99.5);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->start, 2.0f);
    EXPECT_EQ(wide->end, 5.0f);
    EXPECT_FALSE(percentileRange(mapOf({std::nanf(""), -std::numeric_limits<float>::infinity()}), 0.5, 99.5));
}

}  // namespace
