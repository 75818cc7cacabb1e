#include "schichtdosis/profile_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "common/text_encoding.h"
#include "schichtdosis/batch_options.h"
#include "schichtdosis/depth_model.h"
#include "schichtdosis/export_text.h"
#include "schichtdosis/slider_scale.h"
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
    ASSERT_EQ(lines.size(), 10u + 1u + 400u + 4u);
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
    const auto last = splitFields(lines[410]);
    ASSERT_EQ(last.size(), 14u);
    EXPECT_EQ(last[0], "1,995");
    EXPECT_EQ(last[3], "0,0");  // beyond the lab profile

    // After the rows, as comments: what no header line records.
    const char* parameters[] = {
        "# Auswerteintervall [s] = 100.",
        "# Rate1 [1/s] = 0.05",
        "# Skalierung Integrale = 0.005",
        "# Transparenz-Korr. f\xFCr OSL-Beitrag = aus",
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[411 + i], parameters[i]);
}

// The values of the window's sliders at mu 31.62 per mm (position 140) and
// T 31623 s (position 180), with the transparency correction on: the weights
// of the effective values underflow after a few hundredths of a millimetre.
TEST(ProfileExport, OpaqueLayerWithCorrectionHasNumbersAndSmoothRatios) {
    DepthModelParameters parameters;
    parameters.extinctionCoefficient = sliderValue({-2.0, 3.0, true}, 140);
    parameters.evaluationInterval = sliderValue({0.0, 5.0, true}, 180);
    parameters.transparencyCorrection = true;
    ASSERT_NEAR(parameters.extinctionCoefficient, 31.62, 0.01);
    ASSERT_NEAR(parameters.evaluationInterval, 31623.0, 1.0);
    DepthModel model;
    model.compute(parameters);
    EXPECT_EQ(profileExportProblem(model), "");

    const std::string text = profileExportText(model, profileHeaderOf(model));
    const auto lines = splitLines(text);
    ASSERT_EQ(lines.size(), 415u);
    // Columns "Verhältnis 1" to "Verhältnis 4": no step between neighbouring
    // depths larger than the laboratory profile's own at the surface (0.07);
    // the ratios of underflowing values jumped by 0.4 and more.
    double previous[4] = {};
    for (int row = 0; row < 400; ++row) {
        const auto fields = splitFields(lines[11 + row]);
        ASSERT_EQ(fields.size(), 14u) << row;
        EXPECT_EQ(fields[7], fields[4]) << "Verhältnis 2 = Verhältnis 1, row " << row;
        auto number = [](std::string field) {
            std::replace(field.begin(), field.end(), ',', '.');
            return std::stod(field);  // reads "nan" and "inf" too
        };
        for (const std::string& field : fields) {
            EXPECT_TRUE(std::isfinite(number(field))) << field << ", row " << row;
        }
        const int columns[] = {4, 7, 10, 13};
        for (int c = 0; c < 4; ++c) {
            const double value = number(fields[columns[c]]);
            if (row > 0) {
                EXPECT_LT(std::fabs(value - previous[c]), 0.1)
                    << "column " << columns[c] << ", row " << row;
            }
            previous[c] = value;
        }
    }
    // Deep rows are no zeros: the weighted ratio settles where the weights end.
    EXPECT_GT(previous[3], 1.0);
}

TEST(ProfileExport, UndefinedCellsRefuseTheExportNamingTheCause) {
    const struct {
        float k1, top, bottom, e;
        const char* problem;
    } cases[] = {
        {0.0f, 0.0f, 2.0f, 0.0f,
         "Der Tiefenverlauf wird nicht exportiert: Rate1 [%/s] muss größer als 0 sein. Ohne "
         "Auslesung sind „Verhältnis 2“ und „Verhältnis 4“ nicht bestimmbar."},
        {0.05f, 2.0f, 2.0f, 0.0f,
         "Der Tiefenverlauf wird nicht exportiert: Unterkante [mm] muss größer als Oberkante [mm] "
         "sein."},
        {0.05f, 0.0f, 2.0f, -1.0f,
         "Der Tiefenverlauf wird nicht exportiert: In der Spalte „Verhältnis 1“ ist der Wert bei 0 "
         "mm "
         "unendlich (Nat.DL ist dort 0; Ext. Beta-DL prüfen)."},
    };
    for (const auto& c : cases) {
        DepthModelParameters parameters;
        parameters.rate1 = c.k1;
        parameters.upperEdge = c.top;
        parameters.lowerEdge = c.bottom;
        parameters.externalDoseRateRatio = c.e;
        DepthModel model;
        model.compute(parameters);
        EXPECT_EQ(profileExportProblem(model), c.problem);
    }

    // The batch tool refuses the same way and writes nothing.
    TemporaryFolder folder;
    const auto path = folder.file("profil.txt");
    std::ostringstream out, err;
    EXPECT_EQ(batchMain({"profile", "--out", path.string(), "--k1", "0"}, out, err), 2);
    EXPECT_EQ(err.str(), std::string("schichtdosis-batch: ") + cases[0].problem + "\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ProfileExport, DepthColumnStartsAtTheUpperEdge) {
    DepthModel model;
    DepthModelParameters parameters;
    parameters.upperEdge = 0.5f;
    parameters.lowerEdge = 2.5f;
    model.compute(parameters);
    const auto lines = splitLines(profileExportText(model, profileHeaderOf(model)));
    ASSERT_EQ(lines.size(), 415u);
    EXPECT_EQ(lines[5], "Oberkante = 0.5");
    EXPECT_EQ(lines[6], "Unterkante = 2.5");
    EXPECT_EQ(splitFields(lines[11])[0], "0,5");
    EXPECT_EQ(splitFields(lines[12])[0], "0,505");
    EXPECT_EQ(splitFields(lines[410])[0], "2,495");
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
