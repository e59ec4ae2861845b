// Placeholder until keyboard line entry is built.
#include "app/lineinput.h"

std::string lineInput(TerminalState&, std::string_view) { return {}; }
std::string itemInput(TerminalState&, std::string_view, bool) { return {}; }
