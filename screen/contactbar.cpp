/*
 * Draws the current contact into the divider row, writing through a comparison with the text last
 * drawn. showContactBar builds a fixed-width text for the mode, hands it over with t.contactShown
 * as the old cells, then stores it there. That text is laid out differently in each mode, so
 * forgetContactBar has to run whenever the bar is redrawn.
 */
#include "screen/contactbar.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "screen/colours.h"
#include "screen/statuslines.h"
#include "state/terminalstate.h"

namespace {

// Pads or cuts to exactly `width`, so a shorter text blanks the tail of a longer one.
std::string fitted(std::string text, int width) {
    text.resize(static_cast<std::size_t>(width), ' ');
    return text;
}

// The part of the divider's contact cells from `at` on, as last written.
std::string_view shownFrom(const TerminalState& t, std::size_t at) {
    const std::string_view shown = t.contactShown;
    // Clamped because substr throws when the start lies past the end, as with an empty
    // contactShown.
    return shown.substr(std::min(at, shown.size()));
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
    // Once something was drawn, an emptied call still goes on, to blank the old cells.
    if (c.call.empty() && t.contactShown.empty()) return;  // never taken: the cells stay blank
    const std::string nr = serialText(logNextNr(t.log));
    const bool dupe = contactIsDupe(t);
    std::string text;
    if (transmitting) {
        // Four blanks erase an earlier DUPE; it sits at offset 14 of the text but at column 60 on
        // screen.
        text = fitted(c.call.empty() ? "" : c.call + " " + nr, contactTransmitWidth) + (dupe ? "DUPE" : "    ");
    } else {
        text = fitted(c.call.empty() ? "" : c.call + " " + c.rstSent + " " + nr + (dupe ? " DUPE" : ""),
                      contactReceiveWidth);
    }
    useColour(t.pc.video, barColour);
    if (transmitting) {
        writeChangedCells(t.pc.video, 19, contactColumn, text.substr(0, contactTransmitWidth), shownFrom(t, 0));
        writeChangedCells(t.pc.video, 19, dupeTransmitColumn, text.substr(contactTransmitWidth),
                          shownFrom(t, contactTransmitWidth));
    } else {
        writeChangedCells(t.pc.video, 19, contactColumn, text, shownFrom(t, 0));
    }
    t.contactShown = text;
}

void forgetContactBar(TerminalState& t) {
    // Blank as drawn: what differs from blanks is written.
    t.contactShown = t.contact.call.empty() ? "" : std::string(contactReceiveWidth, ' ');
}
