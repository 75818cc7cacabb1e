// The ranges the batch tool chooses from a map's values: the histogram range
// of `evaluate` without --range, checked against the histogram itself (the
// values it should count land in its cells), and the percentile range of the
// maps' pictures.
#include "lumikarten/eval/value_ranges.h"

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

TEST(ValueRanges, HistogramRangeHasRoundEndsAroundItsPercentiles) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    // Doses of 100 … 2098 s with a failed fit far below and one far above.
    std::vector<float> doses{-435223.1f, 11613.9f};
    for (int i = 0; i < 1999; ++i) doses.push_back(100.0f + float(i));
    const struct {
        std::vector<float> values;
        double lower, upper;
        float start, end;
        int counted;  // values the histogram counts
    } cases[] = {
        // The 0.1 and 99.9 percentiles of 2001 values are the third smallest
        // and the third largest: 101 and 2097.
        {doses, 0.1, 99.9, 0, 2200, 1999},
        // Every value; 0 (filtered out), NaN and infinities are not counted.
        {{40.5f, 177, 0, nan, inf, -inf, 449.9f}, 0, 100, 0, 450, 3},
        {{-3.75e9f, 177, 1.03e8f}, 0, 100, -4e9f, 5e8f, 3},
        // The largest value on a step: the end is one step further, since
        // the histogram's last cell ends before its end.
        {{0.5f, 0.75f, 1.0f}, 0, 100, 0.5f, 1.05f, 3},
        // One value alone: steps of a tenth of it.
        {{177, 177}, 0.1, 99.9, 160, 180, 2},
        {{-0.0031f}, 0, 100, -0.0035f, -0.003f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.front());
        const ImageMatrix map = mapOf(c.values);
        const std::optional<ValueRange> range = roundHistogramRange(map, c.lower, c.upper);
        ASSERT_TRUE(range);
        EXPECT_FLOAT_EQ(range->start, c.start);
        EXPECT_FLOAT_EQ(range->end, c.end);
        Histogram histogram(5000, 500, 200, range->start, range->end);
        histogram.compute(map, nullptr);
        EXPECT_EQ(histogram.totalCount, std::uint32_t(c.counted));
    }
    // Nothing to cover, or nothing single precision can hold round.
    EXPECT_FALSE(roundHistogramRange(mapOf({0, -0.0f, nan, inf}), 0.1, 99.9));
    EXPECT_FALSE(roundHistogramRange(mapOf({-3e38f, 3.3e38f}), 0, 100));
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

    // Fences at 3 interquartile ranges beyond the quartiles: 5 % of failed
    // fits far below no longer stretch the scale. 760 values 100 … 289.75 in
    // steps of 0.25 and 40 of -1e6: quartiles 139.9375 and 239.8125, the
    // lower fence 139.9375 - 3 · 99.875; the 99.5 percentile lies inside.
    std::vector<float> junk(40, -1e6f);
    for (int i = 0; i < 760; ++i) junk.push_back(100.0f + 0.25f * float(i));
    const std::optional<ValueRange> fenced = percentileRange(mapOf(junk), 0.5, 99.5, 3.0);
    ASSERT_TRUE(fenced);
    EXPECT_FLOAT_EQ(fenced->start, -159.6875f);
    EXPECT_FLOAT_EQ(fenced->end, 288.75125f);
    EXPECT_EQ(percentileRange(mapOf(junk), 0.5, 99.5)->start, -1e6f);  // without fences
    // The first test's extremes lie beyond the fences, its percentiles inside.
    EXPECT_EQ(percentileRange(mapOf(values), 0.5, 99.5, 3.0)->end, 199.0f);

    // A map of almost one value spans its smallest to its largest value.
    std::vector<float> flat(1000, 3.0f);
    flat[7] = 2.0f;
    flat[8] = 5.0f;
    const std::optional<ValueRange> wide = percentileRange(mapOf(flat), 0.5, 99.5, 3.0);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->start, 2.0f);
    EXPECT_EQ(wide->end, 5.0f);
    EXPECT_FALSE(percentileRange(mapOf({std::nanf(""), -std::numeric_limits<float>::infinity()}), 0.5, 99.5));
}

}  // namespace
