// The line-failure report, the same in both windows; see linereport.h.
#include "screen/linereport.h"

#include <string>

#include "base/chars.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"

namespace {

void writeTo(TerminalState& t, ReportWindow window, std::uint8_t c) {
    if (window == ReportWindow::upper)
        writeUpper(t, c);
    else
        writeLower(t, c);
}

}  // namespace

void showWindowMessage(TerminalState& t, ReportWindow window, const std::string& message) {
    const Window& w = window == ReportWindow::upper ? t.upperWindow : t.lowerWindow;
    // A CR starts a new row even from the left column, so sending it there would leave an empty
    // line above the message.
    if (w.cursorColumn != w.leftColumn) writeTo(t, window, CR);
    for (const char c : message) writeTo(t, window, static_cast<std::uint8_t>(c));
    writeTo(t, window, CR);
}

void showLineMessage(TerminalState& t, ReportWindow window) {
    const std::string message = comTakeMessage(t.pc.com);
    // Without this return an empty message would still go on to write a CR and beep.
    if (message.empty()) return;
    showWindowMessage(t, window, message);
    beep(t.pc);
}
