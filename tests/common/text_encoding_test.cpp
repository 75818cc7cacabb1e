#include "common/text_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEncoding, Utf8ToWindows1252) {
    const std::string natural = utf8ToWindows1252("Natürliches OSL-Signal");
    EXPECT_EQ(natural.size(), 22u);
    EXPECT_EQ(static_cast<unsigned char>(natural[3]), 0xFC);
    EXPECT_EQ(utf8ToWindows1252("Häufigkeit €"), std::string("H\xE4ufigkeit \x80"));
    EXPECT_EQ(utf8ToWindows1252("chi²"), std::string("chi\xB2"));
    EXPECT_EQ(utf8ToWindows1252("Ωx"), "?x");      // not in Windows-1252
    EXPECT_EQ(utf8ToWindows1252("a\xC3"), "a?");    // cut sequence
    EXPECT_EQ(utf8ToWindows1252("😀"), "?");        // four-byte sequence
}

TEST(TextEncoding, RoundTripOfEveryByte) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(utf8ToWindows1252(windows1252ToUtf8(all)), all);
    EXPECT_EQ(windows1252ToUtf8("\xC4\x80"), "Ä€");
}

}  // namespace
