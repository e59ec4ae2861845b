// The two ways DOS programs read a text file, over the file's bytes up to its first Ctrl-Z.
// The bytes come through a fixed buffer, from a descriptor or from memory, so memory does
// not grow with the size of the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/failure.h"

inline constexpr std::size_t maxLineLength = 255;
inline constexpr std::size_t textBufferSize = 65536;

// A file's text being read. NUL bytes are dropped wherever they stand.
struct TextSource {
    int fd = -1;                 // the file, read on from where it stands; -1 reads `memory`
    std::string_view memory;     // what `buffer` has not yet taken of the bytes in memory
    std::size_t capacity = textBufferSize;
    std::string buffer;          // the bytes at hand, at most `capacity`
    std::size_t readSize = 4096;  // the next read from the file: small first, as most files are
    std::size_t pos = 0;         // next byte of `buffer`
    bool ended = false;          // nothing follows `buffer`: the physical end, a Ctrl-Z or an error
    Failure error = 0;           // the failed read that ended the text
    bool lfEndsLines = false;    // a Linux text file: it holds no CR before its end
};

// Both scan the text once for a CR before its end, to tell a Linux text file, and return 0
// or the system's error. textFromFile reads from the descriptor's start, which must be a
// regular file; a `capacity` below the default only serves tests of the buffer's edges.
Failure textFromFile(TextSource& text, int fd, std::size_t capacity = textBufferSize);
TextSource textFromMemory(std::string_view bytes, std::size_t capacity = textBufferSize);

// True when no characters remain.
bool textAtEnd(TextSource& text);

// What the line end right after a line of 255 characters does.
enum class FullLine {
    EndsAnEmptyOne,  // as DOS reads a message file: the full line, then an empty one
    EndsIt,          // the files the dialogs write read back line for line as written
};

// Reads one text line: a CR ends the line and an LF directly after it is skipped; an LF
// anywhere else belongs to the line, and so does a CR directly after such an LF; in a Linux
// text file an LF ends the line; after 255 characters the line ends and the rest is the next
// line (see FullLine for a line end that follows at once). Returns false, leaving `line`
// empty, when no characters remain.
bool readTextLine(TextSource& text, std::string& line, FullLine full = FullLine::EndsAnEmptyOne);

// Reads one item: items are separated by commas or line ends (CR, LF or CR LF); blanks and
// tabs before an item are skipped; an item in double quotes is taken verbatim up to the
// closing quote (or the line end), and what follows it up to the next separator is ignored;
// an unquoted item runs to the next comma or line end, trailing blanks and tabs removed. An
// item keeps at most its first 255 characters, as a DOS string would. Returns false when
// nothing but blanks remains, so "a,b," holds two items and ",,," CR LF holds four empty ones.
bool readItem(TextSource& text, std::string& item);
