#include "lumikarten/config/dose_group_edit.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "common/number_text.h"
#include "lumikarten/config/configuration.h"

DoseGroupMessage doseGroupEditMessage(DoseGroupEditResult result) {
    switch (result) {
        case DoseGroupEditResult::Done:
            return {"", "", false};
        case DoseGroupEditResult::NotANumber:
            return {"Lumikarten", "Keine sinnvolle Eingabe", false};
        case DoseGroupEditResult::TooManyGroups:
            return {"Lumikarten!", configErrorText(ConfigError::TooManyDoseGroups), true};
        case DoseGroupEditResult::DuplicateDuration:
            return {"Lumikarten!", "Es existiert bereits eine Dosisgruppe mit diesem Wert!", false};
        case DoseGroupEditResult::NoSuchGroup:
            return {"Lumikarten!", configErrorText(ConfigError::NoSuchDoseGroup), false};
    }
    return {"", "", false};
}

std::optional<std::int32_t> parseIrradiationDuration(std::string_view text) {
    const std::int32_t value = parseInteger(text);
    if (value == 0 && text != "0") return std::nullopt;
    if (value < 0) return std::nullopt;
    return value;
}

std::string irradiationDurationText(float seconds) {
    const double whole = std::trunc(double(seconds));
    if (std::isfinite(whole) && std::fabs(whole) < 2147483648.0)
        return std::to_string(static_cast<std::int32_t>(whole));
    // Loaded files can hold any float; beyond the 32-bit range the digits of
    // the whole value are shown rather than a wrapped integer.
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", whole);
    return digits;
}

std::string newDoseGroupName(std::int32_t seconds) {
    return "AL (" + std::to_string(seconds) + " s)";
}

std::string numberedGroupText(std::int32_t number, const std::string& name) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", int(number));
    return std::string(digits) + " - " + name;
}

DoseGroupEditOutcome addDoseGroup(Configuration& configuration, std::string_view typedDuration) {
    const auto value = parseIrradiationDuration(typedDuration);
    if (!value) return {DoseGroupEditResult::NotANumber};
    if (configuration.doseGroupCount >= Configuration::kMaxDoseGroups)
        return {DoseGroupEditResult::TooManyGroups};

    // Durations are compared as the float they are kept as. The place is the
    // first group with a longer duration; every group is checked for the
    // duplicate, also those behind that place, as a changed duration can
    // stand out of order.
    const float duration = static_cast<float>(*value);
    std::int32_t position = configuration.doseGroupCount;
    for (std::int32_t j = 1; j < configuration.doseGroupCount; ++j) {
        const float existing = configuration.group(j)->irradiationDuration;
        if (existing == duration) return {DoseGroupEditResult::DuplicateDuration};
        if (existing > duration && position == configuration.doseGroupCount) position = j;
    }

    auto group = std::make_unique<DoseGroup>();
    group->name = newDoseGroupName(*value);
    group->irradiationDuration = duration;
    if (configuration.insertDoseGroup(position, std::move(group)) != ConfigError::None)
        return {DoseGroupEditResult::TooManyGroups};
    return {DoseGroupEditResult::Done, position};
}

DoseGroupEditOutcome changeIrradiationDuration(Configuration& configuration, std::int32_t index,
                                               std::string_view typedDuration) {
    if (index < 1 || index >= configuration.doseGroupCount)
        return {DoseGroupEditResult::NoSuchGroup};
    const auto value = parseIrradiationDuration(typedDuration);
    if (!value) return {DoseGroupEditResult::NotANumber};
    configuration.group(index)->irradiationDuration = static_cast<float>(*value);
    return {DoseGroupEditResult::Done, index};
}

DoseGroupEditResult deleteDoseGroup(Configuration& configuration, std::int32_t index) {
    return configuration.removeDoseGroup(index) == ConfigError::None
               ? DoseGroupEditResult::Done
               : DoseGroupEditResult::NoSuchGroup;
}
