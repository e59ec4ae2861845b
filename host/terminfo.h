// The terminal's description, read from the compiled terminfo database and its strings
// formatted here: the few capabilities drawing uses, without a curses library (whose pages,
// heap and 32 KiB of stack for one read would be most of what zep costs on a serial port).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TerminfoEntry {
    std::vector<std::uint8_t> flags;  // by the standard order of booleans; 1 set
    std::vector<int> numbers;         // by the standard order; -1 absent
    std::vector<int> strings;         // offsets into `table` by the standard order; -1 absent
    std::string table;                // the strings, each ended by a NUL
};

enum class TerminfoFound {
    found,
    noDatabase,   // none of the folders searched exists
    unknownType,  // ... and none holds a readable entry for the name
};

// The entry for terminal type `name`, searched for as the curses library does: $TERMINFO,
// ~/.terminfo, the folders of $TERMINFO_DIRS (an empty one standing for the system's), then
// /etc/terminfo, /lib/terminfo and /usr/share/terminfo; in each, under the name's first
// letter or that letter's hexadecimal code. A name holding a slash is no type.
TerminfoFound terminfoRead(std::string_view name, TerminfoEntry& entry);
// What `bytes` (a compiled entry) holds; false when they are not a well-formed entry.
bool terminfoParse(std::string_view bytes, TerminfoEntry& entry);

// The capabilities drawing uses, by their terminfo names; any other name is absent.
bool terminfoFlag(const TerminfoEntry& entry, std::string_view name);
int terminfoNumber(const TerminfoEntry& entry, std::string_view name);  // -1 when absent
// nullptr when absent or cancelled.
const char* terminfoString(const TerminfoEntry& entry, std::string_view name);

// `cap` with parameters 1 and 2 set to `first` and `second` (the rest 0), as terminfo's
// parameter language says; padding is left in.
std::string terminfoFormat(std::string_view cap, int first, int second = 0);
