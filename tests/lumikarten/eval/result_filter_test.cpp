#include "lumikarten/eval/result_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "lumikarten/config/configuration.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Pixel {
    float dose, error, correlation, reference;
};

// A growth evaluation of n pixels in one row holding the given dose, error and
// correlation; the reference image holds the natural signal with maximum 1000.
struct Fixture {
    GrowthEvaluation evaluation;
    ImageMatrix reference;

    explicit Fixture(const std::vector<Pixel>& pixels) {
        const int n = static_cast<int>(pixels.size());
        evaluation.equivalentDose = createResultMap(map_names::kEquivalentDose, n, 1);
        evaluation.absoluteError = createResultMap(map_names::kAbsoluteError, n, 1);
        evaluation.correlation = createResultMap(map_names::kGrowthCorrelation, n, 1);
        reference.create(n, 1, "Natürlich", 0.0f, 1000.0f, true);
        for (int x = 0; x < n; ++x) {
            evaluation.equivalentDose->rows[0][x] = pixels[static_cast<std::size_t>(x)].dose;
            evaluation.absoluteError->rows[0][x] = pixels[static_cast<std::size_t>(x)].error;
            evaluation.correlation->rows[0][x] = pixels[static_cast<std::size_t>(x)].correlation;
            reference.rows[0][x] = pixels[static_cast<std::size_t>(x)].reference;
        }
    }
};

TEST(ResultFilterTest, DecidesEachPixelByCorrelationIntensityAndError) {
    struct Case {
        const char* what;
        Pixel pixel;
        ResultFilterSettings settings;
        float relative;
        bool kept;
    };
    const ResultFilterSettings initial;
    const Case cases[] = {
        {"kept with the initial settings", {2.0f, 0.1f, 0.96f, 800}, initial, 0.05f, true},
        {"correlation below the minimum", {2.0f, 0.1f, 0.96f, 800}, {0.97f, 0, 0}, 0.05f, false},
        {"correlation not a number", {2.0f, 0.1f, kNaN, 800}, initial, 0.05f, false},
        {"negative dose without error filter", {-1.0f, 0.1f, 0.99f, 800}, initial, -0.1f, true},
        {"negative relative error with a limit",
         {-1.0f, 0.1f, 0.99f, 800},
         {0.95f, 0, 10.0f},
         -0.1f,
         false},
        {"relative error above the limit",
         {2.0f, 0.5f, 0.99f, 800},
         {0.95f, 0, 0.2f},
         0.25f,
         false},
        {"relative error at the limit", {2.0f, 0.5f, 0.99f, 800}, {0.95f, 0, 0.25f}, 0.25f, true},
        {"reference below factor x maximum",
         {2.0f, 0.1f, 0.99f, 499},
         {0.95f, 0.5f, 0},
         0.05f,
         false},
        {"reference exactly factor x maximum",
         {2.0f, 0.1f, 0.99f, 500},
         {0.95f, 0.5f, 0},
         0.05f,
         true},
        {"factor 0 rejects a negative reference", {2.0f, 0.1f, 0.99f, -1}, initial, 0.05f, false},
        {"dose 0 gives relative error 0", {0.0f, 0.1f, 0.99f, 800}, {0.95f, 0, 0.2f}, 0.0f, true},
        {"dose not a number with a limit", {kNaN, 0.1f, 0.99f, 800}, {0.95f, 0, 0.2f}, kNaN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f({c.pixel});
        ASSERT_TRUE(applyResultFilter(f.evaluation, &f.reference, c.settings));
        const GrowthEvaluation& e = f.evaluation;
        const float relative = e.relativeError->rows[0][0];
        if (std::isnan(c.relative))
            EXPECT_TRUE(std::isnan(relative));
        else
            EXPECT_FLOAT_EQ(relative, c.relative);
        if (c.kept) {
            EXPECT_EQ(e.equivalentDoseFiltered->rows[0][0], c.pixel.dose);
            EXPECT_EQ(e.absoluteErrorFiltered->rows[0][0], c.pixel.error);
            EXPECT_FLOAT_EQ(e.relativeErrorFiltered->rows[0][0], c.relative);
        } else {
            EXPECT_EQ(e.equivalentDoseFiltered->rows[0][0], 0.0f);
            EXPECT_EQ(e.absoluteErrorFiltered->rows[0][0], 0.0f);
            EXPECT_EQ(e.relativeErrorFiltered->rows[0][0], 0.0f);
        }
    }
}

TEST(ResultFilterTest, WithoutReferenceTheIntensityTestIsLeftOut) {
    Fixture f({{2.0f, 0.1f, 0.99f, -5.0f}});
    ImageMatrix otherSize;
    otherSize.create(3, 3, "x", 0.0f, 1000.0f, true);
    for (const ImageMatrix* reference :
         {static_cast<const ImageMatrix*>(nullptr), static_cast<const ImageMatrix*>(&otherSize)}) {
        ASSERT_TRUE(applyResultFilter(f.evaluation, reference, {0.95f, 0.5f, 0.0f}));
        EXPECT_EQ(f.evaluation.equivalentDoseFiltered->rows[0][0], 2.0f);
    }
}

TEST(ResultFilterTest, CreatesMissingMapsAndKeepsExistingOnes) {
    Fixture f({{2.0f, 0.1f, 0.99f, 800}, {3.0f, 0.3f, 0.5f, 800}});
    auto existing = createResultMap(map_names::kRelativeError, 2, 1);
    const ResultMap* kept = existing.get();
    f.evaluation.relativeError = std::move(existing);
    createMissingFilterMaps(f.evaluation);
    const GrowthEvaluation& e = f.evaluation;
    EXPECT_EQ(e.relativeError.get(), kept);
    ASSERT_TRUE(e.equivalentDoseFiltered && e.absoluteErrorFiltered && e.relativeErrorFiltered);
    EXPECT_EQ(e.equivalentDoseFiltered->name, "Äquivalenz-Dosen (gefiltert)");
    EXPECT_EQ(e.absoluteErrorFiltered->name, "Absolute Fehler der Äquivalenz-Dosen (gefiltert)");
    EXPECT_EQ(e.relativeErrorFiltered->name, "Relative Fehler der Äquivalenz-Dosen (gefiltert)");
    EXPECT_EQ(e.equivalentDoseFiltered->width, 2);
    EXPECT_EQ(e.equivalentDoseFiltered->maximum, 1.0f);

    ASSERT_TRUE(applyResultFilter(f.evaluation, nullptr, ResultFilterSettings{}));
    EXPECT_EQ(e.equivalentDoseFiltered->rows[0][1], 0.0f);  // correlation 0.5
    EXPECT_FLOAT_EQ(e.relativeError->rows[0][1], 0.1f);
    // Growth maps widen their ranges with every written value.
    EXPECT_EQ(e.equivalentDoseFiltered->maximum, 2.0f);
}

TEST(ResultFilterTest, RefusesEvaluationsWithoutItsInputMaps) {
    GrowthEvaluation empty;
    EXPECT_FALSE(applyResultFilter(empty, nullptr, ResultFilterSettings{}));
    EXPECT_FALSE(empty.equivalentDoseFiltered);

    Fixture f({{2.0f, 0.1f, 0.99f, 800}});
    f.evaluation.correlation = createResultMap(map_names::kGrowthCorrelation, 5, 5);
    EXPECT_FALSE(applyResultFilter(f.evaluation, nullptr, ResultFilterSettings{}));
    EXPECT_FALSE(f.evaluation.equivalentDoseFiltered);
}

TEST(ResultFilterTest, ReferenceIsTheFirstNaturalMeasurementImage) {
    Configuration configuration;
    EXPECT_EQ(naturalReferenceImage(configuration), nullptr);
    auto image = std::make_unique<TimelineImage>();
    image->image = std::make_unique<ImageMatrix>("NL 1");
    const ImageMatrix* expected = image->image.get();
    ASSERT_EQ(configuration.group(0)->measurement.append(std::move(image)), ConfigError::None);
    EXPECT_EQ(naturalReferenceImage(configuration), expected);
}

}  // namespace
