// Camera files in the tools: the same synthetic sample written by
// lumikarten-sim as SPE 2.x, SPE 3.0 and TIFF stack, assigned as a user does
// it and calculated, gives byte-identical result maps; lumikarten-batch info
// reports the facts of the newer kinds.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lumikarten/config/config_file.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/config/dose_group_edit.h"
#include "lumikarten/config/image_assignment.h"
#include "tests/support/spe3_writer.h"
#include "tests/support/temp_folder.h"
#include "tools/lumikarten_batch/commands.h"
#include "tools/lumikarten_sim/sample_files.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace fs = std::filesystem;

namespace {

int run(int (*command)(int, const char* const*), const std::vector<std::string>& args) {
    std::vector<const char*> argv{"command"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return command(int(argv.size()), argv.data());
}

class CameraKinds : public TempFolderTest {};

TEST_F(CameraKinds, SameSampleSameMaps) {
    sim::SampleSettings settings;
    settings.width = 24;
    settings.height = 20;
    settings.frames = 6;
    settings.regenerativeDoses = {100, 200, 300};
    settings.seed = 3;
    ASSERT_EQ(sim::checkSettings(settings), "");
    const struct {
        const char* name;
        sim::CameraFormat format;
        const char* extension;
    } kinds[] = {{"spe", sim::CameraFormat::Spe, ".spe"},
                 {"spe3", sim::CameraFormat::Spe3, ".spe"},
                 {"tiff", sim::CameraFormat::Tiff, ".tif"}};
    std::vector<std::vector<std::string>> maps;
    for (const auto& kind : kinds) {
        const fs::path folder = dir_ / kind.name;
        fs::create_directory(folder);
        sim::SyntheticSample sample = sim::generateSample(settings);
        std::string error;
        ASSERT_TRUE(sim::writeSampleFiles(sample, folder, &error, kind.format)) << error;

        // The configuration built from the camera files through the image assignment.
        Configuration configuration;
        for (const double dose : settings.regenerativeDoses)
            ASSERT_EQ(addDoseGroup(configuration, std::to_string(int(dose))).result,
                      DoseGroupEditResult::Done);
        for (int g = 0; g < configuration.doseGroupCount; ++g)
            for (const auto target :
                 {AssignmentTarget::Measurement, AssignmentTarget::Normalisation}) {
                char name[64];
                std::snprintf(
                    name, sizeof name, "group%02d_%s%s", g,
                    target == AssignmentTarget::Measurement ? "measurement" : "normalisation",
                    kind.extension);
                std::string reason;
                const auto file = summariseImageFile((folder / name).string(), &reason);
                ASSERT_TRUE(file) << kind.name << " " << name << ": " << reason;
                ASSERT_EQ(file->frameCount, 6);
                // SPE files carry the exposure, a TIFF stack needs it typed.
                EXPECT_EQ(file->exposure.has_value(), kind.format != sim::CameraFormat::Tiff);
                ASSERT_EQ(assignFrames(configuration, *file, {"1", "1,5", g, target}).error,
                          AssignmentError::None);
            }
        const std::string lkd = (folder / "camera.lkd").string();
        ASSERT_EQ(saveConfiguration(configuration, lkd), ConfigFileError::None);
        ASSERT_EQ(run(runGrowth, {lkd, "--slot", "0", "--protocol", "mass", "--model", "saturating",
                                  "--normalise", "--threads", "2", "--out",
                                  (folder / "growth").string(), "--format", "tiff"}),
                  0)
            << kind.name;

        maps.emplace_back();
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder / "growth"))
            if (entry.path().extension() == ".tif") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        ASSERT_GE(files.size(), 3u);
        for (const fs::path& file : files)
            maps.back().push_back(file.filename().string() + "\n" + readFileBytes(file));
    }
    EXPECT_TRUE(maps[1] == maps[0]) << "SPE 3.0 gives other maps than SPE 2.x";
    EXPECT_TRUE(maps[2] == maps[0]) << "TIFF gives other maps than SPE 2.x";
}

nlohmann::json infoJson(const std::string& file) {
    testing::internal::CaptureStdout();
    const int status = run(runInfo, {file, "--json"});
    std::fflush(stdout);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << file;
    return nlohmann::json::parse(text, nullptr, false);
}

TEST_F(CameraKinds, InfoReportsVersionStrideRegionsAndExposureStarts) {
    spe3::Spe3Layout layout;
    layout.width = 6;
    layout.height = 4;
    layout.frames = 3;
    layout.timeStamps = true;
    layout.trackingNumber = true;
    layout.footerExposureMs = 800.0;
    spe3::writeSpe3File(path("a.spe"), layout);
    const nlohmann::json spe = infoJson(path("a.spe"));
    EXPECT_EQ(spe["kind"], "spe");
    EXPECT_EQ(spe["version"], 3.0);
    EXPECT_EQ(spe["stride"], 6 * 4 * 2 + 24);
    EXPECT_EQ(spe["regions"], 1);
    EXPECT_EQ(spe["exposure"], 0.8);  // from 800 ms in the footer
    ASSERT_EQ(spe["frameStats"].size(), 3u);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(spe["frameStats"][f]["exposureStarted"], double(spe3::exposureStarted(f)) / 1e6);
        EXPECT_EQ(spe["frameStats"][f]["frameTrackingNumber"], spe3::trackingNumber(f));
    }

    const std::string tiff = std::string(LK_TIFF_DATA_DIR) + "/int16_packbits.tif";
    const nlohmann::json stack = infoJson(tiff);
    EXPECT_EQ(stack["kind"], "tiff");
    EXPECT_EQ(stack["frames"], 3);
    EXPECT_EQ(stack["pixelFormat"], "int16");
    EXPECT_EQ(stack["compression"], "PackBits");
    EXPECT_TRUE(stack["exposure"].is_null());

    testing::internal::CaptureStdout();
    EXPECT_EQ(run(runInfo, {tiff}), 0);
    std::fflush(stdout);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("Belichtung unbekannt"), std::string::npos) << text;
    EXPECT_NE(text.find("Bild 3:"), std::string::npos) << text;
}

}  // namespace
