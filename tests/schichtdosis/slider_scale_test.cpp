#include "schichtdosis/slider_scale.h"

#include <gtest/gtest.h>

namespace {

const SliderScale kMu{-2.0, 3.0, true};
const SliderScale kRatio{0.0, 2.0, false};
const SliderScale kInterval{0.0, 5.0, true};
const SliderScale kDepth{0.0, 2.0, false};

TEST(SliderScale, ValuesOfTheWindowsSliders) {
    struct Case {
        SliderScale scale;
        int position;
        float value;
    };
    const Case cases[] = {
        {kMu, 0, 0.01f},      {kMu, 120, 10.0f},       {kMu, 200, 1000.0f},
        {kRatio, 0, 0.0f},    {kRatio, 100, 1.0f},     {kRatio, 200, 2.0f},
        {kInterval, 0, 1.0f}, {kInterval, 80, 100.0f}, {kInterval, 200, 100000.0f},
        {kDepth, 100, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(sliderValue(c.scale, c.position), c.value) << "position " << c.position;
    }
}

TEST(SliderScale, PositionsAreTruncatedInverses) {
    EXPECT_EQ(sliderPosition(kMu, 10.0f), 120);
    EXPECT_EQ(sliderPosition(kInterval, 100.0f), 80);
    EXPECT_EQ(sliderPosition(kRatio, 0.0f), 0);
    EXPECT_EQ(sliderPosition(kRatio, 0.0149f), 1);                     // 1.49 truncated
    EXPECT_EQ(sliderPosition(kRatio, -0.0149f), -1);                   // toward zero, not down
    EXPECT_EQ(sliderPosition(SliderScale{1.0, 1.0, false}, 1.0f), 0);  // empty range
}

}  // namespace
