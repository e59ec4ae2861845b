// The log's file format: ADIF 3 in its tagged text form (.adi), written a record at a time and
// read back whole at start-up for the dupe check and the next serial number. Field lengths
// count bytes; what zep writes is ASCII (anything else becomes '?'), so every reader agrees.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One contact as the log holds it. Times are seconds since the epoch (UTC); a frequency of 0
// is unknown, and leaves FREQ and BAND out.
struct LoggedContact {
    std::string call, name, rstSent, rstReceived, nrReceived, myCall;
    int nrSent = 0;
    long long timeOn = 0, timeOff = 0;
    double frequencyHz = 0;
};

std::string adifHeader(std::string_view programVersion, long long nowUtc);
std::string adifRecord(const LoggedContact& c);

// The ADIF band of a frequency ("20m"); empty outside the amateur bands.
std::string bandOf(double frequencyHz);

// What the dupe check and the serial number need of each record.
struct AdifSeen {
    std::string call, band;  // in capitals; band empty when the record has none
    int nrSent = 0;          // STX, 0 when absent or not a number
};

struct AdifScan {
    std::vector<AdifSeen> records;
    std::string error;  // why the text is not ADIF (empty when it is)
};

AdifScan scanAdif(std::string_view text);
