// The decisions the calculation dialogs and commands take before a run: the
// late-light frame list, the plateau selection, the evaluation list's line.
#include "lumikarten/calc/calculation_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A configuration whose measurement timelines hold the given numbers of images.
Configuration withTimelines(const std::vector<std::int32_t>& counts) {
    Configuration configuration;
    for (std::size_t g = 0; g < counts.size(); ++g) {
        if (g > 0) configuration.insertDoseGroup(std::int32_t(g), std::make_unique<DoseGroup>());
        Timeline& timeline = configuration.group(std::int32_t(g))->measurement;
        for (std::int32_t i = 0; i < counts[g]; ++i)
            timeline.append(std::make_unique<TimelineImage>());
    }
    return configuration;
}

}  // namespace

TEST(LateLightFrameList, FollowsTheShortestMeasurementTimeline) {
    const struct {
        std::vector<std::int32_t> counts;
        std::int32_t smallest;
        bool enabled;
        std::vector<std::int32_t> numbers;
    } cases[] = {
        {{7, 5, 9}, 5, true, {2, 3, 4}},
        {{3, 3}, 3, true, {2}},
        {{2, 8}, 2, true, {}},
        {{6, 1}, 1, false, {}},
        {{0}, 0, false, {}},
    };
    for (const auto& c : cases) {
        const Configuration configuration = withTimelines(c.counts);
        const std::int32_t smallest = smallestMeasurementCount(configuration);
        EXPECT_EQ(smallest, c.smallest);
        EXPECT_EQ(lateLightFrameListEnabled(smallest), c.enabled) << smallest;
        EXPECT_EQ(lateLightFrameNumbers(smallest), c.numbers) << smallest;
    }
    Configuration none;
    none.clear();
    EXPECT_EQ(smallestMeasurementCount(none), 0);
}

TEST(LateLightFrameList, TheChosenEntryGivesThePositionOfTheImageItNames) {
    const std::vector<std::int32_t> numbers{2, 3, 4};
    const struct {
        bool ticked;
        std::int32_t entry;
        std::int32_t position;
    } cases[] = {
        {true, 2, 3},    // "4": the fourth image, position 3
        {true, 0, 1},    // "2"
        {false, 2, -1},  // correction off
        {true, -1, -1},  // nothing chosen (a typed text)
        {true, 3, -1},   // beyond the list
    };
    for (const auto& c : cases)
        EXPECT_EQ(lateLightFramePosition(c.ticked, c.entry, numbers), c.position)
            << c.ticked << " " << c.entry;
    EXPECT_EQ(lateLightFramePosition(true, 0, {}), -1);  // N_min = 2: an empty list
}

TEST(PlateauSelection, AscendingOnceEachOnlyKeptEvaluationsAtMostTen) {
    const struct {
        std::vector<int> selected;
        std::int32_t kept;
        std::vector<std::int32_t> lines;
    } cases[] = {
        {{3, 1}, 5, {1, 3}},
        {{2, 2, 0}, 3, {0, 2}},
        {{0, 4, -1}, 4, {0}},  // a line without an evaluation is not read
        {{}, 10, {}},
        {{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) EXPECT_EQ(plateauSelection(c.selected, c.kept), c.lines);
}

TEST(GrowthEvaluationLine, NamesNumberSlotProtocolModelAndTheZeroPointCorrection) {
    GrowthEvaluation evaluation;
    evaluation.timeSlot = 0;
    evaluation.protocol = 1;
    evaluation.model = 0;
    evaluation.zeroPointCorrection = 1;
    EXPECT_EQ(growthEvaluationLine(evaluation, 1), "Nr. 1, ZS: 0, Prot: 1, Fit: 0, Nullpunkt-Korrektur");

    evaluation.timeSlot = 2;
    evaluation.protocol = 0;
    evaluation.model = 1;
    evaluation.zeroPointCorrection = 0;
    EXPECT_EQ(growthEvaluationLine(evaluation, 3), "Nr. 3, ZS: 2, Prot: 0, Fit: 1");

    evaluation.timeSlot = 14;
    evaluation.model = 2;
    EXPECT_EQ(growthEvaluationLine(evaluation, 10), "Nr. 10, ZS: 14, Prot: 0, Fit: 2");
}
