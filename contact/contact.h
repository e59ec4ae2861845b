// The contact under way: the other station as the operator has taken it (a click on its call,
// Alt-C), what is sent to it and what it sent. It ends when it is logged, and the next one
// starts empty.
#pragma once

#include <string>

#include "base/textedit.h"

inline constexpr const char* defaultReport = "599";

struct Contact {
    std::string call, name;
    std::string rstSent = defaultReport, rstReceived, nrReceived;
    long long timeOn = 0;  // UTC seconds: when the call was first taken or first sent to; 0 not yet
};

// The contact's fields being edited in the lower window (Alt-C), one after the other, while
// the mode goes on: `field` -1 when none is.
struct ContactEdit {
    int field = -1;
    TextEdit edit;
    int row = 0, column = 0;  // the screen cell (0-based) where the field's text begins
};
