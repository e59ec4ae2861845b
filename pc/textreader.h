// The two ways DOS programs read a text file, over the file's bytes up to its first Ctrl-Z.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t maxLineLength = 255;

// Reads one text line at `pos`: a CR ends the line and an LF directly after it is skipped;
// an LF anywhere else belongs to the line, and so does a CR directly after such an LF;
// NUL bytes are dropped; after 255 characters the line ends and the rest is the next line.
// Returns false, leaving `line` empty, when no characters remain.
bool readTextLine(std::string_view data, std::size_t& pos, std::string& line);

// Reads one item at `pos`: items are separated by commas or line ends (CR, LF or CR LF);
// blanks and tabs before an item are skipped; an item in double quotes is taken verbatim
// up to the closing quote (or the line end), and what follows it up to the next separator
// is ignored; an unquoted item runs to the next comma or line end, trailing blanks and tabs
// removed. NUL bytes are dropped here too. Returns false when nothing but blanks remains,
// so "a,b," holds two items and ",,," CR LF holds four empty ones.
bool readItem(std::string_view data, std::size_t& pos, std::string& item);
