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
        case DoseGroupEditResult::ThousandsSeparator:
            return {"Lumikarten",
                    "Keine sinnvolle Eingabe\n\nDie Bestrahlungsdauer wird in ganzen Sekunden "
                    "ohne Tausender-Trennzeichen eingegeben (1000, nicht 1.000).",
                    false};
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

bool hasThousandsSeparator(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // 1 to 3 digits, then one or more groups of a separator and 3 digits.
    std::size_t lead = 0;
    while (lead < text.size() && text[lead] >= '0' && text[lead] <= '9') ++lead;
    if (lead < 1 || lead > 3 || lead == text.size() || text.front() == '0') return false;
    std::size_t k = lead;
    while (k < text.size()) {
        if (text[k] != '.' && text[k] != ',') return false;
        if (k + 4 > text.size()) return false;
        for (std::size_t d = k + 1; d < k + 4; ++d)
            if (text[d] < '0' || text[d] > '9') return false;
        k += 4;
    }
    return true;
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
    if (hasThousandsSeparator(typedDuration)) return {DoseGroupEditResult::ThousandsSeparator};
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
    if (hasThousandsSeparator(typedDuration)) return {DoseGroupEditResult::ThousandsSeparator};
    const auto value = parseIrradiationDuration(typedDuration);
    if (!value) return {DoseGroupEditResult::NotANumber};
    DoseGroup& group = *configuration.group(index);
    // A name the program gave follows the duration; one the user chose stays.
    const float old = group.irradiationDuration;
    if (old == std::trunc(old) && std::fabs(old) < 2147483648.0f &&
        group.name == newDoseGroupName(static_cast<std::int32_t>(old)))
        group.name = newDoseGroupName(*value);
    group.irradiationDuration = static_cast<float>(*value);
    return {DoseGroupEditResult::Done, index};
}

DoseGroupEditResult deleteDoseGroup(Configuration& configuration, std::int32_t index) {
    return configuration.removeDoseGroup(index) == ConfigError::None
               ? DoseGroupEditResult::Done
               : DoseGroupEditResult::NoSuchGroup;
}
