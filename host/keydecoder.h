// Turns the bytes a terminal sends for keys into PC key texts (one byte, or NUL and the
// BIOS scan code, named in base/keys.h). Pure: no terminal, no clock. A sequence split across reads is held in
// `pending` until it is complete; a lone Esc stays pending until the caller reports a pause.
// Bytes above 127 are UTF-8 or one-byte characters as the charset says. Pasted text (between
// ESC [ 200 ~ and ESC [ 201 ~) is printable characters only, its line ends each one CR, and
// comes between pasteStartKey and pasteEndKey.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/cp437.h"
#include "base/keys.h"

struct KeyDecoder {
    std::string pending;           // bytes of an unfinished sequence
    bool rxvtFunctionKeys = false;  // CSI 23~ and 24~ are Shift-F1 and Shift-F2 (rxvt, Linux console)
    std::string utf8;              // an unfinished UTF-8 character
    Charset charset = Charset::utf8;  // what bytes above 127 mean
    bool pasting = false;          // inside a bracketed paste
    bool pastedCr = false;         // ... whose last byte was CR: an LF after it adds nothing
};

// How long a lone Esc (or an unfinished sequence) waits before it counts as typed alone.
inline constexpr int escapePauseMs = 40;

// Appends the keys that `bytes` complete, after what was pending; holds back an unfinished
// sequence. Bytes that make no key (an unknown sequence, a mouse report) are dropped; it
// cannot fail.
void decodeKeyBytes(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyText>& keys);
// The pause has passed: whatever is pending becomes keys as typed (Esc, then the rest).
void decodeKeyPause(KeyDecoder& decoder, std::vector<KeyText>& keys);
// Bytes are held back, waiting for the rest of a sequence or for the pause.
bool decoderHasPending(const KeyDecoder& decoder);
