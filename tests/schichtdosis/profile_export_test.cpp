#include "schichtdosis/profile_export.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/text_encoding.h"
#include "schichtdosis/depth_model.h"
#include "schichtdosis/export_text.h"
#include "test_files.h"

namespace {

TEST(ExportText, FormatExportValueUsesCommasAndCompletesWholeNumbers) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12.0, "12,0"},
        {0.5, "0,5"},
        {1.0, "1,0"},
        {2.0, "2,0"},
        {0.0, "0,0"},
        {-3.25, "-3,25"},
        {1.5e-7, "1,5e-07"},
        {1234567.0, "1,23457e+06"},
        {0.693147180559945, "0,693147"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatExportValue(c.value), c.text) << c.value;
}

TEST(ProfileExport, DefaultStateFileHasHeaderColumnsAndFourHundredRows) {
    DepthModel model;
    model.compute(DepthModelParameters{});
    TemporaryFolder folder;
    const auto path = folder.file("profil.txt");
    ASSERT_TRUE(writeProfileExport(path.string(), model, profileHeaderOf(model)));

    const std::string bytes = readBytes(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n');
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u);  // no byte order mark

    const auto lines = splitLines(bytes);
    ASSERT_EQ(lines.size(), 10u + 1u + 400u);
    const char* header[] = {
        "Schichtdosis",
        "Extinktionskoeffizient = 10.",
        "Halbwertstiefe = 0.0693147",
        "Transmission = 4.53999e-05",
        "Ext. Beta-DL (rel. zu int. Beta-DL) = 0.",
        "Oberkante = 0.",
        "Unterkante = 2.",
        "Exponent Einfluss Transparenz = 1.",
        "Oberkante = 0.",
        "Unterkante = 2.",
    };
    for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i], header[i]) << "line " << i + 1;
    // "ä" is the single Windows-1252 byte E4.
    EXPECT_EQ(lines[10],
              "Tiefe\tIntensit\xE4t\tNat.DL\tLabor-Dosis\tVerh\xE4ltnis 1\tEff.Nat.DL\t"
              "Eff.Lab.Dosis\tVerh\xE4ltnis 2\tInt.Nat.DL\tInt.Lab.Dosis\tVerh\xE4ltnis 3\t"
              "Eff.Int.Nat.DL\tEff.Int.Lab.Dosis\tVerh\xE4ltnis 4");

    const auto first = splitFields(lines[11]);
    ASSERT_EQ(first.size(), 14u);
    EXPECT_EQ(first[0], "0,0");
    EXPECT_EQ(first[1], "1,0");
    EXPECT_EQ(first[2], "0,5");     // Dnat at the surface for e = 0
    EXPECT_EQ(first[3], "1,0008");  // Dlab at the surface
    EXPECT_EQ(first[4], "2,0016");
    const auto last = splitFields(lines.back());
    ASSERT_EQ(last.size(), 14u);
    EXPECT_EQ(last[0], "1,995");
    EXPECT_EQ(last[3], "0,0");  // beyond the lab profile
}

TEST(ProfileExport, DepthColumnStartsAtTheUpperEdge) {
    DepthModel model;
    DepthModelParameters parameters;
    parameters.upperEdge = 0.5f;
    parameters.lowerEdge = 2.5f;
    model.compute(parameters);
    const auto lines = splitLines(profileExportText(model, profileHeaderOf(model)));
    ASSERT_EQ(lines.size(), 411u);
    EXPECT_EQ(lines[5], "Oberkante = 0.5");
    EXPECT_EQ(lines[6], "Unterkante = 2.5");
    EXPECT_EQ(splitFields(lines[11])[0], "0,5");
    EXPECT_EQ(splitFields(lines[12])[0], "0,505");
    EXPECT_EQ(splitFields(lines.back())[0], "2,495");
    EXPECT_EQ(splitFields(lines[11])[1], formatExportValue(std::exp(-10.0f * 0.5f)));
}

TEST(ProfileExport, ReplacesAnExistingFileAndRefusesAMissingFolder) {
    DepthModel model;
    model.compute(DepthModelParameters{});
    TemporaryFolder folder;
    const auto path = folder.file("alt.txt");
    {
        std::ofstream old(path);
        old << std::string(100000, 'x');
    }
    ASSERT_TRUE(writeProfileExport(path.string(), model, profileHeaderOf(model)));
    EXPECT_EQ(readBytes(path), utf8ToWindows1252(profileExportText(model, profileHeaderOf(model))));

    EXPECT_FALSE(
        writeProfileExport(folder.file("fehlt/x.txt").string(), model, profileHeaderOf(model)));
}

}  // namespace
