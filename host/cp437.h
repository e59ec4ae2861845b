// Code page 437: the PC character set as Unicode, both ways.
#pragma once

#include <cstdint>
#include <string>

// The glyph shown for a PC byte (0 shows as a blank; 1-31 and 127 are the PC's symbols).
char32_t cp437ToUnicode(std::uint8_t byte);
// The same glyph as UTF-8.
const std::string& cp437Utf8(std::uint8_t byte);
// The PC byte for a typed Unicode character, or -1 when the PC set has none.
int unicodeToCp437(char32_t codePoint);
