// Pictures of results: a map's PNG in the colours of a value range, the PNGs
// that growth --png writes beside its maps (over the percentiles of each map
// or --png-range), and the histogram picture's plot at its place.
#include "tools/lumikarten_batch/map_pictures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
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

TEST_F(MapPictureTest, MapPixelsInTheColoursOfTheRange) {
    const struct {
        bool falseColour;
        float values[3];
        QRgb colours[3];
    } cases[] = {
        // Range 0 … 10: 5 is level 127, 10 and above white, below black.
        {false, {5.0f, 12.0f, -3.0f}, {qRgb(127, 127, 127), qRgb(255, 255, 255), qRgb(0, 0, 0)}},
        // Range 0 … 255 on the false-colour scale: levels 42, 43 and 170.
        {true, {42.5f, 43.5f, 170.5f}, {qRgb(0, 0, 252), qRgb(0, 3, 255), qRgb(255, 255, 0)}},
    };
    for (const auto& c : cases) {
        ImageMatrix map;
        map.create(4, 2, "Karte", 0.0f, 0.0f, true);
        // The map's own display range plays no part.
        map.displayMinimum = -100.0f;
        map.displayMaximum = 1000.0f;
        if (c.falseColour) map.flags |= ImageMatrix::kFalseColour;
        map.rows[0][1] = c.values[0];
        map.rows[1][0] = c.values[1];
        map.rows[1][3] = c.values[2];
        ASSERT_TRUE(writeMapPicture(map, path("map.png"), 0.0f, c.falseColour ? 255.0f : 10.0f));

        const QImage picture(QString::fromStdString(path("map.png")));
        ASSERT_EQ(picture.size(), QSize(4, 2));
        EXPECT_EQ(picture.pixel(1, 0), c.colours[0]) << c.falseColour;
        EXPECT_EQ(picture.pixel(0, 1), c.colours[1]) << c.falseColour;
        EXPECT_EQ(picture.pixel(3, 1), c.colours[2]) << c.falseColour;
    }
    EXPECT_FALSE(writeMapPicture(ImageMatrix("leer"), path("empty.png"), 0.0f, 1.0f));
}

// Each PNG spans the 0.5 … 99.5 percentiles of its map's finite values, or
// the range --png-range gives; the manifest lists the range of each picture.
TEST_F(MapPictureTest, GrowthPngsShowEachMapInTheRangeTheManifestLists) {
    sim::SampleSettings settings;
    settings.width = 12;
    settings.height = 10;
    settings.frames = 4;
    sim::SyntheticSample sample = sim::generateSample(settings);
    fs::create_directory(dir_ / "sample");
    std::string error;
    ASSERT_TRUE(sim::writeSampleFiles(sample, dir_ / "sample", &error)) << error;
    const std::string config = (dir_ / "sample" / sim::kConfigurationFile).string();

    const auto growth = [&](const std::string& out, std::vector<const char*> extra) {
        const std::string folder = path(out.c_str());
        std::vector<const char*> argv = {"growth",     config.c_str(), "--slot",  "0",
                                         "--protocol", "mass",         "--model", "saturating",
                                         "--out",      folder.c_str(), "--format", "tiff",
                                         "--png"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return runGrowth(int(argv.size()), argv.data());
    };
    // The equivalent doses' entry, its values (from the TIFF) and its picture.
    struct Shown {
        Json picture;
        ImageMatrix values;
        QImage png;
    };
    const auto shown = [&](const std::string& out) {
        Shown s;
        ResultFolder result;
        std::string problem;
        EXPECT_TRUE(readResultFolder(dir_ / out, result, &problem)) << problem;
        for (const Json& map : result.manifest["maps"]) {
            EXPECT_TRUE(map.contains("picture")) << map["name"];
            if (map["name"] != "Äquivalenz-Dosen") continue;
            const std::string stem = fs::path(map["file"].get<std::string>()).stem().string();
            EXPECT_EQ(map["files"], Json::array({stem + ".tif", stem + ".png"}));
            s.picture = map["picture"];
            EXPECT_TRUE(readTiffMap((dir_ / out / (stem + ".tif")).string(), "dose", s.values, &problem))
                << problem;
            s.png = QImage(QString::fromStdString((dir_ / out / (stem + ".png")).string()));
        }
        return s;
    };
    // Pixels whose colour is not the one of their value in low … high.
    const auto mismatches = [](const Shown& s, float low, float high) {
        int wrong = 0;
        for (int y = 0; y < s.values.height; ++y)
            for (int x = 0; x < s.values.width; ++x) {
                const Rgb expected =
                    valueToColour(s.values.rows[y][x], low, high, RenderMode::Greyscale, false);
                wrong += s.png.pixel(x, y) != qRgb(expected.red, expected.green, expected.blue);
            }
        return wrong;
    };

    ASSERT_EQ(growth("g", {}), 0);
    const Shown percentiles = shown("g");
    ASSERT_EQ(percentiles.png.size(), QSize(12, 10));
    EXPECT_EQ(percentiles.picture["range"],
              "percentiles 0.5 99.5, at most 3 interquartile ranges beyond the quartiles");
    const float low = percentiles.picture["minimum"].get<float>();
    const float high = percentiles.picture["maximum"].get<float>();
    ASSERT_LT(low, high);
    EXPECT_EQ(mismatches(percentiles, low, high), 0);
    // The range holds at least the middle half of the values (it reaches
    // beyond the quartiles) and ends inside their span.
    int below = 0, above = 0, finite = 0, levels = 0;
    float smallest = INFINITY, largest = -INFINITY;
    QRgb previous = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const float v = percentiles.values.rows[y][x];
            levels += percentiles.png.pixel(x, y) != previous;
            previous = percentiles.png.pixel(x, y);
            if (!std::isfinite(v)) continue;  // not among the percentiles' values
            ++finite;
            below += v < low;
            above += v > high;
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
        }
    EXPECT_LE(2 * (below + above), finite);
    EXPECT_GE(low, smallest);
    EXPECT_LE(high, largest);
    EXPECT_GT(levels, 10);  // a picture of the map, not a flat grey

    ASSERT_EQ(growth("given", {"--png-range", "100", "300"}), 0);
    const Shown given = shown("given");
    EXPECT_EQ(given.picture["minimum"].get<float>(), 100.0f);
    EXPECT_EQ(given.picture["maximum"].get<float>(), 300.0f);
    EXPECT_EQ(given.picture["range"], "given");
    EXPECT_EQ(mismatches(given, 100.0f, 300.0f), 0);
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
