#include "tools/lumikarten_sim/sample_configuration.h"

namespace sim {

Configuration takeConfiguration(SyntheticSample& sample) {
    Configuration configuration;
    auto fill = [&](Timeline& timeline, std::vector<ImageMatrix>& frames) {
        for (std::size_t j = 0; j < frames.size(); ++j) {
            auto image = std::make_unique<TimelineImage>();
            image->image = std::make_unique<ImageMatrix>(std::move(frames[j]));
            image->readoutNoise = static_cast<float>(sample.readoutOffset());
            image->exposure = static_cast<float>(sample.exposure());
            image->timeOffset = static_cast<float>(sample.timeOffset(static_cast<std::int32_t>(j)));
            timeline.append(std::move(image));
        }
        frames.clear();
    };
    for (std::size_t k = 0; k < sample.groups.size(); ++k) {
        SampleGroup& source = sample.groups[k];
        if (k == 0) {
            DoseGroup& natural = *configuration.doseGroups[0];
            fill(natural.measurement, source.measurement);
            fill(natural.normalisation, source.normalisation);
            continue;
        }
        auto group = std::make_unique<DoseGroup>();
        group->name = source.name;
        group->irradiationDuration = static_cast<float>(source.irradiationDuration);
        fill(group->measurement, source.measurement);
        fill(group->normalisation, source.normalisation);
        configuration.insertDoseGroup(configuration.doseGroupCount, std::move(group));
    }
    return configuration;
}

}  // namespace sim
