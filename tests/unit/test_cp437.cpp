#include "host/cp437.h"

#include <gtest/gtest.h>

#include <set>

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

}  // namespace
