// Camera files of the newer kinds in the image assignment: SPE 3.0 files with
// metadata between the frames, and TIFF stacks, which carry no exposure time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lumikarten/config/configuration.h"
#include "lumikarten/config/dose_group_edit.h"
#include "lumikarten/config/image_assignment.h"
#include "tests/support/spe3_writer.h"
#include "tests/support/temp_folder.h"

namespace {

std::string tiffStack(const char* name) {
    return (std::filesystem::path(LK_TIFF_DATA_DIR) / name).string();
}

class CameraFileAssignmentTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        ASSERT_EQ(addDoseGroup(configuration, "100").result, DoseGroupEditResult::Done);
    }
    Configuration configuration;
};

TEST_F(CameraFileAssignmentTest, Spe3FramesBehindTimeStampsAreAssignedAsWritten) {
    // Three 64 × 48 frames, each followed by two time stamps and a frame number.
    spe3::Spe3Layout layout;
    layout.width = 64;
    layout.height = 48;
    layout.frames = 3;
    layout.timeStamps = true;
    layout.trackingNumber = true;
    layout.headerExposure = 0.0f;
    layout.footerExposureMs = 500.0;
    spe3::writeSpe3File(path("a.spe"), layout);

    const auto file = summariseImageFile(path("a.spe"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frameCount, 3);
    EXPECT_EQ(file->exposure, 0.5f);
    const AssignmentOutcome outcome =
        assignFrames(configuration, *file, {"0,5", "3", 1, AssignmentTarget::Measurement});
    ASSERT_EQ(outcome.error, AssignmentError::None);
    const Timeline& timeline = configuration.group(1)->measurement;
    ASSERT_EQ(timeline.count, 3);
    for (int f = 0; f < 3; ++f) {
        const ImageMatrix& image = *timeline.at(f)->image;
        for (int i = 0; i < 64 * 48; ++i)
            ASSERT_EQ(image.rows.data()[i], float(spe3::pixelValue(layout, f, i))) << f << " " << i;
    }
}

TEST_F(CameraFileAssignmentTest, RefusedCameraFilesSayWhyAndAssignNothing) {
    spe3::Spe3Layout regions;
    regions.regions = 2;
    regions.height = 4;
    spe3::writeSpe3File(path("regions.spe"), regions);
    spe3::Spe3Layout cut;
    cut.timeStamps = true;
    cut.cutDataBytes = 8;
    spe3::writeSpe3File(path("cut.spe"), cut);
    const struct {
        std::string file;
        const char* reason;
    } cases[] = {
        {path("regions.spe"),
         "Die Bilder der Datei bestehen aus 2 Regionen; gelesen werden nur Dateien mit einer "
         "Region je Bild."},
        {path("cut.spe"), "Die Bilddaten enden vor dem letzten Bild."},
        {tiffStack("rgb.tif"),
         "Die TIFF-Datei enthält ein Farbbild; gelesen werden nur Graustufenbilder."},
        {tiffStack("mixed_sizes.tif"),
         "Die Seiten der TIFF-Datei haben verschiedene Größen oder Datentypen."},
        {path("missing.spe"), ""},
    };
    for (const auto& c : cases) {
        std::string reason = "vorher";
        EXPECT_FALSE(summariseImageFile(c.file, &reason)) << c.file;
        EXPECT_EQ(reason, c.reason) << c.file;
    }
    EXPECT_EQ(configuration.group(1)->measurement.count, 0);
}

TEST_F(CameraFileAssignmentTest, ATiffStackNeedsATypedExposure) {
    const auto file = summariseImageFile(tiffStack("uint16_lzw.tif"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frameCount, 3);
    EXPECT_FALSE(file->exposure);

    const AssignmentOutcome refused =
        assignFrames(configuration, *file, {"", "3", 1, AssignmentTarget::Measurement});
    EXPECT_EQ(refused.error, AssignmentError::ExposureMissing);
    EXPECT_STREQ(assignmentErrorText(refused.error),
                 "Ein Wert für die Belichtung muss angegeben werden.");
    EXPECT_EQ(configuration.group(1)->measurement.count, 0);

    const AssignmentOutcome outcome =
        assignFrames(configuration, *file, {"1,5", "3", 1, AssignmentTarget::Normalisation});
    ASSERT_EQ(outcome.error, AssignmentError::None);
    const Timeline& timeline = configuration.group(1)->normalisation;
    ASSERT_EQ(timeline.count, 3);
    EXPECT_EQ(timeline.at(2)->timeOffset, 3.0f);
    EXPECT_EQ(timeline.at(2)->exposure, 1.5f);
    // Page 2, row 1, column 4 of the fixture: (2000 + 16 + 4) × 27.
    EXPECT_EQ(timeline.at(2)->image->rows[1][4], 54540.0f);
    EXPECT_EQ(timeline.at(2)->image->name, "AL (100 s), Normierungsdaten Zeitschiene 3");
}

}  // namespace
