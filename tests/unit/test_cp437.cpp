#include "host/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace {

TEST(Cp437, GlyphsAgainstTheCodeChart) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, " "},         {1, "\u263a"}, {15, "\u263c"}, {24, "\u2191"}, {25, "\u2193"}, {31, "\u25bc"},
        {32, " "},        {65, "A"},     {92, "\\"},     {127, "\u2302"}, {128, "\u00c7"}, {130, "\u00e9"},
        {158, "\u20a7"},  {176, "\u2591"}, {179, "\u2502"}, {205, "\u2550"}, {219, "\u2588"}, {224, "\u03b1"},
        {225, "\u00df"},  {230, "\u00b5"}, {251, "\u221a"}, {254, "\u25a0"}, {255, "\u00a0"},
    };
    for (const auto& [byte, utf8] : cases) EXPECT_EQ(cp437Utf8(static_cast<std::uint8_t>(byte)), utf8) << byte;
}

TEST(Cp437, TypedCharactersMapBack) {
    std::set<char32_t> seen;
    // Starts at 1 because byte 0 shows a blank like byte 32: it would repeat in the set, and a
    // blank maps back to 32.
    for (int byte = 1; byte < 256; ++byte) {
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << byte << " repeats";
        EXPECT_EQ(unicodeToCp437(glyph), byte);
    }
    EXPECT_EQ(cp437ToUnicode(0), U' ');
    EXPECT_EQ(unicodeToCp437(U' '), 32);
    EXPECT_EQ(unicodeToCp437(U'\u20ac'), -1);  // euro sign
    EXPECT_EQ(unicodeToCp437(U'\U0001F600'), -1);
}

TEST(Cp437, CharsetOfTheLocaleName) {
    const std::vector<std::tuple<const char*, Charset, bool>> cases = {
        {"C.UTF-8", Charset::utf8, true},         {"en_US.utf8", Charset::utf8, true},
        {"de_DE.ISO-8859-1", Charset::latin1, true}, {"fr_FR.iso885915@euro", Charset::latin9, true},
        {"C", Charset::ascii, true},              {"POSIX", Charset::ascii, true},
        {"", Charset::ascii, true},               {"ru_RU.KOI8-R", Charset::ascii, true},
        {"de_DE", Charset::ascii, false},  // the installed locale decides
    };
    for (const auto& [name, charset, known] : cases) {
        // Preset to the wrong answer, so the check passes only if the call sets it.
        bool isKnown = !known;
        EXPECT_EQ(charsetOfLocaleName(name, isKnown), charset) << name;
        EXPECT_EQ(isKnown, known) << name;
    }
}

TEST(Cp437, EveryGlyphHasAOneByteStandIn) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto pc = static_cast<std::uint8_t>(byte);
        const char standIn = cp437AsciiStandIn(pc);
        EXPECT_TRUE(standIn >= ' ' && standIn < 0x7F) << byte;
        const int latin1 = cp437InCharset(pc, Charset::latin1);
        // Latin-1 codes equal the first 256 Unicode code points, so the result must be the glyph's
        // own code point, as 0xe9 is for byte 130.
        if (latin1 >= 0) {
            EXPECT_EQ(cp437ToUnicode(pc), static_cast<char32_t>(latin1)) << byte;
        }
        // Bytes below 32 and byte 127 are glyphs here, not control characters, so ASCII covers
        // just 32 to 126.
        EXPECT_EQ(cp437InCharset(pc, Charset::ascii) >= 0, byte >= 32 && byte < 127) << byte;
    }
    const std::vector<std::pair<int, char>> cases = {{24, '^'}, {25, 'v'}, {26, '>'}, {27, '<'}, {15, '*'},
                                                     {179, '|'}, {196, '-'}, {218, '+'}, {130, 'e'}};
    for (const auto& [byte, standIn] : cases) EXPECT_EQ(cp437AsciiStandIn(static_cast<std::uint8_t>(byte)), standIn) << byte;
    EXPECT_EQ(cp437InCharset(130, Charset::latin1), 0xe9);   // é
    EXPECT_EQ(cp437InCharset(171, Charset::latin1), 0xbd);   // ½
    EXPECT_EQ(cp437InCharset(171, Charset::latin9), -1);     // where Latin-9 has œ
    EXPECT_EQ(cp437InCharset(24, Charset::latin1), -1);      // no arrows in Latin-1
    // Letters of the VT100 line-drawing set: l is the upper left corner, j the lower right, and 0
    // means no line glyph.
    EXPECT_EQ(cp437LineDrawing(218), 'l');
    EXPECT_EQ(cp437LineDrawing(188), 'j');                   // the double corner as a single one
    EXPECT_EQ(cp437LineDrawing(24), 0);
}

}  // namespace
