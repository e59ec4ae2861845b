// File 1 as the terminal opens and closes it, the Baudot divisor write and the speed table.
#include "line/serialline.h"

#include <string>

#include "line/parmsfile.h"
#include "pc/comport.h"

namespace {

// The divisor latch takes its value as two bytes, high * 256 + low: 9 and 0xE7 give 9 * 256 + 231
// = 2535.
struct BaudotSpeed {
    std::uint8_t divisorHigh;
    std::uint8_t divisorLow;
    const char* speedLabel;
};

// Alt-F1 to Alt-F3: 115200 / divisor baud.
constexpr BaudotSpeed baudotSpeeds[] = {
    {9, 0xE7, " 60B  "},  // 2535: 45.44 baud
    {7, 0xE8, " 75B  "},  // 2024: 56.92 baud
    {6, 0x11, " 100B "},  // 1553: 74.18 baud
};

// Alt-F4 to Alt-F6.
constexpr const char* asciiPresets[] = {" 110,M,7,2", " 150,M,7,1", " 300,M,7,1"};

bool openLine(TerminalState& t, const std::string& asciiText, const char* baudotText) {
    // In Baudot the text's 110 baud holds only until writeBaudotDivisor replaces the divisor; its
    // 5 data bits and 2 stop bits stay in force.
    if (comOpen(t.pc.com, t.asciiMode ? asciiText : baudotText) != 0) return false;
    if (!t.asciiMode) writeBaudotDivisor(t);
    // The divisor write returns nothing, but a rate the port refuses gets the port closed, and
    // comUsable is then false.
    return comUsable(t.pc.com);
}

}  // namespace

bool openReceiveLine(TerminalState& t) {
    return openLine(t, "COM1:" + t.asciiParams + ",RS,CS0,DS0,CD0", "COM1:110,N,5,2,RS,CS0,DS0,CD0");
}

bool openTransmitLine(TerminalState& t) {
    return openLine(t, "COM1:" + t.asciiParams + ",CS0,DS0,CD0", "COM1:110,N,5,2,CS0,DS0,CD0");
}

// DLAB maps the divisor latch over the data and interrupt-enable registers, so it is set around
// the two divisor writes, and the interrupt mask is saved and zeroed beforehand and restored last.
// Clearing DLAB is what sends the new rate to the port.
void writeBaudotDivisor(TerminalState& t) {
    ComPort& com = t.pc.com;
    t.savedIer = portIn(com, uartInterruptEnable);
    portOut(com, uartInterruptEnable, 0);
    portOut(com, uartLineControl, static_cast<std::uint8_t>(portIn(com, uartLineControl) | uartDlab));
    portOut(com, uartDivisorLow, t.divisorLow);
    portOut(com, uartDivisorHigh, t.divisorHigh);
    portOut(com, uartLineControl, static_cast<std::uint8_t>(portIn(com, uartLineControl) & 0x7F));
    portOut(com, uartInterruptEnable, t.savedIer);
}

void closeLine(TerminalState& t) { lineClose(t.pc); }

void enterBaudotMode(TerminalState& t) {
    t.lineOpen = false;
    t.asciiMode = false;
    closeLine(t);
}

void enterAsciiMode(TerminalState& t) {
    closeLine(t);
    t.lineOpen = false;
    t.asciiMode = true;
}

void selectSpeed(TerminalState& t, SpeedSelection selection) {
    const int row = static_cast<int>(selection);
    // Relies on the order of SpeedSelection: the values up to Baudot100 index baudotSpeeds
    // directly.
    if (selection <= SpeedSelection::Baudot100) {
        const BaudotSpeed& speed = baudotSpeeds[row];
        t.divisorHigh = speed.divisorHigh;
        t.divisorLow = speed.divisorLow;
        t.speedLabel = speed.speedLabel;
        enterBaudotMode(t);
    } else if (selection == SpeedSelection::AsciiSpecial) {
        loadParmsFile(t);  // Alt-F7 has no preset; a failed load keeps the last ASCII parameters
        enterAsciiMode(t);
    } else {
        // The ASCII rows start at Ascii110, so Ascii150 gives index 1, " 150,M,7,1".
        t.asciiParams = asciiPresets[row - static_cast<int>(SpeedSelection::Ascii110)];
        enterAsciiMode(t);
    }
}
