// The contact log: an ADIF file read once at start-up (for the dupe check and the next serial
// number) and then only appended to, a record at a time, each on the disk before it counts.
// A file that is there but cannot be read as a log is never written.
#pragma once

#include <string>
#include <vector>

#include "base/failure.h"
#include "contact/adif.h"
#include "pc/journal.h"

inline constexpr const char* defaultLogName = "zep.adi";

struct LogBook {
    std::string path = defaultLogName;
    Journal journal;
    std::vector<AdifSeen> seen;  // every record's call and band, those logged since included
    int lastNrSent = 0;          // the highest serial number sent in the log
};

// Reads the log at `book.path`; a missing file is an empty log. Empty when it reads, else
// why not (the file's name first).
std::string logOpen(LogBook& book);
void logClose(LogBook& book);

// The serial number the next contact is sent, from 1.
int logNextNr(const LogBook& book);
// Whether `call` is in the log on `band`, or on any band when `band` is empty.
bool logHolds(const LogBook& book, const std::string& call, const std::string& band);

// Appends the record (with the file's header first when it is new); 0 once it is on the disk.
Failure logAppend(LogBook& book, const LoggedContact& contact, long long nowUtc);
