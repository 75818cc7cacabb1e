// Pictures of results: a map's PNG in the colours of its display range, the
// PNGs that growth --png writes beside its maps, and the histogram picture's
// plot at its place.
#include "tools/lumikarten_batch/map_pictures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <string>
#include <vector>

#include "lumikarten/eval/histogram.h"
#include "lumikarten/image/colour_scale.h"
#include "tests/support/temp_folder.h"
#include "tools/lumikarten_batch/commands.h"
#include "tools/lumikarten_batch/result_folder.h"
#include "tools/lumikarten_batch/tiff_map.h"
#include "tools/lumikarten_sim/sample_files.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace fs = std::filesystem;

namespace {

class MapPictureTest : public TempFolderTest {};

TEST_F(MapPictureTest, MapPixelsInTheColoursOfItsDisplayRange) {
    const struct {
        bool falseColour;
        float values[3];
        QRgb colours[3];
    } cases[] = {
        // Display range 0 … 10: 5 is level 127, 10 and above white, below black.
        {false, {5.0f, 12.0f, -3.0f}, {qRgb(127, 127, 127), qRgb(255, 255, 255), qRgb(0, 0, 0)}},
        // Display range 0 … 255 on the false-colour scale: levels 42, 43 and 170.
        {true, {42.5f, 43.5f, 170.5f}, {qRgb(0, 0, 252), qRgb(0, 3, 255), qRgb(255, 255, 0)}},
    };
    for (const auto& c : cases) {
        ImageMatrix map;
        map.create(4, 2, "Karte", 0.0f, 0.0f, true);
        map.displayMinimum = 0.0f;
        map.displayMaximum = c.falseColour ? 255.0f : 10.0f;
        if (c.falseColour) map.flags |= ImageMatrix::kFalseColour;
        map.rows[0][1] = c.values[0];
        map.rows[1][0] = c.values[1];
        map.rows[1][3] = c.values[2];
        ASSERT_TRUE(writeMapPicture(map, path("map.png")));

        const QImage picture(QString::fromStdString(path("map.png")));
        ASSERT_EQ(picture.size(), QSize(4, 2));
        EXPECT_EQ(picture.pixel(1, 0), c.colours[0]) << c.falseColour;
        EXPECT_EQ(picture.pixel(0, 1), c.colours[1]) << c.falseColour;
        EXPECT_EQ(picture.pixel(3, 1), c.colours[2]) << c.falseColour;
    }
    EXPECT_FALSE(writeMapPicture(ImageMatrix("leer"), path("empty.png")));
}

TEST_F(MapPictureTest, GrowthPngsShowEachMapInItsManifestDisplayRange) {
    sim::SampleSettings settings;
    settings.width = 12;
    settings.height = 10;
    settings.frames = 4;
    sim::SyntheticSample sample = sim::generateSample(settings);
    fs::create_directory(dir_ / "sample");
    std::string error;
    ASSERT_TRUE(sim::writeSampleFiles(sample, dir_ / "sample", &error)) << error;
    const std::string config = (dir_ / "sample" / sim::kConfigurationFile).string();
    const std::string out = path("g");
    const char* argv[] = {"growth",   config.c_str(), "--slot",     "0",     "--protocol",
                          "mass",     "--model",      "saturating", "--out", out.c_str(),
                          "--format", "tiff",         "--png"};
    ASSERT_EQ(runGrowth(int(std::size(argv)), argv), 0);

    ResultFolder result;
    ASSERT_TRUE(readResultFolder(dir_ / "g", result, &error)) << error;
    const auto entry =
        std::find_if(result.manifest["maps"].begin(), result.manifest["maps"].end(),
                     [](const Json& map) { return map["name"] == "Äquivalenz-Dosen"; });
    ASSERT_NE(entry, result.manifest["maps"].end());
    const std::string stem = fs::path((*entry)["file"].get<std::string>()).stem().string();
    EXPECT_EQ((*entry)["files"], Json::array({stem + ".tif", stem + ".png"}));
    const float low = (*entry)["displayMinimum"].get<float>();
    const float high = (*entry)["displayMaximum"].get<float>();
    ASSERT_LT(low, high);

    // The TIFF holds the values, the PNG shows them in the listed display range.
    ImageMatrix dose;
    ASSERT_TRUE(readTiffMap((dir_ / "g" / (stem + ".tif")).string(), "dose", dose, &error))
        << error;
    const QImage picture(QString::fromStdString((dir_ / "g" / (stem + ".png")).string()));
    ASSERT_EQ(picture.size(), QSize(dose.width, dose.height));
    int mismatches = 0, levels = 0;
    QRgb previous = 0;
    for (int y = 0; y < dose.height; ++y)
        for (int x = 0; x < dose.width; ++x) {
            const Rgb expected =
                valueToColour(dose.rows[y][x], low, high, RenderMode::Greyscale, false);
            const QRgb shown = picture.pixel(x, y);
            mismatches += shown != qRgb(expected.red, expected.green, expected.blue);
            levels += shown != previous;
            previous = shown;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(levels, 10);  // a picture of the map, not a flat grey
}

TEST(HistogramPicture, PlotAtItsPlaceWithTextsBesideIt) {
    // 30 values of 1.005 on the evaluation window's histogram (range 0 … 5,
    // 500 bars): one bar at bar 100. No fit, so no curve crosses the bar.
    ImageMatrix map;
    map.create(30, 1, "Karte", 0.0f, 1.0f, true);
    for (int x = 0; x < 30; ++x) map.rows[0][x] = 1.005f;
    Histogram histogram(5000, 500, 200, 0.0f, 5.0f);
    histogram.compute(map, nullptr);
    histogram.computeStatistics(0);
    ASSERT_GT(histogram.countsPerPixel, 0.0f);

    const std::string png =
        histogramPlotPng(histogram, "Äquivalenz-Dosen (gefiltert) – Gesamtdaten");
    QImage picture;
    ASSERT_TRUE(
        picture.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG"));
    // The plot's bottom-left corner (x0, y0) = (20, 240) below a 40-pixel heading.
    const int x0 = 20, y0 = 240;
    ASSERT_EQ(picture.size(), QSize(910, y0 + 58));
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    EXPECT_EQ(picture.pixel(x0 + 250, y0 + 2), black);  // x axis
    EXPECT_EQ(picture.pixel(x0 - 2, y0 - 100), black);  // y axis
    const int length = std::min(static_cast<int>(30 / histogram.countsPerPixel), 200);
    EXPECT_EQ(picture.pixel(x0 + 100, y0), black);
    EXPECT_EQ(picture.pixel(x0 + 100, y0 - length + 1), black);
    EXPECT_EQ(picture.pixel(x0 + 100, y0 - length), white);
    EXPECT_EQ(picture.pixel(x0 + 99, y0), white);

    // Statistics and fit lines stand right of the plot, the summary under it.
    auto inked = [&](QRect area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (picture.pixel(x, y) != white) return true;
        return false;
    };
    EXPECT_TRUE(inked(QRect(562, 40, 190, 120)));
    EXPECT_TRUE(inked(QRect(762, 40, 140, 75)));
    EXPECT_TRUE(inked(QRect(10, y0 + 30, 400, 20)));
    EXPECT_FALSE(inked(QRect(x0 + 510, 40, 30, 200)));  // nothing between plot and texts
}

}  // namespace
