#include "lumikarten/fit/fit_outcome.h"

#include <gtest/gtest.h>

namespace {

// The failure codes are stored in result maps: their values are fixed, and
// every one has its text in both languages.
TEST(FitOutcome, StoredCodesAndTheirTexts) {
    const struct {
        FitFailure failure;
        std::int32_t stored;
        const char* german;
        const char* english;
    } cases[] = {
        {FitFailure::InvalidModel, -1, "Modell oder Startwerte ungültig", "invalid model or start values"},
        {FitFailure::FirstStepColumnTwice, -289, "Matrix singulär", "singular matrix"},
        {FitFailure::FirstStepSingular, -290, "Matrix singulär", "singular matrix"},
        {FitFailure::LaterStepColumnTwice, -545, "Matrix singulär", "singular matrix"},
        {FitFailure::LaterStepSingular, -546, "Matrix singulär", "singular matrix"},
        {FitFailure::NoDoseAboveZero, -546, "Matrix singulär", "singular matrix"},
        {FitFailure::CovarianceColumnTwice, -801, "Kovarianzmatrix singulär", "singular covariance matrix"},
        {FitFailure::CovarianceSingular, -802, "Kovarianzmatrix singulär", "singular covariance matrix"},
        {FitFailure::NoConvergence, -4096, "keine Konvergenz", "no convergence"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitFailureCode(c.failure), c.stored);
        EXPECT_EQ(fitFailureText(c.stored, TextLanguage::German), c.german) << c.stored;
        EXPECT_EQ(fitFailureText(c.stored, TextLanguage::English), c.english) << c.stored;
    }
    EXPECT_EQ(fitFailureText(-7, TextLanguage::English), "error code -7");
    EXPECT_EQ(fitFailureText(-7, TextLanguage::German), "Fehlercode -7");
    EXPECT_EQ(fitFailureText(0, TextLanguage::English), "");
    EXPECT_EQ(fitFailureText(12, TextLanguage::German), "");
}

}  // namespace
