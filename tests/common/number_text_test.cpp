#include "common/number_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

namespace {

struct FormatCase {
    double value;
    int digits;
    const char* text;
};

TEST(NumberText, FormatSignificant) {
    const FormatCase cases[] = {
        {12.0, 6, "12."},
        {0.5, 6, "0.5"},
        {-3.25, 6, "-3.25"},
        {0.0, 6, "0."},
        {1.0 / 3.0, 3, "0.333"},
        {2.0 / 3.0, 4, "0.6667"},
        {9.9996, 4, "10."},
        {123456.0, 6, "123456."},
        {1234567.0, 6, "1.23457e+06"},
        {1.0e7, 6, "1.e+07"},
        {0.0001, 3, "0.0001"},
        {0.00001234, 3, "1.23e-05"},
        {-2.5e-12, 5, "-2.5e-12"},
        {1.5e300, 10, "1.5e+300"},
        {99999.5, 5, "1.e+05"},
        {0.1 + 0.2, 10, "0.3"},
        {255.0, 3, "255."},
        {1000.0, 3, "1.e+03"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatSignificant(c.value, c.digits), c.text) << c.value << " with " << c.digits;
}

TEST(NumberText, FormatNonFinite) {
    EXPECT_EQ(formatSignificant(std::numeric_limits<double>::quiet_NaN(), 6), "nan");
    EXPECT_EQ(formatSignificant(std::numeric_limits<double>::infinity(), 6), "inf");
    EXPECT_EQ(formatSignificant(-std::numeric_limits<double>::infinity(), 6), "-inf");
}

TEST(NumberText, ParseNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12.5 s", 12.5}, {"abc", 0.0}, {"0,5", 0.0},   {"  -3e2x", -300.0}, {"+.25", 0.25},
        {"", 0.0},        {"1e", 1.0},  {".", 0.0},     {"7.", 7.0},         {"0x10", 0.0},
        {"inf", 0.0},     {"nan", 0.0}, {"\t42", 42.0}, {"-", 0.0},          {"1.5E-3", 0.0015},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_TRUE(std::isinf(parseNumber("1e999")));
}

TEST(NumberText, ParseInteger) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"250", 250},
        {"x", 0},
        {" -17abc", -17},
        {"+8", 8},
        {"3.9", 3},
        {"", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInteger(c.text), c.value) << '"' << c.text << '"';
}

// Sets a German numeric locale; builds one in a private folder when the
// machine has none installed.
const char* setGermanNumericLocale() {
    if (const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return german;
    const std::string folder = "/tmp/number_text_locales_" + std::to_string(::getpid());
    const std::string command = "mkdir -p " + folder + " && localedef -i de_DE -f UTF-8 " + folder +
                                "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return nullptr;
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
}

// A German numeric locale, whose decimal separator is a comma, changes nothing.
TEST(NumberText, IndependentOfProcessLocale) {
    if (setGermanNumericLocale() == nullptr) GTEST_SKIP() << "no German locale available";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale is not in effect";
    EXPECT_EQ(formatSignificant(0.5, 6), "0.5");
    EXPECT_EQ(formatSignificant(1234567.0, 3), "1.23e+06");
    EXPECT_DOUBLE_EQ(parseNumber("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(parseNumber("0,5"), 0.0);
    // Edit fields read the decimal comma German users type.
    struct Typed {
        const char* text;
        double value;
    };
    for (const Typed c :
         {Typed{"0,5", 0.5}, Typed{"-12,25e1", -122.5}, Typed{"3.5", 3.5}, Typed{"1.000,5", 1.0},
          Typed{"1,2,3", 1.2}, Typed{"abc", 0.0}, Typed{",5", 0.5}, Typed{"7", 7.0}})
        EXPECT_DOUBLE_EQ(parseTypedNumber(c.text), c.value) << c.text;
    std::setlocale(LC_NUMERIC, "C");
    if (const char* folder = std::getenv("LOCPATH")) std::filesystem::remove_all(folder);
}

}  // namespace
