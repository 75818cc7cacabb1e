#include "lumikarten/config/image_assignment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "lumikarten/config/configuration.h"
#include "lumikarten/config/dose_group_edit.h"
#include "spe_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

class ImageAssignmentTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        ASSERT_EQ(addDoseGroup(configuration, "100").result, DoseGroupEditResult::Done);
    }

    SpeFileSummary fixture(const char* name, int frames, float exposure) {
        writeSpeFixture(path(name), 3, 2, frames, exposure);
        const auto summary = summariseSpeFile(path(name));
        EXPECT_TRUE(summary.has_value()) << name;
        return summary.value_or(SpeFileSummary{});
    }
    static AssignmentRequest request(std::int32_t group, const char* exposure, const char* noise,
                                     AssignmentTarget target = AssignmentTarget::Measurement) {
        return {exposure, noise, group, target};
    }
    // Fills the group's measurement timeline up to count images.
    void fillMeasurement(std::int32_t group, std::int32_t count) {
        Timeline& timeline = configuration.group(group)->measurement;
        while (timeline.count < count) {
            auto image = std::make_unique<TimelineImage>();
            image->image = std::make_unique<ImageMatrix>("alt");
            ASSERT_EQ(timeline.append(std::move(image)), ConfigError::None);
        }
    }

    Configuration configuration;
};

TEST_F(ImageAssignmentTest, SummaryTakesFrameCountAndExposureFromTheHeader) {
    const SpeFileSummary summary = fixture("a.spe", 3, 2.5f);
    EXPECT_EQ(summary.path, path("a.spe"));
    EXPECT_EQ(summary.frameCount, 3);
    EXPECT_EQ(summary.exposure, 2.5f);
}

TEST_F(ImageAssignmentTest, FilesThatCannotBeAssignedAreRefusedWhenOpened) {
    writeSpeFixture(path("claims-more.spe"), 3, 2, 2, 1.0f, 3);
    writeSpeFixture(path("claims-none.spe"), 3, 2, 2, 1.0f, 0);
    writeFileBytes(path("short.spe"), std::string(100, '\0'));
    for (const char* name : {"claims-more.spe", "claims-none.spe", "short.spe", "missing.spe"})
        EXPECT_FALSE(summariseSpeFile(path(name)).has_value()) << name;
    EXPECT_FALSE(summariseSpeFile(dir_.string()).has_value());
}

TEST_F(ImageAssignmentTest, FramesContinueTheTimelineInAssignmentOrder) {
    const AssignmentOutcome first =
        assignFrames(configuration, fixture("a.spe", 3, 2.0f), request(1, "2", "412"));
    EXPECT_EQ(first.error, AssignmentError::None);
    EXPECT_EQ(first.firstSlot, 0);
    EXPECT_EQ(first.imageCount, 3);
    const Timeline& timeline = configuration.group(1)->measurement;
    EXPECT_EQ(exposureSum(timeline), 6.0f);

    // The second file's exposure typed with a decimal comma.
    const AssignmentOutcome second =
        assignFrames(configuration, fixture("b.spe", 2, 9.0f), request(1, "1,0", "12,5"));
    EXPECT_EQ(second.error, AssignmentError::None);
    EXPECT_EQ(second.firstSlot, 3);
    ASSERT_EQ(timeline.count, 5);

    const struct {
        float timeOffset;
        float exposure;
        float noise;
        const char* name;
        int frame;  // of its file
    } expected[] = {
        {0, 2, 412, "AL (100 s), Messdaten Zeitschiene 1", 0},
        {2, 2, 412, "AL (100 s), Messdaten Zeitschiene 2", 1},
        {4, 2, 412, "AL (100 s), Messdaten Zeitschiene 3", 2},
        {6, 1, 12.5f, "AL (100 s), Messdaten Zeitschiene 1", 0},
        {7, 1, 12.5f, "AL (100 s), Messdaten Zeitschiene 2", 1},
    };
    for (int slot = 0; slot < 5; ++slot) {
        const TimelineImage& image = *timeline.at(slot);
        const auto& e = expected[slot];
        EXPECT_EQ(image.timeOffset, e.timeOffset) << slot;
        EXPECT_EQ(image.exposure, e.exposure) << slot;
        EXPECT_EQ(image.readoutNoise, e.noise) << slot;
        EXPECT_EQ(image.labelOffsetX, 0.0f);
        EXPECT_EQ(image.labelOffsetY, 0.0f);
        EXPECT_EQ(image.reserved, 0u);
        EXPECT_EQ(image.tile, nullptr);  // built by the window layer
        ASSERT_NE(image.image, nullptr);
        EXPECT_EQ(image.image->name, e.name);
        ASSERT_EQ(image.image->width, 3);
        ASSERT_EQ(image.image->height, 2);
        EXPECT_EQ(image.image->rows[1][2], fixturePixel(e.frame, 2, 1, 3)) << slot;
    }
    EXPECT_EQ(configuration.group(1)->normalisation.count, 0);
}

TEST_F(ImageAssignmentTest, NormalisationFramesStartTheirOwnTimeline) {
    fillMeasurement(1, 2);
    configuration.group(1)->measurement.at(0)->exposure = 5.0f;
    const AssignmentOutcome outcome =
        assignFrames(configuration, fixture("n.spe", 2, 3.0f),
                     request(1, "3", "0", AssignmentTarget::Normalisation));
    ASSERT_EQ(outcome.error, AssignmentError::None);
    const Timeline& timeline = configuration.group(1)->normalisation;
    ASSERT_EQ(timeline.count, 2);
    EXPECT_EQ(timeline.at(0)->timeOffset, 0.0f);
    EXPECT_EQ(timeline.at(1)->timeOffset, 3.0f);
    EXPECT_EQ(timeline.at(1)->image->name, "AL (100 s), Normierungsdaten Zeitschiene 2");
    EXPECT_EQ(configuration.group(1)->measurement.count, 2);
}

TEST_F(ImageAssignmentTest, ReadoutNoiseTexts) {
    const struct {
        const char* text;
        AssignmentError error;
    } cases[] = {
        {"0", AssignmentError::None},
        {"0000", AssignmentError::None},
        {"12.5", AssignmentError::None},
        {"12,5", AssignmentError::None},
        {"0.0", AssignmentError::ReadoutNoiseInvalid},
        {"00000", AssignmentError::ReadoutNoiseInvalid},
        {"abc", AssignmentError::ReadoutNoiseInvalid},
        {" ", AssignmentError::ReadoutNoiseInvalid},
        {"", AssignmentError::ReadoutNoiseMissing},
        // Beyond single precision, where it would become infinity.
        {"1e40", AssignmentError::ReadoutNoiseInvalid},
        {"-1e39", AssignmentError::ReadoutNoiseInvalid},
        {"3e38", AssignmentError::None},
    };
    for (const auto& c : cases) EXPECT_EQ(checkReadoutNoiseText(c.text), c.error) << c.text;
}

TEST_F(ImageAssignmentTest, RefusalsAssignNothing) {
    const SpeFileSummary file = fixture("a.spe", 3, 2.0f);
    fillMeasurement(1, 108);
    const struct {
        AssignmentRequest request;
        AssignmentError error;
        const char* text;
    } cases[] = {
        {request(1, "2", ""), AssignmentError::ReadoutNoiseMissing,
         "Ein Wert für das Ausleserauschen muss angegeben werden."},
        {request(1, "2", "x"), AssignmentError::ReadoutNoiseInvalid,
         "Fehler bei Eingabe des Ausleserauschens."},
        // The noise is checked before the group, as the user reads the fields.
        {request(-1, "2", "x"), AssignmentError::ReadoutNoiseInvalid,
         "Fehler bei Eingabe des Ausleserauschens."},
        {request(-1, "2", "5"), AssignmentError::NoGroupSelected,
         "Eine Dosisgruppe muss ausgewählt sein."},
        // An exposure beyond single precision, or one whose time offsets get there.
        {request(1, "1e40", "5"), AssignmentError::ExposureInvalid,
         "Fehler bei Eingabe der Belichtungszeit."},
        {request(0, "2e38", "5"), AssignmentError::ExposureInvalid,
         "Fehler bei Eingabe der Belichtungszeit."},
        {request(2, "2", "5"), AssignmentError::NoGroupSelected,
         "Eine Dosisgruppe muss ausgewählt sein."},
        {request(1, "2", "5"), AssignmentError::TimelineFull,
         "Eine Zeitschiene kann höchstens 110 Bilder aufnehmen. "
         "Die Bilder wurden nicht zugeordnet."},
    };
    for (const auto& c : cases) {
        const AssignmentOutcome outcome = assignFrames(configuration, file, c.request);
        EXPECT_EQ(outcome.error, c.error) << c.text;
        EXPECT_EQ(outcome.imageCount, 0);
        EXPECT_STREQ(assignmentErrorText(c.error), c.text);
        EXPECT_EQ(configuration.group(1)->measurement.count, 108);
        EXPECT_EQ(configuration.group(0)->measurement.count, 0);
    }
    // Exactly full is fine.
    fillMeasurement(0, 107);
    EXPECT_EQ(assignFrames(configuration, file, request(0, "2", "5")).error, AssignmentError::None);
    EXPECT_EQ(configuration.group(0)->measurement.count, 110);
}

TEST_F(ImageAssignmentTest, AFrameThatCannotBeReadAssignsNothing) {
    const SpeFileSummary file = fixture("a.spe", 3, 2.0f);
    // The file lost its last frame after it was opened: frames 0 and 1 read, 2 does not.
    std::filesystem::resize_file(path("a.spe"), 4100 + 2 * 3 * 2 * 2);
    const AssignmentOutcome outcome = assignFrames(configuration, file, request(1, "2", "5"));
    EXPECT_EQ(outcome.error, AssignmentError::FileProblem);
    EXPECT_STREQ(assignmentErrorText(outcome.error), "Probleme beim Öffnen der Datei");
    EXPECT_EQ(configuration.group(1)->measurement.count, 0);
}

}  // namespace
