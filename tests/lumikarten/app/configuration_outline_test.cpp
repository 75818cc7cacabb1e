#include "lumikarten/app/configuration_outline.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

std::unique_ptr<TimelineImage> timelineImage() {
    auto image = std::make_unique<TimelineImage>();
    image->image = std::make_unique<ImageMatrix>();
    image->exposure = 2.0f;
    return image;
}

// A natural group with one image and a group "AL (100 s)" with two.
void fill(Configuration& configuration) {
    configuration.group(0)->measurement.append(timelineImage());
    auto group = std::make_unique<DoseGroup>();
    group->name = "AL (100 s)";
    group->irradiationDuration = 100.0f;
    group->measurement.append(timelineImage());
    group->normalisation.append(timelineImage());
    configuration.insertDoseGroup(1, std::move(group));
}

TEST(ConfigurationOutline, EveryStoredChangeMakesADifferentOutline) {
    const std::function<void(Configuration&)> changes[] = {
        [](Configuration& c) { c.group(1)->irradiationDuration = 200.0f; },
        [](Configuration& c) { c.group(1)->name = "AL (200 s)"; },
        [](Configuration& c) { c.group(1)->normalisation.append(timelineImage()); },
        [](Configuration& c) { c.group(0)->measurement.at(0)->timeOffset = 1.0f; },
        [](Configuration& c) { c.group(1)->measurement.at(0)->readoutNoise = 3.0f; },
        [](Configuration& c) { c.removeDoseGroup(1); },
        [](Configuration& c) { c.renew(); },
        // The same values in a new image (possibly at the old one's address).
        [](Configuration& c) {
            c.group(0)->measurement.clear();
            c.group(0)->measurement.append(timelineImage());
        },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        Configuration configuration;
        fill(configuration);
        const ConfigurationOutline saved(configuration);
        EXPECT_EQ(ConfigurationOutline(configuration), saved);
        changes[i](configuration);
        EXPECT_NE(ConfigurationOutline(configuration), saved) << "change " << i;
    }
}

TEST(ConfigurationOutline, ResultsAreNotPartOfIt) {
    Configuration configuration;
    fill(configuration);
    const ConfigurationOutline saved(configuration);
    configuration.shineDown.present = 1;
    ASSERT_EQ(configuration.appendGrowthEvaluation(), ConfigError::None);
    EXPECT_EQ(ConfigurationOutline(configuration), saved);
}

}  // namespace
