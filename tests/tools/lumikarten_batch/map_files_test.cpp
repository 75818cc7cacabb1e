// Result maps as files: TIFF maps that libtiff reads back bit for bit, and
// the commands run in process on a small synthetic sample, checking that a
// manifest lists exactly the files written and that growth results in TIFF
// form feed plateau and evaluate like SPE ones.
#include "tools/lumikarten_batch/map_files.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/lumikarten_batch/commands.h"
#include "tools/lumikarten_batch/result_folder.h"
#include "tools/lumikarten_batch/tiff_map.h"
#include "tools/lumikarten_sim/sample_files.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace fs = std::filesystem;

namespace {

// A 5 × 3 map with the values that a float file must keep exactly: no
// result (0), negative zero, the smallest subnormal, infinities, a NaN with
// a payload, and ordinary values.
ImageMatrix specialValuesMap(const std::string& name) {
    ImageMatrix map;
    map.create(5, 3, name, 0.0f, 0.0f, true);
    const float values[15] = {0.0f,
                              -0.0f,
                              std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::bit_cast<float>(0x7FC01234u),
                              1.5f,
                              -2.25f,
                              3.4e38f,
                              180.0625f,
                              0.1f,
                              7.0f,
                              8.0f,
                              9.0f,
                              -1e-30f};
    for (int i = 0; i < 15; ++i) map.rows[i / 5][i % 5] = values[i];
    return map;
}

bool sameBits(const float* a, const float* b, std::size_t count) {
    return std::memcmp(a, b, count * sizeof(float)) == 0;
}

// The pixels, size, pixel type and description of a TIFF file as libtiff
// reads them, independent of the tool's own reader.
struct TiffContents {
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 0, bits = 0, format = 0;
    std::string description;
    std::vector<float> pixels;
};

TiffContents readWithLibtiff(const fs::path& file) {
    TiffContents contents;
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    if (tiff == nullptr) return contents;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &contents.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &contents.height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &contents.samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &contents.bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &contents.format);
    char* description = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) && description)
        contents.description = description;
    if (contents.bits == 32 && contents.samples == 1) {
        contents.pixels.resize(std::size_t(contents.width) * contents.height);
        for (std::uint32_t y = 0; y < contents.height; ++y)
            TIFFReadScanline(tiff, contents.pixels.data() + std::size_t(y) * contents.width, y, 0);
    }
    TIFFClose(tiff);
    return contents;
}

class TiffMapTest : public TempFolderTest {};

TEST_F(TiffMapTest, LibtiffReadsBackSizeTypeNameAndEveryBit) {
    const ImageMatrix map = specialValuesMap("Äquivalenz-Dosen (gefiltert)");
    std::string error;
    ASSERT_TRUE(writeTiffMap(map, path("map.tif"), &error)) << error;

    const TiffContents read = readWithLibtiff(path("map.tif"));
    EXPECT_EQ(read.width, 5u);
    EXPECT_EQ(read.height, 3u);
    EXPECT_EQ(read.samples, 1);
    EXPECT_EQ(read.bits, 32);
    EXPECT_EQ(read.format, SAMPLEFORMAT_IEEEFP);
    EXPECT_EQ(read.description, "Äquivalenz-Dosen (gefiltert)");
    ASSERT_EQ(read.pixels.size(), map.pixelCount());
    EXPECT_TRUE(sameBits(read.pixels.data(), map.rows.data(), map.pixelCount()));

    // The tool's own reader gives the same bits, and the ranges as the SPE
    // reader would set them.
    ImageMatrix back;
    ASSERT_TRUE(readTiffMap(path("map.tif"), "Karte", back, &error)) << error;
    EXPECT_EQ(back.name, "Karte");
    ASSERT_EQ(back.pixelCount(), map.pixelCount());
    EXPECT_TRUE(sameBits(back.rows.data(), map.rows.data(), map.pixelCount()));
    ASSERT_EQ(map.writeSpe(path("map.spe"), 0.0f), 0);
    ImageMatrix spe;
    ASSERT_EQ(spe.readSpeFrame(path("map.spe"), 0, "Karte"), 0);
    EXPECT_TRUE(
        std::bit_cast<std::uint32_t>(back.minimum) == std::bit_cast<std::uint32_t>(spe.minimum) &&
        std::bit_cast<std::uint32_t>(back.maximum) == std::bit_cast<std::uint32_t>(spe.maximum))
        << back.minimum << " " << back.maximum << " / " << spe.minimum << " " << spe.maximum;
}

TEST_F(TiffMapTest, RefusesWhatIsNoFloatMapAndLeavesTheMapAlone) {
    // An 8-bit greyscale TIFF, as a camera program might write it.
    {
        TIFF* tiff = TIFFOpen(path("grey.tif").c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4u);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2u);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        unsigned char row[4] = {1, 2, 3, 4};
        for (std::uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(tiff, row, y, 0);
        TIFFClose(tiff);
    }
    writeFileBytes(path("text.tif"), "no TIFF at all");
    for (const char* file : {"grey.tif", "text.tif", "missing.tif"}) {
        ImageMatrix map = specialValuesMap("unverändert");
        std::string error;
        EXPECT_FALSE(readTiffMap(path(file), "Karte", map, &error)) << file;
        EXPECT_NE(error.find(path(file)), std::string::npos) << error;
        EXPECT_EQ(map.name, "unverändert");
        EXPECT_EQ(map.width, 5);
    }
    // A file that cannot be written leaves nothing behind.
    std::string error;
    EXPECT_FALSE(writeTiffMap(specialValuesMap("x"), path("missing/map.tif"), &error));
    EXPECT_EQ(error,
              "Die TIFF-Datei " + path("missing/map.tif") + " kann nicht geschrieben werden.");
}

// The commands on a sample of 16 × 16 pixels written once per test.
class BatchCommandTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        sim::SampleSettings settings;
        settings.width = settings.height = 16;
        settings.frames = 5;
        settings.seed = 7;
        ASSERT_EQ(sim::checkSettings(settings), "");
        sim::SyntheticSample sample = sim::generateSample(settings);
        fs::create_directory(dir_ / "sample");
        std::string error;
        ASSERT_TRUE(sim::writeSampleFiles(sample, dir_ / "sample", &error)) << error;
        config_ = (dir_ / "sample" / sim::kConfigurationFile).string();
    }

    static int run(int (*command)(int, const char* const*), const std::vector<std::string>& args) {
        std::vector<const char*> argv{"command"};
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        return command(int(argv.size()), argv.data());
    }

    int growth(const std::string& out, const std::string& format, int slot = 0) {
        return run(runGrowth,
                   {config_, "--slot", std::to_string(slot), "--protocol", "mass", "--model",
                    "linear", "--threads", "2", "--out", path(out.c_str()), "--format", format});
    }

    // Every file a manifest lists exists, and every file in the folder
    // besides the manifest is listed (nothing stale, nothing hidden left).
    static void expectListedExactly(const fs::path& folder) {
        ResultFolder result;
        std::string error;
        ASSERT_TRUE(readResultFolder(folder, result, &error)) << error;
        std::set<std::string> listed;
        for (const ListedMap& map : result.maps) {
            ASSERT_FALSE(map.files.empty()) << map.name;
            EXPECT_EQ(map.file, map.files.front()) << map.name;
            listed.insert(map.files.begin(), map.files.end());
        }
        std::set<std::string> present;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename() != "manifest.json")
                present.insert(entry.path().filename().string());
        EXPECT_EQ(present, listed) << folder;
    }

    std::string config_;
};

TEST_F(BatchCommandTest, GrowthInBothFormatsWritesTiffsWithTheSpeValuesBitForBit) {
    ASSERT_EQ(growth("g", "both"), 0);
    expectListedExactly(dir_ / "g");
    ResultFolder result;
    std::string error;
    ASSERT_TRUE(readResultFolder(dir_ / "g", result, &error)) << error;
    ASSERT_GT(result.maps.size(), 20u);
    for (const ListedMap& map : result.maps) {
        ASSERT_EQ(map.files.size(), 2u) << map.name;
        const std::string stem = fs::path(map.file).stem().string();
        EXPECT_EQ(map.files[0], stem + ".spe");
        EXPECT_EQ(map.files[1], stem + ".tif");
        ImageMatrix spe;
        ASSERT_EQ(spe.readSpeFrame((dir_ / "g" / map.files[0]).string(), 0, map.name), 0);
        const TiffContents tiff = readWithLibtiff(dir_ / "g" / map.files[1]);
        EXPECT_EQ(tiff.description, map.name);
        ASSERT_EQ(int(tiff.width), spe.width) << map.name;
        ASSERT_EQ(int(tiff.height), spe.height) << map.name;
        ASSERT_EQ(tiff.format, SAMPLEFORMAT_IEEEFP);
        EXPECT_TRUE(sameBits(tiff.pixels.data(), spe.rows.data(), spe.pixelCount())) << map.name;
    }

    // Evaluating without --format keeps the folder's formats for the filtered maps.
    ASSERT_EQ(run(runEvaluate, {path("g"), "--config", config_, "--range", "0", "1000"}), 0);
    expectListedExactly(dir_ / "g");
    ASSERT_TRUE(readResultFolder(dir_ / "g", result, &error)) << error;
    const ListedMap* filtered = result.find("Äquivalenz-Dosen (gefiltert)");
    ASSERT_NE(filtered, nullptr);
    EXPECT_EQ(filtered->files, (std::vector<std::string>{"aequivalenz-dosen-gefiltert.spe",
                                                         "aequivalenz-dosen-gefiltert.tif"}));
}

TEST_F(BatchCommandTest, TiffResultsFeedPlateauAndEvaluateLikeSpeResults) {
    ASSERT_EQ(growth("spe0", "spe", 0), 0);
    ASSERT_EQ(growth("spe1", "spe", 1), 0);
    ASSERT_EQ(growth("tif0", "tiff", 0), 0);
    ASSERT_EQ(growth("tif1", "tiff", 1), 0);
    expectListedExactly(dir_ / "tif0");

    ASSERT_EQ(run(runPlateau, {path("spe0"), path("spe1"), "--out", path("p-spe")}), 0);
    ASSERT_EQ(
        run(runPlateau, {path("tif0"), path("tif1"), "--out", path("p-tif"), "--format", "tiff"}),
        0);
    ImageMatrix fromSpe, fromTiff;
    ASSERT_EQ(fromSpe.readSpeFrame(path("p-spe/slope.spe"), 0, "slope"), 0);
    std::string error;
    ASSERT_TRUE(readTiffMap(path("p-tif/slope.tif"), "slope", fromTiff, &error)) << error;
    ASSERT_EQ(fromTiff.pixelCount(), fromSpe.pixelCount());
    EXPECT_TRUE(sameBits(fromTiff.rows.data(), fromSpe.rows.data(), fromSpe.pixelCount()));

    // Evaluating the TIFF result with SPE output replaces the filtered maps'
    // TIFF files by SPE files: no stale file stays behind unlisted.
    const std::vector<std::string> evaluate{"--config", config_,    "--range", "0",
                                            "1000",     "--format", "spe"};
    std::vector<std::string> onTiff{path("tif0")}, onSpe{path("spe0")};
    onTiff.insert(onTiff.end(), evaluate.begin(), evaluate.end());
    onSpe.insert(onSpe.end(), evaluate.begin(), evaluate.end());
    ASSERT_EQ(run(runEvaluate, onTiff), 0);
    ASSERT_EQ(run(runEvaluate, onSpe), 0);
    expectListedExactly(dir_ / "tif0");
    EXPECT_FALSE(fs::exists(dir_ / "tif0" / "aequivalenz-dosen-gefiltert.tif"));
    ImageMatrix filteredTiff, filteredSpe;
    ASSERT_EQ(filteredTiff.readSpeFrame(path("tif0/aequivalenz-dosen-gefiltert.spe"), 0, "a"), 0);
    ASSERT_EQ(filteredSpe.readSpeFrame(path("spe0/aequivalenz-dosen-gefiltert.spe"), 0, "a"), 0);
    EXPECT_TRUE(
        sameBits(filteredTiff.rows.data(), filteredSpe.rows.data(), filteredSpe.pixelCount()));
}

// --tolerance and --errors: recorded in the manifest, the refined result
// evaluated and fed to a refined plateau like any other; values outside their
// range refused before any folder is made.
TEST_F(BatchCommandTest, PrecisionSettingsAreRecordedAndRefusedOutsideTheirRange) {
    const auto growthWith = [&](const std::string& out, std::vector<std::string> extra) {
        std::vector<std::string> args{config_, "--slot", "0", "--protocol", "mass", "--model",
                                      "saturating", "--normalise", "--out", path(out.c_str())};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(runGrowth, args);
    };
    ASSERT_EQ(growthWith("plain", {}), 0);
    ASSERT_EQ(growthWith("precise", {"--tolerance", "1e-7", "--errors", "covariance"}), 0);
    ResultFolder plain, precise;
    std::string error;
    ASSERT_TRUE(readResultFolder(dir_ / "plain", plain, &error)) << error;
    ASSERT_TRUE(readResultFolder(dir_ / "precise", precise, &error)) << error;
    const Json& a = plain.manifest["settings"];
    const Json& b = precise.manifest["settings"];
    EXPECT_EQ(a["doseErrors"], "diagonal");
    EXPECT_EQ(a["refinedInDouble"], false);
    EXPECT_EQ(a["normalisationNoise"], false);
    EXPECT_FLOAT_EQ(a["tolerance"].get<float>(), 0.001f);
    EXPECT_EQ(b["doseErrors"], "covariance");
    EXPECT_EQ(b["refinedInDouble"], true);
    EXPECT_EQ(b["normalisationNoise"], true);
    EXPECT_FLOAT_EQ(b["tolerance"].get<float>(), 1e-7f);

    ASSERT_EQ(run(runEvaluate, {path("precise"), "--config", config_, "--range", "0", "1000"}), 0);
    ASSERT_EQ(growthWith("precise1", {"--tolerance", "1e-7", "--errors", "covariance", "--slot", "1"}), 0);
    ASSERT_EQ(run(runPlateau, {path("precise"), path("precise1"), "--tolerance", "1e-7", "--out",
                               path("plateau")}),
              0);
    std::ifstream plateauManifest(dir_ / "plateau" / "manifest.json");
    const Json plateau = Json::parse(plateauManifest);
    EXPECT_EQ(plateau["settings"]["refinedInDouble"], true);

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--errors", "full"}, {"--tolerance", "1.5"},
          {"--tolerance", "-1e-7"}, {"--tolerance", "klein"}}) {
        EXPECT_EQ(growthWith("refused", bad), 2) << bad[0] << " " << bad[1];
        EXPECT_FALSE(fs::exists(dir_ / "refused")) << bad[0] << " " << bad[1];
    }
}

}  // namespace

namespace {

// Whether start and end are whole multiples of one step of 1, 2 or 5 × 10^k
// with at most 20 steps between them.
bool roundEnds(double start, double end) {
    for (int k = -6; k <= 12; ++k)
        for (const double factor : {1.0, 2.0, 5.0}) {
            const double step = factor * std::pow(10.0, k);
            const auto whole = [&](double v) {
                return std::fabs(v / step - std::round(v / step)) < 1e-4;
            };
            if (whole(start) && whole(end) && (end - start) / step <= 20.5) return true;
        }
    return false;
}

}  // namespace

// Without --range the histogram covers the filtered doses (all but the most
// extreme 0.1 % at either end) with round ends, and says so in the manifest;
// --range still sets it.
TEST_F(BatchCommandTest, EvaluateWithoutRangeCoversTheFilteredDoses) {
    ASSERT_EQ(growth("g", "spe"), 0);
    ASSERT_EQ(run(runEvaluate, {path("g"), "--config", config_, "--min-correlation", "0.5"}), 0);
    std::ifstream in(dir_ / "g" / "manifest.json");
    const Json manifest = Json::parse(in);
    const Json& histogram = manifest["histogram"];
    EXPECT_EQ(histogram["source"], "Äquivalenz-Dosen (gefiltert)");
    EXPECT_EQ(histogram["rangeFrom"], "percentiles 0.1 99.9");
    const double start = histogram["rangeStart"].get<double>();
    const double end = histogram["rangeEnd"].get<double>();
    EXPECT_TRUE(roundEnds(start, end)) << start << " " << end;

    ImageMatrix doses;
    ASSERT_EQ(doses.readSpeFrame(path("g/aequivalenz-dosen-gefiltert.spe"), 0, "d"), 0);
    std::vector<double> kept;
    for (std::size_t i = 0; i < doses.pixelCount(); ++i) {
        const float v = doses.rows.data()[i];
        if (v != 0.0f && std::isfinite(v)) kept.push_back(v);
    }
    ASSERT_GT(kept.size(), 20u);
    // Fewer than 1000 doses: the percentiles lie between the two smallest and
    // the two largest, so at most one dose at either end falls outside.
    std::sort(kept.begin(), kept.end());
    EXPECT_LE(start, kept[1]);
    EXPECT_GT(end, kept[kept.size() - 2]);
    // Counted as the histogram counts: a value less than one cell below the
    // start still lands in the first cell.
    const double cell = double((float(end) - float(start)) / 5000.0f);
    const auto outside = std::count_if(kept.begin(), kept.end(), [&](double v) {
        const double q = (v - start) / cell;
        return !(q > -1.0 && q < 5000.0);
    });
    EXPECT_EQ(histogram["valuesOutside"].get<std::int64_t>(), outside);
    // Far beyond the evaluation window's 0 … 5: doses of this sample are
    // tens to hundreds of seconds.
    EXPECT_GT(end, 100.0);

    ASSERT_EQ(run(runEvaluate, {path("g"), "--config", config_, "--range", "-10", "1000"}), 0);
    std::ifstream again(dir_ / "g" / "manifest.json");
    const Json given = Json::parse(again)["histogram"];
    EXPECT_EQ(given["rangeFrom"], "given");
    EXPECT_EQ(given["rangeStart"].get<double>(), -10.0);
    EXPECT_EQ(given["rangeEnd"].get<double>(), 1000.0);
}

// --png-range is refused where it would draw nothing or nothing sensible,
// before any folder is made.
TEST_F(BatchCommandTest, PngRangeRefusedWithoutPicturesOrWithoutARange) {
    const std::vector<std::vector<std::string>> refused{
        {"--png-range", "0", "100"},                // no --png
        {"--png", "--png-range", "100", "100"},      // no range
        {"--png", "--png-range", "100", "0"},        // reversed
        {"--png", "--png-range", "0"},               // one value
        {"--png", "--png-range", "0", "1e39"},       // beyond single precision
    };
    for (const auto& extra : refused) {
        std::vector<std::string> args{config_, "--slot", "0", "--protocol", "mass", "--model",
                                      "linear", "--out", path("refused")};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(runGrowth, args), 2) << extra.back();
        EXPECT_FALSE(fs::exists(dir_ / "refused")) << extra.back();
    }
    // evaluate keeps a folder's pictures; without any it refuses the range too.
    ASSERT_EQ(growth("g", "spe"), 0);
    EXPECT_EQ(run(runEvaluate, {path("g"), "--config", config_, "--png-range", "0", "100"}), 2);
}
