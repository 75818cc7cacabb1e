// Number texts: how both programs turn numbers into texts and typed texts into
// numbers. Independent of the process locale: the decimal separator is always
// a point, whatever LC_NUMERIC says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The value rounded to n significant digits (n >= 1).
// Decimal notation where the decimal exponent X of the rounded value satisfies
// -5 < X < n; trailing zeros of the decimals are dropped, the point stays
// ("12.", "0.5", "-3.25"). Otherwise exponential notation: the mantissa written
// the same way, then "e", the exponent's sign and at least two exponent digits
// ("1.5e+07", "2.e-06", "-9.87654e+12"). Not-a-number gives "nan", infinities
// "inf" and "-inf".
std::string formatSignificant(double value, int n);

// The number at the start of text: leading blanks skipped, optional sign, a
// point as decimal separator, optional exponent; reading stops at the first
// character that does not belong to the number (so "0,5" gives 0). A text that
// does not begin with a number gives 0. Overflow gives +-HUGE_VAL.
double parseNumber(std::string_view text);

// A number typed into an edit field: parseNumber with a decimal comma read
// like a decimal point, as German users type it ("12,5" gives 12.5; "0,0"
// gives 0 like "0.0"). Only the first comma counts, and only in a text
// without a point.
double parseTypedNumber(std::string_view text);

// The same for an optional sign and decimal digits. Values beyond the 32-bit
// range saturate at its ends.
std::int32_t parseInteger(std::string_view text);
