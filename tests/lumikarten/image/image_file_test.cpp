#include "lumikarten/image/image_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "lumikarten/image/spe_file.h"
#include "tests/support/spe3_writer.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using spe3::Pixel;
using spe3::Spe3Layout;

namespace {

class ImageFileTest : public TempFolderTest {
protected:
    std::string write(const char* name, const Spe3Layout& layout) {
        spe3::writeSpe3File(path(name), layout);
        return path(name);
    }
};

// Every frame equals what the writer stored, bit for bit after conversion to float.
void expectFramesAsWritten(ImageFile& file, const Spe3Layout& l, const std::string& what) {
    for (int f = 0; f < l.frames; ++f) {
        ImageMatrix frame;
        ASSERT_EQ(file.readFrame(f, frame, "Bild"), ImageFileError::None) << what << f;
        ASSERT_EQ(frame.width, l.width);
        ASSERT_EQ(frame.height, l.height);
        float low = std::numeric_limits<float>::max();
        float high = -low;
        for (int i = 0; i < l.width * l.height; ++i) {
            const float expected = float(spe3::pixelValue(l, f, i));
            ASSERT_EQ(frame.rows.data()[i], expected) << what << " frame " << f << " pixel " << i;
            low = std::min(low, expected);
            high = std::max(high, expected);
        }
        EXPECT_EQ(frame.minimum, low) << what;
        EXPECT_EQ(frame.maximum, high) << what;
    }
}

TEST_F(ImageFileTest, Spe3FramesOfEveryPixelFormatWithAndWithoutMetadataReadExactly) {
    const Pixel pixels[] = {Pixel::Uint16, Pixel::Int16, Pixel::Uint32, Pixel::Int32,
                            Pixel::Float32};
    const struct {
        bool timeStamps, tracking;
        const char* prefix;
    } metadata[] = {{false, false, ""}, {true, false, ""}, {true, true, "spe:"}, {false, true, ""}};
    for (const Pixel pixel : pixels)
        for (const auto& m : metadata) {
            Spe3Layout l;
            l.width = 5;
            l.height = 4;
            l.frames = 3;
            l.pixel = pixel;
            l.timeStamps = m.timeStamps;
            l.trackingNumber = m.tracking;
            l.elementPrefix = m.prefix;
            const std::string what = "type " + std::to_string(int(pixel)) + " meta " +
                                     std::to_string(m.timeStamps) + std::to_string(m.tracking);
            ImageFileOpening opening = openImageFile(write("f.spe", l));
            ASSERT_TRUE(opening.file) << what << ": " << opening.message;
            const ImageFileFacts& facts = opening.file->facts();
            EXPECT_EQ(facts.kind, ImageFileKind::Spe);
            EXPECT_EQ(facts.headerVersion, 3.0f);
            EXPECT_EQ(facts.frameCount, 3);
            EXPECT_EQ(facts.framesInFile, 3);
            const std::uint64_t meta = (m.timeStamps ? 16 : 0) + (m.tracking ? 8 : 0);
            EXPECT_EQ(facts.frameStride, facts.frameBytes + meta) << what;
            EXPECT_EQ(facts.hasExposureStarted, m.timeStamps);
            expectFramesAsWritten(*opening.file, l, what);

            for (int f = 0; f < 3; ++f) {
                const std::optional<FrameMetadata> read = opening.file->frameMetadata(f);
                ASSERT_EQ(read.has_value(), m.timeStamps || m.tracking) << what;
                if (!read) continue;
                EXPECT_EQ(read->exposureStarted,
                          m.timeStamps ? std::optional(spe3::exposureStarted(f)) : std::nullopt);
                EXPECT_EQ(read->exposureEnded,
                          m.timeStamps ? std::optional(spe3::exposureEnded(f)) : std::nullopt);
                EXPECT_EQ(read->frameTrackingNumber,
                          m.tracking ? std::optional(spe3::trackingNumber(f)) : std::nullopt);
            }
            // The single-frame reader of the program takes the same path.
            ImageMatrix last;
            ASSERT_EQ(last.readSpeFrame(path("f.spe"), 2, "letztes"), 0);
            EXPECT_EQ(last.rows[3][4], float(spe3::pixelValue(l, 2, 19))) << what;
        }
}

TEST_F(ImageFileTest, Spe3ExposureFromHeaderElseFromTheCamerasExposureTime) {
    const struct {
        float header;
        std::optional<double> footerMs;
        std::optional<float> expected;
    } cases[] = {
        {2.5f, 40.0, 2.5f},    // the header's value wins when set
        {0.0f, 250.0, 0.25f},  // milliseconds in the footer
        {0.0f, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Spe3Layout l;
        l.headerExposure = c.header;
        l.footerExposureMs = c.footerMs;
        l.timeStamps = true;
        ImageFileOpening opening = openImageFile(write("e.spe", l));
        ASSERT_TRUE(opening.file) << opening.message;
        EXPECT_EQ(opening.file->facts().exposure, c.expected) << c.header;
        EXPECT_EQ(opening.file->facts().timeStampResolution, 1.0e6);
    }
}

TEST_F(ImageFileTest, OlderSpeFilesKeepTheirLayoutAndExposure) {
    ImageMatrix image;
    image.create(3, 2, "p", 0, 1, true);
    image.rows[1][2] = 9.5f;
    ASSERT_EQ(image.writeSpe(path("old.spe"), 1.5f), 0);
    ImageFileOpening opening = openImageFile(path("old.spe"));
    ASSERT_TRUE(opening.file);
    const ImageFileFacts& facts = opening.file->facts();
    EXPECT_LT(facts.headerVersion, 3.0f);
    EXPECT_EQ(facts.exposure, 1.5f);
    EXPECT_EQ(facts.frameStride, 24u);
    EXPECT_EQ(facts.pixelFormat, "float32");
    EXPECT_FALSE(opening.file->frameMetadata(0));
    ImageMatrix back;
    ASSERT_EQ(opening.file->readFrame(0, back, "b"), ImageFileError::None);
    EXPECT_EQ(back.rows[1][2], 9.5f);
    EXPECT_EQ(opening.file->readFrame(1, back, "b"), ImageFileError::FrameOutsideFile);
}

TEST_F(ImageFileTest, BadSpe3FilesAreRefusedWithAReasonAndChangeNothing) {
    const std::string nested = [] {
        std::string text = "<SpeFormat>";
        for (int i = 0; i < 200000; ++i) text += "<a>";
        return text;
    }();
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE SpeFormat [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY x SYSTEM \"file:///etc/passwd\">]><SpeFormat><DataFormat>"
        "<DataBlock type=\"Frame\" count=\"&c;\" pixelFormat=\"&x;\" size=\"24\" stride=\"24\">"
        "<DataBlock type=\"Region\" width=\"4\" "
        "height=\"3\"/></DataBlock></DataFormat></SpeFormat>";
    const auto with = [](auto change) {
        Spe3Layout l;
        l.timeStamps = true;
        change(l);
        return l;
    };
    const struct {
        const char* name;
        Spe3Layout layout;
        ImageFileError reason;
        const char* messagePart;
    } cases[] = {
        {"three regions", with([](Spe3Layout& l) {
             l.regions = 3;
             l.height = 6;
         }),
         ImageFileError::SeveralRegions, "3 Regionen"},
        {"count", with([](Spe3Layout& l) { l.footerFrames = 2; }), ImageFileError::FooterMismatch,
         "Bildzahl 2 gegen 3"},
        {"width", with([](Spe3Layout& l) { l.footerWidth = 5; }), ImageFileError::FooterMismatch,
         "5 × 3 gegen 4 × 3"},
        {"type", with([](Spe3Layout& l) { l.headerDataType = 2; }), ImageFileError::FooterMismatch,
         "MonochromeUnsigned16"},
        {"stride without room for the metadata", with([](Spe3Layout& l) { l.footerStride = 24; }),
         ImageFileError::FooterMismatch, "Schrittweite 24"},
        {"truncated data", with([](Spe3Layout& l) { l.cutDataBytes = 1; }),
         ImageFileError::DataTruncated, ""},
        {"footer offset 0", with([](Spe3Layout& l) { l.footerOffset = 0; }),
         ImageFileError::FooterMissing, ""},
        {"footer inside the header", with([](Spe3Layout& l) { l.footerOffset = 700; }),
         ImageFileError::FooterMissing, ""},
        {"footer past the end", with([](Spe3Layout& l) { l.footerOffset = 1ull << 62; }),
         ImageFileError::FooterMissing, ""},
        {"footer inside the data", with([](Spe3Layout& l) { l.footerOffset = 4100 + 60; }),
         ImageFileError::FooterMalformed, ""},
        {"no XML", with([](Spe3Layout& l) { l.footerText = "SPE 3"; }),
         ImageFileError::FooterMalformed, ""},
        {"unclosed", with([](Spe3Layout& l) { l.footerText = spe3::spe3Footer(l).substr(0, 300); }),
         ImageFileError::FooterMalformed, ""},
        {"no frame block",
         with([](Spe3Layout& l) { l.footerText = "<SpeFormat><DataFormat/></SpeFormat>"; }),
         ImageFileError::FooterMalformed, ""},
        {"huge count", with([](Spe3Layout& l) {
             std::string f = spe3::spe3Footer(l);
             f.replace(f.find("count=\"3\""), 9, "count=\"18446744073709551617\"");
             l.footerText = f;
         }),
         ImageFileError::FooterMalformed, ""},
        {"huge stride", with([](Spe3Layout& l) {
             std::string f = spe3::spe3Footer(l);
             f.replace(f.find("stride=\"40\""), 11, "stride=\"140737488355328\"");
             l.footerText = f;
         }),
         ImageFileError::DataTruncated, ""},
        {"deep nesting", with([&](Spe3Layout& l) { l.footerText = nested; }),
         ImageFileError::FooterMalformed, ""},
        {"entities", with([&](Spe3Layout& l) { l.footerText = laughs; }),
         ImageFileError::FooterMalformed, ""},
    };
    for (const auto& c : cases) {
        const std::string file = write("bad.spe", c.layout);
        ImageFileOpening opening = openImageFile(file);
        EXPECT_FALSE(opening.file) << c.name;
        EXPECT_EQ(opening.error, c.reason) << c.name << ": " << opening.message;
        EXPECT_NE(opening.message.find(c.messagePart), std::string::npos)
            << c.name << ": " << opening.message;

        ImageMatrix image("unverändert");
        image.create(1, 1, "unverändert", 3, 4, true);
        SpeError reason = SpeError::None;
        EXPECT_EQ(image.readSpeFrame(file, 0, "neu", &reason), 1) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_EQ(image.name, "unverändert");
        EXPECT_EQ(image.width, 1);
        EXPECT_EQ(image.maximum, 4.0f);
    }
}

// ---- TIFF stacks written by other programs (data/tiff/make_fixtures.sh) ----

// The value make_fixtures.sh stores at page p, row y, column x of a stack of
// the given type and size.
double tiffValue(const std::string& type, int p, int y, int x, int pages, int height, int width) {
    const std::int64_t base = std::int64_t(p) * 1000 + y * 16 + x;
    const bool first = p == 0 && y == 0 && x == 0;
    const bool last = p == pages - 1 && y == height - 1 && x == width - 1;
    if (type == "float32") {
        if (first) return -3.0e38;
        if (last) return 3.0e38;
        return double(base) * 0.25 - 100.5;
    }
    const struct {
        const char* type;
        double low, high;
        double value;
    } kinds[] = {
        {"uint8", 0, 255, double(base % 251)},
        {"int8", -128, 127, double(base % 251 - 125)},
        {"uint16", 0, 65535, double(base * 27)},
        {"int16", -32768, 32767, double(base * 25 - 30000)},
        {"uint32", 0, 4294967295.0, double(base * 1800007)},
        {"int32", -2147483648.0, 2147483647.0, double(base * 1000003 - 2000000000)},
    };
    for (const auto& k : kinds)
        if (type == k.type) return first ? k.low : last ? k.high : k.value;
    ADD_FAILURE() << type;
    return 0.0;
}

std::string tiffData(const std::string& name) {
    return (fs::path(LK_TEST_DATA_DIR) / "tiff" / name).string();
}

TEST(TiffStack, EverySampleFormatCompressionAndLayoutReadsExactly) {
    const struct {
        const char* file;
        const char* type;
        int width, height;
        const char* compression;
        bool tiled;
    } cases[] = {
        {"uint8_none.tif", "uint8", 7, 5, "keine", false},
        {"uint8_lzw.tif", "uint8", 7, 5, "LZW", false},
        {"uint8_deflate.tif", "uint8", 7, 5, "Deflate", false},
        {"uint8_packbits.tif", "uint8", 7, 5, "PackBits", false},
        {"int8_none.tif", "int8", 7, 5, "keine", false},
        {"int8_lzw.tif", "int8", 7, 5, "LZW", false},
        {"int8_deflate.tif", "int8", 7, 5, "Deflate", false},
        {"int8_packbits.tif", "int8", 7, 5, "PackBits", false},
        {"uint16_none.tif", "uint16", 7, 5, "keine", false},
        {"uint16_lzw.tif", "uint16", 7, 5, "LZW", false},
        {"uint16_deflate.tif", "uint16", 7, 5, "Deflate", false},
        {"uint16_packbits.tif", "uint16", 7, 5, "PackBits", false},
        {"int16_none.tif", "int16", 7, 5, "keine", false},
        {"int16_lzw.tif", "int16", 7, 5, "LZW", false},
        {"int16_lzw_predictor.tif", "int16", 7, 5, "LZW", false},
        {"int16_deflate.tif", "int16", 7, 5, "Deflate", false},
        {"int16_packbits.tif", "int16", 7, 5, "PackBits", false},
        {"uint32_none.tif", "uint32", 7, 5, "keine", false},
        {"uint32_lzw.tif", "uint32", 7, 5, "LZW", false},
        {"uint32_deflate.tif", "uint32", 7, 5, "Deflate", false},
        {"uint32_packbits.tif", "uint32", 7, 5, "PackBits", false},
        {"int32_none.tif", "int32", 7, 5, "keine", false},
        {"int32_lzw.tif", "int32", 7, 5, "LZW", false},
        {"int32_deflate.tif", "int32", 7, 5, "Deflate", false},
        {"int32_packbits.tif", "int32", 7, 5, "PackBits", false},
        {"float32_none.tif", "float32", 7, 5, "keine", false},
        {"float32_lzw.tif", "float32", 7, 5, "LZW", false},
        {"float32_deflate.tif", "float32", 7, 5, "Deflate", false},
        {"float32_deflate_fpredictor.tif", "float32", 7, 5, "Deflate", false},
        {"float32_packbits.tif", "float32", 7, 5, "PackBits", false},
        {"uint16_strips_be.tif", "uint16", 7, 5, "keine", false},
        {"uint16_tiles_deflate.tif", "uint16", 40, 20, "Deflate", true},
        {"float32_tiles.tif", "float32", 40, 20, "keine", true},
        {"uint8_imagej.tif", "uint8", 7, 5, "keine", false},
        {"uint16_imagej.tif", "uint16", 7, 5, "keine", false},
        {"float32_imagej.tif", "float32", 7, 5, "keine", false},
    };
    for (const auto& c : cases) {
        ImageFileOpening opening = openImageFile(tiffData(c.file));
        ASSERT_TRUE(opening.file) << c.file << ": " << opening.message;
        const ImageFileFacts& facts = opening.file->facts();
        EXPECT_EQ(facts.kind, ImageFileKind::Tiff);
        EXPECT_EQ(facts.frameCount, 3) << c.file;
        EXPECT_EQ(facts.framesInFile, 3) << c.file;
        EXPECT_EQ(facts.width, c.width) << c.file;
        EXPECT_EQ(facts.height, c.height) << c.file;
        EXPECT_EQ(facts.pixelFormat, c.type) << c.file;
        EXPECT_EQ(facts.compression, c.compression) << c.file;
        EXPECT_EQ(facts.tiled, c.tiled) << c.file;
        EXPECT_FALSE(facts.exposure) << c.file;
        for (int p = 0; p < 3; ++p) {
            ImageMatrix frame;
            ASSERT_EQ(opening.file->readFrame(p, frame, "Seite"), ImageFileError::None) << c.file;
            ASSERT_EQ(frame.width, c.width);
            ASSERT_EQ(frame.height, c.height);
            float low = std::numeric_limits<float>::infinity(), high = -low;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const float expected = float(tiffValue(c.type, p, y, x, 3, c.height, c.width));
                    ASSERT_EQ(frame.rows[y][x], expected)
                        << c.file << " page " << p << " at " << x << "," << y;
                    low = std::min(low, expected);
                    high = std::max(high, expected);
                }
            EXPECT_EQ(frame.minimum, low) << c.file;
            EXPECT_EQ(frame.maximum, high) << c.file;
        }
    }
}

TEST(TiffStack, UnsuitableStacksAreRefusedWithAReason) {
    const struct {
        const char* file;
        ImageFileError reason;
    } cases[] = {
        {"mixed_sizes.tif", ImageFileError::TiffMixedSizes},
        {"mixed_types.tif", ImageFileError::TiffMixedSizes},
        {"rgb.tif", ImageFileError::TiffColour},
        {"float64.tif", ImageFileError::TiffSampleFormat},
        {"truncated.tif", ImageFileError::TiffUnreadable},
    };
    for (const auto& c : cases) {
        ImageFileOpening opening = openImageFile(tiffData(c.file));
        EXPECT_FALSE(opening.file) << c.file;
        EXPECT_EQ(opening.error, c.reason) << c.file;
        EXPECT_EQ(opening.message, imageFileErrorText(c.reason));
    }
}

TEST(TiffStack, ADamagedPageFailsToReadAndLeavesTheImageUnchanged) {
    ImageFileOpening opening = openImageFile(tiffData("damaged_deflate.tif"));
    ASSERT_TRUE(opening.file) << opening.message;
    ImageMatrix image("unverändert");
    image.create(1, 1, "unverändert", 3, 4, true);
    EXPECT_EQ(opening.file->readFrame(2, image, "neu"), ImageFileError::TiffUnreadable);
    EXPECT_EQ(image.name, "unverändert");
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(image.maximum, 4.0f);
    EXPECT_EQ(opening.file->readFrame(3, image, "neu"), ImageFileError::FrameOutsideFile);
}

}  // namespace
