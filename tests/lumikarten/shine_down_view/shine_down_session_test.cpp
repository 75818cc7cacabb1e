#include "lumikarten/shine_down_view/shine_down_session.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lumikarten/calc/plateau_calculation.h"
#include "lumikarten/calc/shine_down_calculation.h"
#include "lumikarten/fit/lm_fitter.h"

namespace {

constexpr int kWidth = 7;
constexpr int kHeight = 5;
constexpr int kImages = 8;

// Group 1 holds kImages images of a decay that differs from pixel to pixel;
// pixel (0, 0) stays flat at the readout offset.
void fillDecay(Configuration& configuration) {
    auto group = std::make_unique<DoseGroup>();
    group->name = "Dosis";
    group->irradiationDuration = 100.0f;
    for (int j = 0; j < kImages; ++j) {
        auto image = std::make_unique<TimelineImage>();
        image->image = std::make_unique<ImageMatrix>();
        image->image->create(kWidth, kHeight, "Bild " + std::to_string(j), 0.0f, 1.0f, true);
        image->exposure = 1.0f;
        image->timeOffset = 1.0f * float(j);
        image->readoutNoise = 100.0f + float(j);
        const float t = image->timeOffset + 0.5f;
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c)
                image->image->rows[r][c] =
                    (r == 0 && c == 0)
                        ? image->readoutNoise
                        : image->readoutNoise + 20.0f + float(c) +
                              (500.0f + 40.0f * float(r)) * std::exp(-(0.3f + 0.05f * float(c)) * t) +
                              float((r * 7 + c * 3 + j * 5) % 4);
        group->measurement.append(std::move(image));
    }
    ASSERT_EQ(configuration.insertDoseGroup(1, std::move(group)), ConfigError::None);
}

class ShineDownSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fillDecay(configuration_);
        ShineDownJob job;
        job.configuration = &configuration_;
        job.model = CurveModel::SingleExponential;
        job.doseGroupIndex = 1;
        job.threadCount = 1;
        configuration_.shineDown.doseGroupIndex = 1;  // as the calculation command sets it
        ASSERT_EQ(runShineDown(job), ShineDownEnd::Finished);
    }
    Configuration configuration_;
};

// The curve of a pixel holds exactly the maps' values at that pixel and the
// points the calculation fitted: fitting them again gives the same parameters.
TEST_F(ShineDownSessionTest, PixelCurveIsWhatTheCalculationFitted) {
    const ShineDownSession session(configuration_);
    const ShineDownResults& results = configuration_.shineDown;
    for (const auto& [c, r] : {std::pair{3, 2}, std::pair{6, 4}, std::pair{1, 0}}) {
        SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
        const std::optional<DecayCurve> curve = session.decayCurve(c, r);
        ASSERT_TRUE(curve);
        EXPECT_EQ(curve->model, CurveModel::SingleExponential);
        ASSERT_TRUE(curve->fitted());
        ASSERT_EQ(curve->parameters.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(curve->parameters[k], results.parameterMaps[k]->rows[r][c]);
            EXPECT_EQ(curve->parameterNames[k], results.parameterMaps[k]->name);
        }
        EXPECT_EQ(curve->chiSquare, results.chiSquareMap->rows[r][c]);
        EXPECT_EQ(curve->rSquared, results.correlation->rows[r][c]);
        EXPECT_EQ(curve->outcome, results.cycles->rows[r][c]);
        ASSERT_EQ(curve->x.size(), std::size_t(kImages));
        EXPECT_FLOAT_EQ(curve->x[2], 2.5f);
        const TimelineImage& third = *configuration_.group(1)->measurement.at(2);
        EXPECT_EQ(curve->y[2], third.image->rows[r][c] - third.readoutNoise);

        LmFitter fitter(kImages);
        for (int j = 0; j < kImages; ++j) {
            fitter.x[j] = curve->x[j];
            fitter.y[j] = curve->y[j];
            fitter.sigma[j] = shineDownSigma(curve->y[j], true, true);
        }
        ASSERT_GT(fitter.fit(CurveModel::SingleExponential), -1);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(fitter.result.parameters[k], curve->parameters[k],
                        1e-4f * std::fabs(curve->parameters[k]) + 1e-6f);
        // The line drawn is the model with these parameters.
        const float p[3] = {curve->parameters[0], curve->parameters[1], curve->parameters[2]};
        EXPECT_EQ(curve->modelValue(4.0f),
                  modelFunction(CurveModel::SingleExponential)(4.0f, p, nullptr));
    }
    EXPECT_FALSE(session.decayCurve(kWidth, 0));
    EXPECT_FALSE(session.decayCurve(0, -1));
}

TEST_F(ShineDownSessionTest, MapListRangesAndHistogram) {
    ShineDownSession session(configuration_);
    ASSERT_EQ(session.maps().size(), 6u);
    EXPECT_EQ(session.maps()[0].name, "Korrelation zum Ausleuchtkurven-Modell");
    EXPECT_EQ(session.maps()[5].name, "Parameter a (Einfach-exponentielles Modell)");
    // A panel starts inside its map's value range; the bounds keep their order.
    session.setPanelMap(1, 3);
    const ImageMatrix& map = *configuration_.shineDown.parameterMaps[0];
    EXPECT_GE(session.displayStart(1), map.minimum);
    EXPECT_LE(session.displayEnd(1), map.maximum);
    EXPECT_LT(session.displayStart(1), session.displayEnd(1));
    EXPECT_FALSE(session.setDisplayStart(1, map.maximum));
    EXPECT_TRUE(session.setDisplayEnd(1, map.maximum * 2.0f));
    const ImageMatrix* shown = session.panelImage(1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->displayMaximum, map.maximum * 2.0f);
    EXPECT_EQ(shown->rows[2][3], map.rows[2][3]);
    EXPECT_EQ(map.displayMaximum, 1.0f);  // the result map itself is untouched

    // The histogram counts every non-zero value of the chosen map.
    session.setHistogramMap(3);
    int nonZero = 0;
    for (int r = 0; r < kHeight; ++r)
        for (int c = 0; c < kWidth; ++c) nonZero += map.rows[r][c] != 0.0f;
    EXPECT_EQ(session.histogram().valueCount, float(nonZero));
    EXPECT_FALSE(session.setHistogramEnd(session.histogram().rangeStart));
}

TEST_F(ShineDownSessionTest, PlateauMapsJoinTheListWhenAPlateauExists) {
    configuration_.plateau = std::make_unique<PlateauResult>();
    configuration_.plateau->create(2, kWidth, kHeight);
    // The plateau maps keep 0 … 1 as their range members whatever they hold:
    // here slopes of 0.5 … 1.52, one failed fit far out and one NaN.
    ImageMatrix& slope = *configuration_.plateau->parameterMaps[1];
    for (int r = 0; r < kHeight; ++r)
        for (int c = 0; c < kWidth; ++c) slope.rows[r][c] = 0.5f + 0.03f * float(r * kWidth + c);
    slope.rows[0][1] = -756789.0f;
    slope.rows[4][6] = std::nanf("");
    ShineDownSession session(configuration_);
    std::vector<std::string> names;
    for (const auto& entry : session.maps()) names.push_back(entry.name);
    ASSERT_EQ(names.size(), 6u + 7u);
    EXPECT_EQ(names[6], "Plateau: Achsenabschnitt");
    EXPECT_EQ(names[8], "Plateau: Steigung");
    EXPECT_EQ(session.maps()[8].map, configuration_.plateau->parameterMaps[1].get());
    EXPECT_EQ(names[10], "Plateau: r²");
    EXPECT_EQ(names[12], "Plateau: Äquivalenz-Dosen der Auswertung 2");
    // Panels and histogram start with the range of the values the map holds,
    // without the failed fit.
    session.setPanelMap(0, 8);
    EXPECT_GT(session.displayStart(0), -1.0f);
    EXPECT_LT(session.displayStart(0), 0.6f);
    EXPECT_GT(session.displayEnd(0), 1.4f);
    EXPECT_LE(session.displayEnd(0), 1.52f);
    session.setHistogramMap(8);
    EXPECT_EQ(session.histogram().rangeStart, session.displayStart(0));
    EXPECT_GT(session.histogram().rangeEnd, session.displayEnd(0));
    EXPECT_LT(session.histogram().rangeEnd, 2.0f);
}

TEST(ShineDownTexts, OutcomeInWordsAndCurveLines) {
    const struct {
        float outcome;
        const char* text;
    } cases[] = {{12.0f, "12 Zyklen"},
                 {1.0f, "1 Zyklus"},
                 {-4096.0f, "Anpassung fehlgeschlagen: keine Konvergenz"},
                 {-546.0f, "Anpassung fehlgeschlagen: singuläre Matrix"},
                 {-802.0f, "Anpassung fehlgeschlagen: singuläre Kovarianzmatrix"},
                 {-1.0f, "Anpassung fehlgeschlagen (Code -1)"},
                 {0.0f, "nicht angepasst"}};
    for (const auto& c : cases) EXPECT_EQ(fitOutcomeText(c.outcome), c.text) << c.outcome;

    DecayCurve curve;
    curve.column = 4;
    curve.row = 9;
    curve.parameterNames = {"Parameter I0 (Einfach-exponentielles Modell)"};
    curve.parameters = {12.5f};
    curve.chiSquare = 0.75f;
    curve.rSquared = 0.5f;
    curve.outcome = -4096.0f;
    EXPECT_EQ(decayCurveTexts(curve),
              (std::vector<std::string>{"Bildpunkt: x = 5, y = 10",
                                        "Parameter I0 (Einfach-exponentielles Modell) = 12,5",
                                        "chi² = 0,75", "r² = 0,5",
                                        "Anpassung fehlgeschlagen: keine Konvergenz"}));
    EXPECT_FALSE(curve.fitted());
    EXPECT_EQ(curve.modelValue(1.0f), 0.0f);
}

}  // namespace
