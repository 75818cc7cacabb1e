#include "lumikarten/app/configuration_outline.h"

namespace {

template <class Image>
std::vector<Image> outlineOf(const Timeline& timeline) {
    std::vector<Image> images;
    images.reserve(std::size_t(timeline.count));
    for (std::int32_t slot = 0; slot < timeline.count; ++slot) {
        const TimelineImage* image = timeline.at(slot);
        if (image == nullptr) continue;
        images.push_back(Image{image->serial, image->readoutNoise, image->exposure,
                               image->timeOffset, image->labelOffsetX, image->labelOffsetY,
                               image->reserved});
    }
    return images;
}

}  // namespace

ConfigurationOutline::ConfigurationOutline(const Configuration& configuration) {
    for (std::int32_t g = 0; g < configuration.doseGroupCount; ++g) {
        const DoseGroup* group = configuration.group(g);
        if (group == nullptr) continue;
        groups_.push_back(Group{group->name, group->irradiationDuration,
                                outlineOf<Image>(group->measurement),
                                outlineOf<Image>(group->normalisation)});
    }
}
