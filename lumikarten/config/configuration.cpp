#include "lumikarten/config/configuration.h"

#include <atomic>

#include <utility>

const char* configErrorText(ConfigError error) {
    switch (error) {
        case ConfigError::None:
            return "";
        case ConfigError::TooManyImages:
            return "Eine Zeitschiene kann höchstens 110 Bilder aufnehmen. "
                   "Die Bilder wurden nicht zugeordnet.";
        case ConfigError::TooManyDoseGroups:
            return "Maximale Anzahl (19) von Dosisgruppen erreicht!";
        case ConfigError::TooManyGrowthEvaluations:
            return "Maximale Anzahl (10) von Wachstumskurven-Auswertungen erreicht! "
                   "Es wird keine weitere Auswertung angelegt.";
        case ConfigError::NoSuchDoseGroup:
            return "Diese Dosisgruppe gibt es nicht.";
    }
    return "";
}

// ---------------------------------------------------------------------------

std::uint64_t newTimelineImageSerial() noexcept {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

ConfigError Timeline::checkRoom(std::int32_t additional) const {
    if (additional < 0 || additional > kCapacity - count) return ConfigError::TooManyImages;
    return ConfigError::None;
}

ConfigError Timeline::append(std::unique_ptr<TimelineImage> image) {
    if (const ConfigError error = checkRoom(1); error != ConfigError::None) return error;
    images[std::size_t(count)] = std::move(image);
    ++count;
    return ConfigError::None;
}

void Timeline::clear() noexcept {
    for (auto& image : images) image.reset();
    count = 0;
}

// ---------------------------------------------------------------------------

Configuration::Configuration() {
    renew();
}

void Configuration::clear() noexcept {
    for (auto& group : doseGroups) group.reset();
    doseGroupCount = 0;
    shineDown.release();
}

void Configuration::renew() {
    clear();
    auto natural = std::make_unique<DoseGroup>();
    natural->name = kNaturalGroupName;
    natural->irradiationDuration = 0.0f;
    doseGroups[0] = std::move(natural);
    doseGroupCount = 1;
}

ConfigError Configuration::insertDoseGroup(std::int32_t position,
                                           std::unique_ptr<DoseGroup> group) {
    if (doseGroupCount >= kMaxDoseGroups) return ConfigError::TooManyDoseGroups;
    if (position < 0 || position > doseGroupCount || (position == 0 && doseGroupCount > 0) ||
        !group)
        return ConfigError::NoSuchDoseGroup;
    for (std::int32_t j = doseGroupCount; j > position; --j)
        doseGroups[std::size_t(j)] = std::move(doseGroups[std::size_t(j - 1)]);
    doseGroups[std::size_t(position)] = std::move(group);
    ++doseGroupCount;
    if (position >= 1 && shineDown.doseGroupIndex >= position) ++shineDown.doseGroupIndex;
    return ConfigError::None;
}

ConfigError Configuration::removeDoseGroup(std::int32_t index) {
    if (index < 1 || index >= doseGroupCount) return ConfigError::NoSuchDoseGroup;
    doseGroups[std::size_t(index)].reset();
    for (std::int32_t j = index; j + 1 < doseGroupCount; ++j)
        doseGroups[std::size_t(j)] = std::move(doseGroups[std::size_t(j + 1)]);
    --doseGroupCount;
    if (shineDown.doseGroupIndex == index)
        shineDown.doseGroupIndex = -1;
    else if (shineDown.doseGroupIndex > index)
        --shineDown.doseGroupIndex;
    return ConfigError::None;
}

ConfigError Configuration::appendGrowthEvaluation(GrowthEvaluation** added) {
    if (growthEvaluationCount >= kMaxGrowthEvaluations)
        return ConfigError::TooManyGrowthEvaluations;
    auto& slot = growthEvaluations[std::size_t(growthEvaluationCount)];
    slot = std::make_unique<GrowthEvaluation>();
    ++growthEvaluationCount;
    if (added != nullptr) *added = slot.get();
    return ConfigError::None;
}

void Configuration::removeGrowthEvaluation(std::int32_t index) {
    if (index < 0 || index >= growthEvaluationCount) return;
    growthEvaluations[std::size_t(index)].reset();
    for (std::int32_t j = index; j + 1 < growthEvaluationCount; ++j)
        growthEvaluations[std::size_t(j)] = std::move(growthEvaluations[std::size_t(j + 1)]);
    --growthEvaluationCount;
}

ImageMatrix* Configuration::firstMeasurementImage(std::int32_t index) const {
    const DoseGroup* doseGroup = group(index);
    if (doseGroup == nullptr) return nullptr;
    const TimelineImage* first = doseGroup->measurement.at(0);
    return first != nullptr ? first->image.get() : nullptr;
}
