// Arbitrary bytes from the line, with type-ahead keys among them, through the receive path:
// conversion in either code, the window writer and the capture rule. The window cursors stay
// inside their windows, the type-ahead buffer keeps its invariants, and the capture file
// holds exactly the bytes of the output rule.
//
// Input: a flags byte (bit 0 ASCII, bit 1 ignoreCr, bit 2 unshiftOnSpace), then line bytes;
// 0xFE followed by a byte types that byte as a key, 0xFD dumps the type-ahead buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "receive/receivekeys.h"
#include "receive/receiveloop.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"
#include "transmit/typeahead.h"

namespace {

const std::string capturePath = "/tmp/zep-fuzz-receive-" + std::to_string(getpid()) + ".txt";

bool inside(const Window& w) {
    return w.cursorRow >= w.topRow && w.cursorRow <= w.bottomRow && w.cursorColumn >= 0 && w.cursorColumn <= 79;
}

void checkTypeAhead(const TerminalState& t) {
    if (t.typeAheadIndex < 0 || t.typeAheadIndex > 50) std::abort();
    for (int i = 0; i < typeAheadLines; ++i) {
        const std::string& line = t.typeAhead[static_cast<std::size_t>(i)];
        if (line.size() > 80) std::abort();
        const std::size_t cr = line.find('\r');
        if (i < t.typeAheadIndex && cr != line.size() - 1) std::abort();
        if (i == t.typeAheadIndex && cr != std::string::npos) std::abort();
        if (i > t.typeAheadIndex && !line.empty()) std::abort();
    }
}

std::string fileBytes(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto state = std::make_unique<TerminalState>();
    TerminalState& t = *state;
    setStartUpDefaults(t);
    t.asciiMode = (data[0] & 1) != 0;
    t.ignoreCr = (data[0] & 2) != 0;
    t.unshiftOnSpace = (data[0] & 4) != 0;
    drawLayout(t);

    unlink(capturePath.c_str());
    if (fileOpen(t.pc.dos, captureFileNumber, capturePath, FileMode::Append) != 0) std::abort();
    t.captureOn = true;

    std::string expected;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFE && i + 1 < size) {
            handleReceiveKey(t, std::string(1, static_cast<char>(data[++i])));
        } else if (data[i] == 0xFD) {
            dumpTypeAhead(t);
        } else {
            const std::string text = convertReceived(t, data[i]);
            if (!text.empty()) {
                if (!outputReceived(t, static_cast<std::uint8_t>(text[0]))) std::abort();
                if (t.ignoreCr && text[0] == '\r') {
                } else if (t.ignoreCr && text[0] == '\n') {
                    expected += "\r\n";
                } else {
                    expected += text;
                }
            }
        }
        if (!inside(t.upperWindow) || !inside(t.lowerWindow)) std::abort();
        checkTypeAhead(t);
    }
    if (fileClose(t.pc.dos, captureFileNumber) != 0) std::abort();
    if (fileBytes(capturePath) != expected + '\x1a') std::abort();
    unlink(capturePath.c_str());
    return 0;
}
