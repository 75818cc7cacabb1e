#include "lumikarten/config/configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::unique_ptr<DoseGroup> groupNamed(const std::string& name, float duration) {
    auto group = std::make_unique<DoseGroup>();
    group->name = name;
    group->irradiationDuration = duration;
    return group;
}

std::unique_ptr<TimelineImage> imageOf(int width, int height) {
    auto slot = std::make_unique<TimelineImage>();
    slot->image = std::make_unique<ImageMatrix>();
    slot->image->create(width, height, "Bild", 0.0f, 1.0f, true);
    return slot;
}

// A growth evaluation and a plateau result, as a run would have them.
void addResults(Configuration& configuration) {
    GrowthEvaluation* evaluation = nullptr;
    ASSERT_EQ(configuration.appendGrowthEvaluation(&evaluation), ConfigError::None);
    evaluation->createMaps(1, 2, 2, {});
    configuration.plateau = std::make_unique<PlateauResult>();
    configuration.plateau->create(2, 2, 2);
}

TEST(Configuration, NewRunHoldsTheNaturalGroupOnly) {
    Configuration configuration;
    ASSERT_EQ(configuration.doseGroupCount, 1);
    const DoseGroup* natural = configuration.group(0);
    ASSERT_NE(natural, nullptr);
    EXPECT_EQ(natural->name, "Natürliches OSL-Signal");
    EXPECT_EQ(natural->irradiationDuration, 0.0f);
    EXPECT_EQ(natural->measurement.count, 0);
    EXPECT_EQ(natural->normalisation.count, 0);
    EXPECT_EQ(configuration.group(1), nullptr);
    EXPECT_EQ(configuration.growthEvaluationCount, 0);
    EXPECT_FALSE(configuration.plateau);
    EXPECT_EQ(configuration.shineDown.present, 0);
}

TEST(Configuration, ClearAndRenewKeepGrowthEvaluationsAndPlateau) {
    Configuration configuration;
    ASSERT_EQ(configuration.insertDoseGroup(1, groupNamed("AL (100 s)", 100)), ConfigError::None);
    ASSERT_EQ(configuration.group(1)->measurement.append(imageOf(2, 2)), ConfigError::None);
    configuration.shineDown.create(2, 2, std::vector<std::string>{"p"});
    addResults(configuration);

    configuration.clear();
    EXPECT_EQ(configuration.doseGroupCount, 0);
    EXPECT_EQ(configuration.group(0), nullptr);
    EXPECT_EQ(configuration.shineDown.present, 0);
    EXPECT_EQ(configuration.shineDown.parameterMapCount, 0);
    EXPECT_FALSE(configuration.shineDown.correlation);
    EXPECT_EQ(configuration.growthEvaluationCount, 1);
    ASSERT_TRUE(configuration.growthEvaluations[0]);
    EXPECT_TRUE(configuration.growthEvaluations[0]->equivalentDose);
    EXPECT_TRUE(configuration.plateau);

    configuration.renew();
    EXPECT_EQ(configuration.doseGroupCount, 1);
    EXPECT_EQ(configuration.group(0)->name, "Natürliches OSL-Signal");
    EXPECT_EQ(configuration.group(0)->measurement.count, 0);
    EXPECT_EQ(configuration.growthEvaluationCount, 1);
    EXPECT_TRUE(configuration.plateau);
}

TEST(Configuration, CapacitiesAreRefusedWithoutChange) {
    Configuration configuration;
    for (int i = 1; i < 19; ++i)
        ASSERT_EQ(configuration.insertDoseGroup(i, groupNamed("AL", float(i))), ConfigError::None);
    EXPECT_EQ(configuration.insertDoseGroup(5, groupNamed("zu viel", 99)),
              ConfigError::TooManyDoseGroups);
    EXPECT_EQ(configuration.doseGroupCount, 19);
    EXPECT_EQ(configuration.group(5)->irradiationDuration, 5.0f);
    EXPECT_STREQ(configErrorText(ConfigError::TooManyDoseGroups),
                 "Maximale Anzahl (19) von Dosisgruppen erreicht!");

    Timeline& timeline = configuration.group(3)->normalisation;
    for (int i = 0; i < 108; ++i) ASSERT_EQ(timeline.append(imageOf(1, 1)), ConfigError::None);
    // An assignment of three frames is refused as a whole; two still fit.
    EXPECT_EQ(timeline.checkRoom(3), ConfigError::TooManyImages);
    EXPECT_EQ(timeline.checkRoom(2), ConfigError::None);
    ASSERT_EQ(timeline.append(imageOf(1, 1)), ConfigError::None);
    ASSERT_EQ(timeline.append(imageOf(1, 1)), ConfigError::None);
    EXPECT_EQ(timeline.append(imageOf(1, 1)), ConfigError::TooManyImages);
    EXPECT_EQ(timeline.count, 110);
    EXPECT_NE(std::string(configErrorText(ConfigError::TooManyImages)).find("110"),
              std::string::npos);

    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(configuration.appendGrowthEvaluation(), ConfigError::None);
    GrowthEvaluation* added = nullptr;
    EXPECT_EQ(configuration.appendGrowthEvaluation(&added), ConfigError::TooManyGrowthEvaluations);
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(configuration.growthEvaluationCount, 10);
    EXPECT_NE(std::string(configErrorText(ConfigError::TooManyGrowthEvaluations)).find("(10)"),
              std::string::npos);
}

TEST(Configuration, InsertAndRemoveMoveGroupsAndTheShineDownIndex) {
    Configuration configuration;
    for (int i = 1; i <= 3; ++i)
        configuration.insertDoseGroup(
            i, groupNamed("AL (" + std::to_string(i * 100) + " s)", i * 100.0f));
    configuration.group(2)->measurement.append(imageOf(1, 1));
    configuration.shineDown.doseGroupIndex = 3;

    // Position 0 belongs to the natural signal.
    EXPECT_EQ(configuration.insertDoseGroup(0, groupNamed("x", 1)), ConfigError::NoSuchDoseGroup);
    EXPECT_EQ(configuration.removeDoseGroup(0), ConfigError::NoSuchDoseGroup);
    EXPECT_EQ(configuration.removeDoseGroup(4), ConfigError::NoSuchDoseGroup);

    ASSERT_EQ(configuration.removeDoseGroup(2), ConfigError::None);
    EXPECT_EQ(configuration.doseGroupCount, 3);
    EXPECT_EQ(configuration.group(2)->name, "AL (300 s)");
    EXPECT_EQ(configuration.shineDown.doseGroupIndex, 2);
    ASSERT_EQ(configuration.insertDoseGroup(1, groupNamed("AL (50 s)", 50)), ConfigError::None);
    EXPECT_EQ(configuration.group(1)->name, "AL (50 s)");
    EXPECT_EQ(configuration.group(2)->name, "AL (100 s)");
    EXPECT_EQ(configuration.shineDown.doseGroupIndex, 3);
    ASSERT_EQ(configuration.removeDoseGroup(3), ConfigError::None);
    EXPECT_EQ(configuration.shineDown.doseGroupIndex, -1);

    configuration.appendGrowthEvaluation();
    GrowthEvaluation* second = nullptr;
    configuration.appendGrowthEvaluation(&second);
    second->timeSlot = 7;
    configuration.removeGrowthEvaluation(0);
    EXPECT_EQ(configuration.growthEvaluationCount, 1);
    EXPECT_EQ(configuration.growthEvaluations[0]->timeSlot, 7);
    EXPECT_FALSE(configuration.growthEvaluations[1]);
}

}  // namespace
