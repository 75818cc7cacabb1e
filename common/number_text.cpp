#include "common/number_text.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Drops trailing zeros of a digit run after the point, keeps the point itself.
std::string trimDecimals(std::string text) {
    const auto point = text.find('.');
    if (point == std::string::npos) return text + ".";
    auto end = text.size();
    while (end > point + 1 && text[end - 1] == '0') --end;
    text.resize(end);
    return text;
}

// The C locale, created once: strtod_l then reads a point whatever the
// process locale is.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

}  // namespace

std::string formatSignificant(double value, int n) {
    if (n < 1) n = 1;
    if (n > 17) n = 17;
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    // Round once, in scientific form; the exponent of the rounded value decides
    // the notation (9.9999 with 3 digits becomes 1.00e+01).
    char buffer[64];
    const auto scientific =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, n - 1);
    std::string text(buffer, scientific.ptr);
    const auto ePos = text.find('e');
    const int exponent = std::atoi(text.c_str() + ePos + 1);

    if (exponent >= -5 + 1 && exponent < n) {
        const int decimals = n - 1 - exponent;
        const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value,
                                         std::chars_format::fixed, decimals);
        return trimDecimals(std::string(buffer, fixed.ptr));
    }

    std::string result = trimDecimals(text.substr(0, ePos));
    const int magnitude = exponent < 0 ? -exponent : exponent;
    result += 'e';
    result += exponent < 0 ? '-' : '+';
    if (magnitude < 10) result += '0';
    result += std::to_string(magnitude);
    return result;
}

double parseNumber(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    // strtod_l needs a terminated string; typed texts are short.
    const std::string copy(text.substr(start));
    const char* begin = copy.c_str();
    // Only decimal numbers count: no hexadecimal, no "inf" or "nan" words.
    const char* p = begin;
    if (*p == '+' || *p == '-') ++p;
    const bool digitFollows = (*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9');
    if (!digitFollows) return 0.0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return 0.0;
    char* end = nullptr;
    return strtod_l(begin, &end, cLocale());
}

double parseTypedNumber(std::string_view text) {
    if (text.find('.') != std::string_view::npos) return parseNumber(text);
    std::string copy(text);
    const std::size_t comma = copy.find(',');
    if (comma != std::string::npos) copy[comma] = '.';
    return parseNumber(copy);
}

std::int32_t parseInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit) magnitude = kLimit;
    }
    if (negative) return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(magnitude >= kLimit ? kLimit - 1 : magnitude);
}
