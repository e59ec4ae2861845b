// The contact's tags in text that goes out: <CALL> the other station's call, <MYCALL> ours,
// <NAME> the other operator's name, <RST> the report to send, <NR> the serial number to send,
// <UTC> the time as HHMM in UTC, <LOG> the contact logged when the send reaches it. Only
// these exact tags expand; everything else is sent as it stands. Baudot has no < or >, so a
// Baudot text never held a tag of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TagValues {
    std::string call, myCall, name, rst, nr, utc;
};

struct ExpandedText {
    std::string text;
    std::vector<std::size_t> logAt;  // where a <LOG> stood in `text`, in order
    int emptyTags = 0;               // tags whose value was empty: they sent nothing
};

ExpandedText expandTags(std::string_view text, const TagValues& values);
// Whether `text` holds a tag at all: most texts hold none and go out untouched.
bool holdsTag(std::string_view text);
