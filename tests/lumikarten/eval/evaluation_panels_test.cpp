// The evaluation window's panel grid: where each panel lies and which map
// pixel a click stands for.
#include "lumikarten/eval/evaluation_panels.h"

#include <gtest/gtest.h>

TEST(EvaluationPanelsTest, PanelsLieInTwoColumnsOfThreeRows) {
    EXPECT_EQ(panelRect(0), QRect(10, 35, 550, 165));
    EXPECT_EQ(panelRect(2), QRect(10, 425, 550, 165));
    EXPECT_EQ(panelRect(4), QRect(575, 230, 550, 165));
    const struct {
        QPoint point;
        int panel;
    } hits[] = {{{0, 0}, 0},      {{564, 194}, 0}, {{565, 195}, 4}, {{600, 250}, 4},
                {{100, 584}, 2},  {{100, 585}, -1}, {{1130, 10}, -1}, {{-1, 10}, -1}};
    for (const auto& h : hits) EXPECT_EQ(panelAt(h.point), h.panel) << h.point.x() << "," << h.point.y();
}

TEST(EvaluationPanelsTest, ClickMapsThroughTheCentredDrawingOfTheDoseMap) {
    // 200 x 50 pixels: scale 2.75, the map 137.5 pixels high, centred 13.75
    // pixels below the panel's top.
    ImageMatrix dose;
    dose.create(200, 50, "Äquivalenz-Dosen", 0.0f, 1.0f, true);
    const struct {
        QPoint point;
        std::optional<QPoint> pixel;
    } clicks[] = {
        {{600, 250}, QPoint(9, 2)},    // column 1, row 1, local point (25, 20)
        {{10, 48}, QPoint(0, 0)},      // less than one pixel above the map: still row 0
        {{10, 45}, std::nullopt},      // more than one pixel above it
        {{5, 100}, QPoint(0, 18)},     // left of the panel: held to its left edge
        {{559, 185}, QPoint(199, 49)}, // bottom-right corner of the map
        {{562, 100}, std::nullopt},    // right of the panel: held to x 550, beyond the map
        {{1200, 50}, QPoint(21, 0)},   // a third column maps the same way
    };
    for (const auto& c : clicks)
        EXPECT_EQ(panelPixelAt(c.point, dose), c.pixel) << c.point.x() << "," << c.point.y();

    EXPECT_EQ(panelPixelAt({100, 100}, ImageMatrix()), std::nullopt);
}
