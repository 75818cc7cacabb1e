#include "lumikarten/config/dose_group_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lumikarten/config/configuration.h"

namespace {

// The names of groups 1 … n − 1, in order.
std::vector<std::string> regenerativeNames(const Configuration& configuration) {
    std::vector<std::string> names;
    for (std::int32_t i = 1; i < configuration.doseGroupCount; ++i)
        names.push_back(configuration.group(i)->name);
    return names;
}

void add(Configuration& configuration, const char* typed) {
    ASSERT_EQ(addDoseGroup(configuration, typed).result, DoseGroupEditResult::Done) << typed;
}

TEST(DoseGroupEdit, AddsInAscendingOrderOfDuration) {
    Configuration configuration;
    add(configuration, "300");
    add(configuration, "100");
    const DoseGroupEditOutcome middle = addDoseGroup(configuration, "200");
    EXPECT_EQ(middle.result, DoseGroupEditResult::Done);
    EXPECT_EQ(middle.index, 2);
    EXPECT_EQ(regenerativeNames(configuration),
              (std::vector<std::string>{"AL (100 s)", "AL (200 s)", "AL (300 s)"}));
    EXPECT_EQ(configuration.group(2)->irradiationDuration, 200.0f);
    EXPECT_EQ(configuration.group(2)->measurement.count, 0);
    EXPECT_EQ(configuration.group(0)->name, "Natürliches OSL-Signal");

    // 0 goes before every positive duration; decimals are cut to whole seconds.
    EXPECT_EQ(addDoseGroup(configuration, "0").index, 1);
    EXPECT_EQ(addDoseGroup(configuration, "12.7").index, 2);
    EXPECT_EQ(regenerativeNames(configuration),
              (std::vector<std::string>{"AL (0 s)", "AL (12 s)", "AL (100 s)", "AL (200 s)",
                                        "AL (300 s)"}));
    EXPECT_EQ(configuration.group(2)->irradiationDuration, 12.0f);
}

TEST(DoseGroupEdit, RefusalsLeaveTheConfigurationUnchanged) {
    Configuration configuration;
    add(configuration, "100");
    add(configuration, "200");
    const struct {
        const char* typed;
        DoseGroupEditResult result;
    } cases[] = {
        {"", DoseGroupEditResult::NotANumber},
        {"abc", DoseGroupEditResult::NotANumber},
        {" 0", DoseGroupEditResult::NotANumber},
        {"-5", DoseGroupEditResult::NotANumber},
        {"200", DoseGroupEditResult::DuplicateDuration},
        {"200.9", DoseGroupEditResult::DuplicateDuration},
        // Digits grouped in thousands would be read as 1 s or 12 s.
        {"1.000", DoseGroupEditResult::ThousandsSeparator},
        {" 12,500", DoseGroupEditResult::ThousandsSeparator},
        {"+1.000.000", DoseGroupEditResult::ThousandsSeparator},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addDoseGroup(configuration, c.typed).result, c.result) << c.typed;
        EXPECT_EQ(regenerativeNames(configuration),
                  (std::vector<std::string>{"AL (100 s)", "AL (200 s)"}))
            << c.typed;
    }

    // No grouping: a decimal fraction, too few or too many digits after the point.
    for (const char* typed : {"12.7", "1.00", "1.0000", "1000.000", "1000", "0.500"})
        EXPECT_FALSE(hasThousandsSeparator(typed)) << typed;

    for (int seconds = 300; configuration.doseGroupCount < 19; seconds += 100)
        add(configuration, std::to_string(seconds).c_str());
    EXPECT_EQ(addDoseGroup(configuration, "50").result, DoseGroupEditResult::TooManyGroups);
    EXPECT_EQ(configuration.doseGroupCount, 19);
    EXPECT_EQ(configuration.group(1)->name, "AL (100 s)");
}

TEST(DoseGroupEdit, RefusalMessages) {
    const struct {
        DoseGroupEditResult result;
        const char* caption;
        const char* text;
        bool information;
    } cases[] = {
        {DoseGroupEditResult::NotANumber, "Lumikarten", "Keine sinnvolle Eingabe", false},
        {DoseGroupEditResult::TooManyGroups, "Lumikarten!",
         "Maximale Anzahl (19) von Dosisgruppen erreicht!", true},
        {DoseGroupEditResult::DuplicateDuration, "Lumikarten!",
         "Es existiert bereits eine Dosisgruppe mit diesem Wert!", false},
        {DoseGroupEditResult::ThousandsSeparator, "Lumikarten",
         "Keine sinnvolle Eingabe\n\nDie Bestrahlungsdauer wird in ganzen Sekunden ohne "
         "Tausender-Trennzeichen eingegeben (1000, nicht 1.000).",
         false},
    };
    for (const auto& c : cases) {
        const DoseGroupMessage message = doseGroupEditMessage(c.result);
        EXPECT_STREQ(message.caption, c.caption);
        EXPECT_STREQ(message.text, c.text);
        EXPECT_EQ(message.information, c.information) << c.text;
    }
}

TEST(DoseGroupEdit, ChangeKeepsThePlaceAndAGivenNameFollowsTheDuration) {
    Configuration configuration;
    add(configuration, "100");
    add(configuration, "200");
    const DoseGroupEditOutcome changed = changeIrradiationDuration(configuration, 1, "500");
    EXPECT_EQ(changed.result, DoseGroupEditResult::Done);
    EXPECT_EQ(changed.index, 1);
    EXPECT_EQ(configuration.group(1)->name, "AL (500 s)");  // the program's name follows
    EXPECT_EQ(configuration.group(1)->irradiationDuration, 500.0f);
    EXPECT_EQ(configuration.group(2)->name, "AL (200 s)");
    // A name of the user's own stays, and so does one that names another duration.
    configuration.group(2)->name = "Bestrahlung B";
    changeIrradiationDuration(configuration, 2, "250");
    EXPECT_EQ(configuration.group(2)->name, "Bestrahlung B");
    configuration.group(2)->name = "AL (100 s)";
    changeIrradiationDuration(configuration, 2, "260");
    EXPECT_EQ(configuration.group(2)->name, "AL (100 s)");
    EXPECT_EQ(changeIrradiationDuration(configuration, 2, "2.600").result,
              DoseGroupEditResult::ThousandsSeparator);
    EXPECT_EQ(configuration.group(2)->irradiationDuration, 260.0f);

    EXPECT_EQ(changeIrradiationDuration(configuration, 1, "abc").result,
              DoseGroupEditResult::NotANumber);
    for (const std::int32_t index : {0, 3, -1})
        EXPECT_EQ(changeIrradiationDuration(configuration, index, "7").result,
                  DoseGroupEditResult::NoSuchGroup)
            << index;
    EXPECT_EQ(configuration.group(1)->irradiationDuration, 500.0f);
    EXPECT_EQ(configuration.group(0)->irradiationDuration, 0.0f);
    configuration.group(2)->irradiationDuration = 200.0f;

    // Out of order now (500 before 200): a new 200 is still a duplicate,
    // although the first longer duration stands before it, and 300 goes
    // before that first longer duration.
    EXPECT_EQ(addDoseGroup(configuration, "200").result, DoseGroupEditResult::DuplicateDuration);
    EXPECT_EQ(addDoseGroup(configuration, "300").index, 1);
}

TEST(DoseGroupEdit, DeleteMovesTheFollowingGroupsDown) {
    Configuration configuration;
    for (const char* typed : {"100", "200", "300"}) add(configuration, typed);
    auto image = std::make_unique<TimelineImage>();
    image->image = std::make_unique<ImageMatrix>("Bild");
    ASSERT_EQ(configuration.group(2)->normalisation.append(std::move(image)), ConfigError::None);

    EXPECT_EQ(deleteDoseGroup(configuration, 2), DoseGroupEditResult::Done);
    EXPECT_EQ(regenerativeNames(configuration),
              (std::vector<std::string>{"AL (100 s)", "AL (300 s)"}));
    EXPECT_EQ(configuration.group(2)->normalisation.count, 0);
    for (const std::int32_t index : {0, 3})
        EXPECT_EQ(deleteDoseGroup(configuration, index), DoseGroupEditResult::NoSuchGroup);
    EXPECT_EQ(configuration.doseGroupCount, 3);
}

TEST(DoseGroupEdit, Texts) {
    EXPECT_EQ(irradiationDurationText(12.7f), "12");
    EXPECT_EQ(irradiationDurationText(-0.5f), "0");
    EXPECT_EQ(irradiationDurationText(3e9f), "3000000000");

    EXPECT_EQ(numberedGroupText(1, "AL (100 s)"), "01 - AL (100 s)");
    EXPECT_EQ(numberedGroupText(9, "x"), "09 - x");
    EXPECT_EQ(numberedGroupText(10, "Natürliches OSL-Signal"), "10 - Natürliches OSL-Signal");
}

}  // namespace
