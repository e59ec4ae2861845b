// The start-up values of a run, set in one place.
#include "state/terminalstate.h"

void setStartUpDefaults(TerminalState& t) {
    t.divisorHigh = 6;
    t.divisorLow = 17;
    t.ignoreCr = true;
    t.receiveFileName = "RECEIVE.TXT";
    t.transmitFileName = "MSG3";
    t.speedLabel = " 100B ";
    t.asciiParams = " 110,N,7,2";
    t.unshiftOnSpace = true;
    t.lineFeed = "\n";
}
