// The grain table as CSV against a file checked by hand: number forms, NA for
// values that are not finite, the fit code, lines in grain order.
#include "lumikarten/grains/grain_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

GrainCurve curve(std::int32_t number, float dose, float error, float r2, float chi2,
                 std::int32_t outcome) {
    GrainCurve c;
    c.number = number;
    c.dose = dose;
    c.doseError = error;
    c.rSquared = r2;
    c.chiSquare = chi2;
    c.outcome = outcome;
    return c;
}

TEST(GrainTable, CsvAsCheckedByHand) {
    GrainMap map;
    map.grains = {Grain{2, 0.0, 12.5, 2, 1234.5}, Grain{5, 10.0 / 3.0, 1.0, 3, -17.0},
                  Grain{9, 7.0, 7.0, 1, 1e20}};
    // A good fit; a failed one (no dose); a negative dose (its relative error
    // is still positive).
    const std::vector<GrainCurve> curves = {curve(2, 150.25f, 7.5f, 0.99f, 1.25f, 12),
                                            curve(5, NAN, NAN, 0.0f, 0.0f, -4096),
                                            curve(9, -40.0f, 8.0f, 0.5f, 3.0f, 3)};
    EXPECT_EQ(grainTableCsv(map, curves), fileText(LK_TEST_DATA_DIR "/grains.csv"));
    EXPECT_EQ(grainTableCsv(GrainMap{}, {}), std::string(kGrainTableHeader) + "\n");
}

}  // namespace
