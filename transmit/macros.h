// The function keys of transmit mode: message files, CQ and "de" texts, the test text, the
// date-time group, the temporary message, the type-ahead buffer, and the two leaving keys.
// Every text goes out through sendText, so it is encoded, shifted and echoed like typed keys.
#pragma once

#include <optional>
#include <string>

#include "base/keys.h"
#include "state/entry.h"

struct TerminalState;

// Runs the macro of a two-byte key. Returns the next entry when the key leaves transmit mode.
std::optional<Entry> runTransmitMacro(TerminalState& t, const KeyText& key);

// Sends the lines of a message file (file 3), each as CR and the line. A file that does not
// exist, or a disk that is not ready, shows fileErrorText in the lower window and sends
// nothing; any other failure to open or read it is unguarded. A name missing in its exact
// case reaches a file whose name differs only in case, as on DOS.
void sendMessageFile(TerminalState& t, const std::string& name);
std::string fileErrorText(const std::string& name);
void sendTestText(TerminalState& t);
void sendDateTimeGroup(TerminalState& t);
