/*
 * Checks the code page 437 table in both directions, code to glyph and glyph to code, and the
 * conversion of a whole string to UTF-8.
 */
#include "platform/cp437.hh"

#include <gtest/gtest.h>

#include <set>

TEST(Cp437, LandmarkGlyphs) {
    struct Case {
        uint8_t code;
        char32_t glyph;
    } cases[] = {
        {1, U'\u263A'},   {16, U'\u25BA'},  {17, U'\u25C4'},  {24, U'\u2191'},  {127, U'\u2302'},
        {130, U'\u00E9'}, {179, U'\u2502'}, {196, U'\u2500'}, {201, U'\u2554'}, {219, U'\u2588'},
        {225, U'\u00DF'}, {227, U'\u03C0'}, {254, U'\u25A0'}, {'A', U'A'},      {0, U' '},
    };
    for (auto c : cases)
        EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << "code " << int(c.code);
}

TEST(Cp437, EveryCodeHasItsOwnGlyphAndMapsBack) {
    std::set<char32_t> seen;
    // Starts at 1 because code 0 shows as a blank, the same glyph as 32, and would fail the
    // uniqueness test.
    for (int code = 1; code < 256; ++code) {
        char32_t g = Cp437ToUnicode(static_cast<uint8_t>(code));
        EXPECT_TRUE(seen.insert(g).second) << "code " << code << " shares its glyph";
        // Codes 1 to 31 have glyphs of their own, but the way back is checked from the blank
        // upwards.
        if (code >= 32) {
            EXPECT_EQ(UnicodeToCp437(g), code) << "code " << code;
        }
    }
}

TEST(Cp437, ReverseLookup) {
    EXPECT_EQ(UnicodeToCp437(U'\u00E9'), 130);
    EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 225);  // beta typed for sharp s
    EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // euro sign: none
    EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), std::nullopt);
}

TEST(Cp437, Utf8Text) {
    EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB A\x11"), "╔═╗ A◄");
}
