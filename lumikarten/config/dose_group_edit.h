// The rules of the dose-group editor: adding a laboratory dose group by its
// irradiation duration, changing the duration of a group, deleting a group.
// Every operation works on the Configuration directly and either changes it
// completely or not at all; a refusal names its reason, whose message the
// editor window shows as it is (caption, text, icon).
//
// The natural-signal group (index 0) is never changed or deleted here.
// Groups are added so that their durations ascend (the first group with a
// longer duration moves up); a change of duration keeps the place, and the
// name too unless it is still the one the group was given for its old
// duration ("AL (100 s)" becomes "AL (500 s)").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class Configuration;

enum class DoseGroupEditResult {
    Done = 0,
    NotANumber,         // the typed text is no sensible whole number of seconds
    ThousandsSeparator,  // "1.000" or "1,000": read as 1 s, it surely meant 1000 s
    TooManyGroups,      // 19 groups exist (the natural one included)
    DuplicateDuration,  // another regenerative group has this duration
    NoSuchGroup,        // an index outside 1 … doseGroupCount − 1
};

// How the editor shows a refusal: caption, text and whether it is a mere
// information (else a warning). Empty texts for Done.
struct DoseGroupMessage {
    const char* caption;
    const char* text;
    bool information;
};
DoseGroupMessage doseGroupEditMessage(DoseGroupEditResult result);

struct DoseGroupEditOutcome {
    DoseGroupEditResult result = DoseGroupEditResult::Done;
    std::int32_t index = -1;  // the group added or changed
};

// A typed irradiation duration in whole seconds: parseInteger of the text
// ("12.7" gives 12). Empty when the text holds no number (a 0 counts only as
// the text "0") or a negative one, which no irradiation can have.
std::optional<std::int32_t> parseIrradiationDuration(std::string_view text);
// Whether a typed duration groups its digits in thousands ("1.000",
// "12,500", "1.000.000"; never with a leading 0), which parseInteger would
// read as 1 or 12.
bool hasThousandsSeparator(std::string_view text);

// The duration as the editor shows it for a change: truncated to whole
// seconds ("12" for 12.7 s, as loaded from a file).
std::string irradiationDurationText(float seconds);

// "AL (100 s)": the name of a group added with that duration.
std::string newDoseGroupName(std::int32_t seconds);

// "01 - AL (100 s)": the number with at least two digits, " - ", the name.
// The editor numbers the regenerative groups from 1, the image assignment
// numbers all groups from 1 (natural signal = 01).
std::string numberedGroupText(std::int32_t number, const std::string& name);

// Adds a group "AL (<n> s)" with the typed duration n and empty timelines
// before the first group with a longer duration (or at the end).
DoseGroupEditOutcome addDoseGroup(Configuration& configuration, std::string_view typedDuration);

// Sets the duration of group index (1 … doseGroupCount − 1) to the typed
// value; its position stays, its name follows when it was the name given for
// the old duration (newDoseGroupName).
DoseGroupEditOutcome changeIrradiationDuration(Configuration& configuration, std::int32_t index,
                                               std::string_view typedDuration);

// Deletes group index (1 … doseGroupCount − 1) with all its images.
DoseGroupEditResult deleteDoseGroup(Configuration& configuration, std::int32_t index);
