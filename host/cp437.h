// Code page 437: the PC character set as Unicode, both ways, and as the locale's character
// set can show it (Latin-1 bytes, or plain ASCII stand-ins and line-drawing characters).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The glyph shown for a PC byte (0 shows as a blank; 1-31 and 127 are the PC's symbols).
char32_t cp437ToUnicode(std::uint8_t byte);
// The same glyph as UTF-8.
const std::string& cp437Utf8(std::uint8_t byte);
// The PC byte for a typed Unicode character, or -1 when the PC set has none.
int unicodeToCp437(char32_t codePoint);

// What the terminal's bytes mean, as the locale says.
enum class Charset { utf8, latin1, latin9, ascii };

// From a locale name such as "de_DE.ISO-8859-15@euro": its codeset, when it names one.
// `known` is false for a name without a codeset other than C and POSIX.
Charset charsetOfLocaleName(std::string_view name, bool& known);
// The character set of the locale that LC_ALL, LC_CTYPE and LANG choose.
Charset localeCharset();

// The byte that shows a PC byte's glyph in a one-byte charset, or -1 when it has none.
int cp437InCharset(std::uint8_t byte, Charset charset);
// The character of the VT100 line-drawing set (as terminfo's acsc names it) that stands for a
// box, block or a few symbols, or 0.
char cp437LineDrawing(std::uint8_t byte);
// A printable ASCII character that stands for a PC byte's glyph.
char cp437AsciiStandIn(std::uint8_t byte);
// The PC byte for a byte typed in a one-byte charset, or -1.
int charsetByteToCp437(std::uint8_t byte, Charset charset);
