// The evaluation window's session on a small hand-made evaluation: what the
// opening does, which handler runs the filter or the Gauss fit (and under
// which notice), the scale and order spins, the pixel curve and the map list.
#include "lumikarten/eval/evaluation_session.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "lumikarten/config/configuration.h"
#include "lumikarten/eval/display_range.h"
#include "lumikarten/fit/curve_models.h"

namespace {

class RecordingNotice : public BusyNotice {
public:
    void begin(const std::string& title) override {
        EXPECT_FALSE(open) << "a notice inside a notice";
        open = true;
        titles.push_back(title);
    }
    void end() override {
        EXPECT_TRUE(open);
        open = false;
    }
    std::vector<std::string> titles;
    bool open = false;
};

constexpr int kWidth = 4;
constexpr int kHeight = 3;

// 12 pixels with doses 0.45, 0.75, ..., 3.75 (pixel i: 0.45 + 0.3 i), absolute
// errors of a tenth of the dose, correlation 0.99 except pixels 2 and 7 (0.5);
// two regenerative groups (100 s, 200 s) and a saturating-exponential fit.
// Dose group 0 holds a measurement image, the last group none.
struct Sample {
    Configuration configuration;
    GrowthEvaluation evaluation;

    Sample() {
        std::vector<std::string> names;
        for (int k = 0; k < 3; ++k)
            names.emplace_back(parameterName(CurveModel::SaturatingExponential, k));
        evaluation.createMaps(2, kWidth, kHeight, names);
        evaluation.model = static_cast<int>(CurveModel::SaturatingExponential);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int i = y * kWidth + x;
                const float dose = 0.45f + 0.3f * static_cast<float>(i);
                evaluation.write(*evaluation.equivalentDose, y, x, dose);
                evaluation.write(*evaluation.absoluteError, y, x, 0.1f * dose);
                evaluation.write(*evaluation.correlation, y, x, i == 2 || i == 7 ? 0.5f : 0.99f);
                for (int g = 0; g < 2; ++g) {
                    evaluation.write(*evaluation.growthX[g], y, x, 100.0f * (g + 1));
                    evaluation.write(*evaluation.growthY[g], y, x, 50.0f * (g + 1) + i);
                }
                evaluation.write(*evaluation.natural, y, x, 40.0f + i);
            }

        auto natural = std::make_unique<TimelineImage>();
        natural->image = std::make_unique<ImageMatrix>("Natürlich 1");
        natural->image->create(kWidth, kHeight, "Natürlich 1", 0.0f, 100.0f, true);
        configuration.doseGroups[0]->measurement.append(std::move(natural));
        auto regenerative = std::make_unique<DoseGroup>();
        regenerative->name = "Dosis 100";
        regenerative->irradiationDuration = 100.0f;
        configuration.insertDoseGroup(1, std::move(regenerative));
    }
};

float at(const ImageMatrix& map, int i) {
    return map.rows[i / kWidth][i % kWidth];
}

}  // namespace

TEST(EvaluationSessionTest, OpeningFiltersCountsMarksAndListsTheMaps) {
    Sample sample;
    sample.evaluation.equivalentDoseFiltered.reset();  // made again by the opening
    RecordingNotice notice;
    EvaluationSession session(sample.configuration, sample.evaluation, &notice);

    // One filter run under its notice; no Gauss fit.
    EXPECT_EQ(notice.titles, std::vector<std::string>{kFilterNoticeTitle});
    ASSERT_TRUE(sample.evaluation.equivalentDoseFiltered);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const float dose = at(*sample.evaluation.equivalentDose, i);
        EXPECT_EQ(at(*sample.evaluation.equivalentDoseFiltered, i), i == 2 || i == 7 ? 0.0f : dose);
    }

    const Histogram& h = session.histogram();
    EXPECT_EQ(h.cellCount, 5000);
    EXPECT_EQ(h.barCount, 500);
    EXPECT_EQ(h.totalCount, 10u);  // the two rejected pixels hold 0
    EXPECT_EQ(h.valueCount, 10.0f);
    EXPECT_EQ(h.startA, 10.0f);
    EXPECT_EQ(h.startS, 1.0f);
    EXPECT_EQ(h.startXc, 5.0f);
    EXPECT_EQ(h.fitIterations, 0);
    EXPECT_EQ(h.fitXc, 0.0f);
    EXPECT_EQ(h.traceStart, 0.15f);
    EXPECT_EQ(h.traceEnd, 0.2f);

    EXPECT_EQ(session.traceBackImage().name, "Zurückverfolgung");
    EXPECT_EQ(session.roiMask().name, "Regions Of Interest");
    EXPECT_EQ(session.roiMask().maximum, 255.0f);
    EXPECT_EQ(session.traceBackImage().width, kWidth);
    EXPECT_EQ(session.roiMask().height, kHeight);

    // Map list: the last group has no image, its entry keeps its place unnamed.
    const std::vector<std::string> names{"",
                                         "Natürlich 1",
                                         "Äquivalenz-Dosen",
                                         "Äquivalenz-Dosen (gefiltert)",
                                         "Absolute Fehler der Äquivalenz-Dosen",
                                         "Absolute Fehler der Äquivalenz-Dosen (gefiltert)",
                                         "Relative Fehler der Äquivalenz-Dosen",
                                         "Relative Fehler der Äquivalenz-Dosen (gefiltert)",
                                         "Korrelation zum Wachstumskurven-Modell",
                                         "chi² der Anpassungs-Routine",
                                         "Benötigte Zyklen der Anpassungs-Routine"};
    const auto& maps = session.maps();
    ASSERT_EQ(maps.size(), names.size() + 3);
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(maps[k].name, names[k]) << k;
    EXPECT_EQ(maps[0].map, nullptr);
    EXPECT_EQ(maps[3].map, sample.evaluation.equivalentDoseFiltered.get());
    EXPECT_EQ(maps[13].map, sample.evaluation.parameterMaps[2].get());
    EXPECT_EQ(session.sourceIndex(), 3);
}

TEST(EvaluationSessionTest, EachHandlerRunsTheFilterAndGaussFitItNeeds) {
    Sample sample;
    RecordingNotice notice;
    EvaluationSession session(sample.configuration, sample.evaluation, &notice);
    const Histogram& h = session.histogram();
    const std::string filter = kFilterNoticeTitle, gauss = kGaussNoticeTitle;
    auto run = [&](auto handler) {
        notice.titles.clear();
        handler();
        return notice.titles;
    };
    using Titles = std::vector<std::string>;

    // A filter field: the filter, a new count and trace-back, no fit.
    const auto traced = session.traceBackRuns();
    EXPECT_EQ(run([&] { session.setFilterSetting(FilterSetting::MinimumCorrelation, 0.4f); }),
              Titles{filter});
    EXPECT_EQ(h.totalCount, 12u);
    EXPECT_EQ(session.filter().minimumCorrelation, 0.4f);
    EXPECT_GT(session.traceBackRuns(), traced);
    EXPECT_EQ(session.exportFileName(), "i0,0_k0,40000001.txt");

    // Range, series and source: the standard refresh with its fit.
    EXPECT_EQ(run([&] { session.setRangeEnd(2.0f); }), Titles{gauss});
    EXPECT_EQ(h.rangeEnd, 2.0f);
    EXPECT_EQ(h.totalCount, 6u);  // 0.45 ... 1.95
    EXPECT_NE(h.fitIterations, 0);
    EXPECT_EQ(run([&] { session.setGaussStart(GaussStart::Xc, 1.2f); }), Titles{gauss});
    EXPECT_EQ(h.startXc, 1.2f);

    // Without the fit shown, nothing is fitted and the old results stay.
    const float fitted = h.fitXc;
    session.setSwitch(HistogramSwitch::ShowFit, false);
    EXPECT_EQ(run([&] { session.setSeries(0); }), Titles{});
    EXPECT_EQ(run([&] { session.setGaussStart(GaussStart::A, 3.0f); }), Titles{});
    EXPECT_EQ(h.fitXc, fitted);

    // An entry without a map counts nothing; the source keeps its place otherwise.
    session.setSource(0);
    EXPECT_EQ(h.totalCount, 0u);
    session.setSource(99);
    EXPECT_EQ(session.sourceIndex(), 0);
    session.setSource(2);  // the unfiltered dose
    EXPECT_EQ(h.totalCount, 6u);

    // Painted ROIs take effect at the refresh that follows the editor.
    paintRoi(session.roiMask(), 0, 0, 2, 3);
    session.refresh();
    EXPECT_EQ(h.roiTotals[2], 4);  // pixels 0, 1, 4, 5: doses 0.45, 0.75, 1.65, 1.95
    session.setSeries(3);
    EXPECT_EQ(h.valueCount, 4.0f);
}

TEST(EvaluationSessionTest, TraceBackBoundsAreRefusedWithoutMarkingAgain) {
    Sample sample;
    EvaluationSession session(sample.configuration, sample.evaluation, nullptr);
    session.setFilterSetting(FilterSetting::MinimumCorrelation, 0.0f);
    const auto runs = session.traceBackRuns();
    EXPECT_FALSE(session.setTraceEnd(0.1f));
    EXPECT_FALSE(session.setTraceStart(0.2f));
    EXPECT_EQ(session.traceBackRuns(), runs);

    // 0.4 ... 0.5 covers cells 399 ... 498; of the doses only 0.45 (cell 449) lies there.
    EXPECT_TRUE(session.setTraceEnd(0.5f));
    EXPECT_TRUE(session.setTraceStart(0.4f));
    for (int i = 0; i < kWidth * kHeight; ++i)
        EXPECT_EQ(at(session.traceBackImage(), i), i == 0 ? 4.0f : 0.0f) << i;
}

TEST(EvaluationSessionTest, ScaleSpinHalvesAndDoublesWithinTheIntegerRange) {
    Sample sample;
    EvaluationSession session(sample.configuration, sample.evaluation, nullptr);
    const Histogram& h = session.histogram();
    ASSERT_EQ(h.scaleHeight, 1);  // one value in the fullest bar
    session.stepScale(+1);
    EXPECT_EQ(h.scaleHeight, 2);
    EXPECT_EQ(h.maxBarCount, 2);
    EXPECT_FLOAT_EQ(h.countsPerPixel, 0.01f);
    session.stepScale(-1);
    session.stepScale(-1);  // 1 / 2 = 0
    EXPECT_EQ(h.scaleHeight, 0);
    EXPECT_EQ(h.countsPerPixel, 0.0f);
    session.stepScale(+1);
    EXPECT_EQ(h.scaleHeight, 0);

    session.setRangeEnd(5.0f);  // recount: scale height 1 again
    for (int k = 0; k < 40; ++k) session.stepScale(+1);
    EXPECT_EQ(h.scaleHeight, 1 << 30);
    EXPECT_GT(h.countsPerPixel, 0.0f);
}

TEST(EvaluationSessionTest, OrderSpinMovesTheSelectedEntry) {
    Sample sample;
    EvaluationSession session(sample.configuration, sample.evaluation, nullptr);
    const struct {
        int entry, step, moved;
        std::vector<int> order;
    } moves[] = {
        {0, -1, 0, {0, 1, 2, 3, 4, 5, 6, 7}},   // the first entry cannot move up
        {0, +1, 1, {1, 0, 2, 3, 4, 5, 6, 7}},
        {1, +1, 2, {1, 2, 0, 3, 4, 5, 6, 7}},
        {7, +1, 7, {1, 2, 0, 3, 4, 5, 6, 7}},   // nor the last one down
        {7, -1, 6, {1, 2, 0, 3, 4, 5, 7, 6}},
        {-1, +1, -1, {1, 2, 0, 3, 4, 5, 7, 6}},  // no selection
    };
    for (const auto& m : moves) {
        EXPECT_EQ(session.moveOrderEntry(m.entry, m.step), m.moved) << m.entry << m.step;
        EXPECT_EQ(std::vector<int>(session.histogram().roiOrder.begin(),
                                   session.histogram().roiOrder.end()),
                  m.order);
    }
    EXPECT_EQ(session.orderLines().front(), "ROI 2");
    EXPECT_EQ(session.orderLines().back(), "ROI 7");
    EXPECT_EQ(EvaluationSession::seriesEntries().size(), 9u);
    EXPECT_EQ(EvaluationSession::seriesEntries()[8], "ROI 8");
}

TEST(EvaluationSessionTest, PixelCurveCarriesTheUnfilteredFitResults) {
    Sample sample;
    EvaluationSession session(sample.configuration, sample.evaluation, nullptr);
    // Pixel 7 (column 3, row 1) is rejected by the filter but still has its curve.
    const std::optional<PixelCurve> curve = session.pixelCurve(3, 1);
    ASSERT_TRUE(curve.has_value());
    EXPECT_EQ(curve->count, 2);
    EXPECT_EQ(curve->x, (std::vector<float>{100.0f, 200.0f}));
    EXPECT_EQ(curve->y, (std::vector<float>{57.0f, 107.0f}));
    EXPECT_EQ(curve->natural, 47.0f);
    EXPECT_EQ(curve->hasFit, 1);
    EXPECT_FLOAT_EQ(curve->equivalentDose, 0.45f + 0.3f * 7);
    EXPECT_EQ(curve->correlation, 0.5f);
    EXPECT_EQ(curve->parameterCount, 3);
    EXPECT_FALSE(session.pixelCurve(kWidth, 0).has_value());
    EXPECT_FALSE(session.pixelCurve(0, -1).has_value());
}

TEST(EvaluationSessionTest, AdjustRangeCoversTheDosesAndStartsTheFitFromTheMoments) {
    Sample sample;
    // Doses in seconds (45 ... 375 s): the initial range 0 ... 5 counts none.
    for (int i = 0; i < kWidth * kHeight; ++i)
        sample.evaluation.equivalentDose->rows[i / kWidth][i % kWidth] *= 100.0f;
    RecordingNotice notice;
    EvaluationSession session(sample.configuration, sample.evaluation, &notice);
    const Histogram& h = session.histogram();
    EXPECT_EQ(h.totalCount, 0u);
    EXPECT_EQ(h.valuesAbove, 10u);
    EXPECT_EQ(session.takeStartValuesFromData(), false);  // nothing counted

    notice.titles.clear();
    ASSERT_TRUE(session.adjustRange());
    EXPECT_EQ(h.rangeStart, 0.0f);
    EXPECT_EQ(h.rangeEnd, 400.0f);
    EXPECT_EQ(h.totalCount, 10u);
    EXPECT_EQ(h.valuesAbove, 0u);
    EXPECT_FLOAT_EQ(h.startA, 10.0f * h.cellWidth);
    EXPECT_EQ(h.startXc, h.mean);
    EXPECT_EQ(h.startS, h.standardDeviation);
    EXPECT_EQ(notice.titles, std::vector<std::string>{kGaussNoticeTitle});
    EXPECT_GE(h.fitIterations, 0);
    EXPECT_NEAR(h.fitXc, h.mean, 60.0f);

    // Start values alone, for the series chosen: none for an empty ROI.
    session.setGaussStart(GaussStart::Xc, 5.0f);
    EXPECT_TRUE(session.takeStartValuesFromData());
    EXPECT_EQ(h.startXc, h.mean);
    session.setSeries(4);
    EXPECT_FALSE(session.takeStartValuesFromData());
    EXPECT_EQ(h.startXc, h.mean);

    // A source without values leaves the range as it is.
    session.setSource(0);
    EXPECT_FALSE(session.adjustRange());
    EXPECT_EQ(h.rangeEnd, 400.0f);
}

TEST(EvaluationSessionTest, ClosingLosesOnlyRoisThatAreInNoFile) {
    Sample sample;
    EvaluationSession session(sample.configuration, sample.evaluation, nullptr);
    EXPECT_FALSE(session.closingLosesRois());  // nothing painted
    session.roiMaskInFile() = false;
    EXPECT_FALSE(session.closingLosesRois());  // an empty mask loses nothing
    paintRoi(session.roiMask(), 1, 1, 1, 2);
    EXPECT_TRUE(session.closingLosesRois());
    session.roiMaskInFile() = true;  // the editor saved what it handed over
    EXPECT_FALSE(session.closingLosesRois());
}

TEST(EvaluationSessionTest, MapsAreDrawnSoThatTheKeptValuesShow) {
    Sample sample;
    // Pixel 7 (rejected, r² 0.5) is a failed inversion: it widens the dose
    // map's range to 4e10, where every kept dose would be drawn black.
    sample.evaluation.write(*sample.evaluation.equivalentDose, 1, 3, 4e10f);
    ASSERT_EQ(sample.evaluation.equivalentDose->displayMaximum, 4e10f);
    EvaluationSession session(sample.configuration, sample.evaluation, nullptr);
    const GrowthEvaluation& e = sample.evaluation;
    EXPECT_FLOAT_EQ(e.equivalentDose->displayMinimum, 0.45f);
    EXPECT_FLOAT_EQ(e.equivalentDose->displayMaximum, 3.75f);
    // The filtered dose keeps the range its writes gave it: 0 ... 3.75 shows the doses.
    EXPECT_EQ(e.equivalentDoseFiltered->displayMinimum, 0.0f);
    EXPECT_FLOAT_EQ(e.equivalentDoseFiltered->displayMaximum, 3.75f);
    // The correlation's 0 ... 1 shows the kept 0.99 ... 0.99 as one grey: the kept range.
    EXPECT_EQ(e.correlation->displayMinimum, 0.99f);
    // Only the map ranges change, never the value ranges.
    EXPECT_EQ(e.equivalentDose->maximum, 4e10f);

    // After the filter the filtered maps are checked again.
    session.setFilterSetting(FilterSetting::MinimumCorrelation, 0.0f);
    EXPECT_EQ(e.equivalentDoseFiltered->displayMaximum, 4e10f);  // what the user let through

    const struct {
        float minimum, maximum;
        KeptValueSpan span;
        bool hides;
    } rules[] = {
        {0.0f, 400.0f, {true, 45.0f, 375.0f}, false},
        {0.0f, 1.0f, {true, 45.0f, 375.0f}, true},       // all white
        {-4e10f, 4e10f, {true, 45.0f, 375.0f}, true},    // one grey
        {0.0f, 64.0f, {true, 10.0f, 11.0f}, false},      // four grey levels
        {0.0f, 64.0f, {true, 10.0f, 10.9f}, true},
        {5.0f, 5.0f, {true, 1.0f, 9.0f}, true},          // no range
        {0.0f, 1.0f, {false, 0.0f, 0.0f}, false},        // nothing kept
    };
    for (const auto& r : rules)
        EXPECT_EQ(displayRangeHidesValues(r.minimum, r.maximum, r.span), r.hides)
            << r.minimum << " " << r.maximum << " " << r.span.low << " " << r.span.high;
}

TEST(NoticePacerTest, OnlyWorkWhoseLastRunWasSlowShowsItsWindow) {
    NoticePacer pacer;
    EXPECT_FALSE(pacer.shows(kFilterNoticeTitle));  // a first run counts as quick
    pacer.ran(kFilterNoticeTitle, 0.8);
    EXPECT_TRUE(pacer.shows(kFilterNoticeTitle));
    EXPECT_FALSE(pacer.shows(kGaussNoticeTitle));
    pacer.ran(kFilterNoticeTitle, 0.3);  // 300 ms is quick
    EXPECT_FALSE(pacer.shows(kFilterNoticeTitle));
}
