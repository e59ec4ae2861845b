#include "screen/contactbar.h"

#include <cstdio>

#include "screen/colours.h"
#include "state/terminalstate.h"

namespace {

std::string fitted(std::string text, int width) {
    text.resize(static_cast<std::size_t>(width), ' ');
    return text;
}

void writeChanged(TerminalState& t, int column, const std::string& text, std::size_t at) {
    std::string& shown = t.contactShown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (at + i < shown.size() && shown[at + i] == text[i]) continue;
        consoleLocate(t.pc.video, 19, column + static_cast<int>(i));
        consoleWrite(t.pc.video, std::string_view(&text[i], 1));
    }
}

}  // namespace

std::string serialText(int nr) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d", nr);
    return text;
}

bool contactIsDupe(const TerminalState& t) {
    double dialHz = 0, signalHz = 0;
    const std::string band = comRadio(t.pc.com, dialHz, signalHz) ? bandOf(signalHz) : "";
    return !t.contact.call.empty() && logHolds(t.log, t.contact.call, band);
}

void showContactBar(TerminalState& t, bool transmitting) {
    const Contact& c = t.contact;
    if (c.call.empty() && t.contactShown.empty()) return;  // never taken: the cells stay blank
    const std::string nr = serialText(logNextNr(t.log));
    const bool dupe = contactIsDupe(t);
    std::string text;
    if (transmitting) {
        text = fitted(c.call.empty() ? "" : c.call + " " + nr, contactTransmitWidth) + (dupe ? "DUPE" : "    ");
    } else {
        text = fitted(c.call.empty() ? "" : c.call + " " + c.rstSent + " " + nr + (dupe ? " DUPE" : ""),
                      contactReceiveWidth);
    }
    useColour(t.pc.video, barColour);
    if (transmitting) {
        writeChanged(t, contactColumn, text.substr(0, contactTransmitWidth), 0);
        writeChanged(t, dupeTransmitColumn, text.substr(contactTransmitWidth), contactTransmitWidth);
    } else {
        writeChanged(t, contactColumn, text, 0);
    }
    t.contactShown = text;
}

void forgetContactBar(TerminalState& t) {
    // Blank as drawn: what differs from blanks is written.
    t.contactShown = t.contact.call.empty() ? "" : std::string(contactReceiveWidth, ' ');
}
