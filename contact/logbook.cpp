/*
 * Keeps an in-memory index of the log file: logOpen fills it from a scan, logAppend extends it,
 * and logHolds and logNextNr answer from it without touching the disk.
 */
#include "contact/logbook.h"

#include <algorithm>
#include <cerrno>

std::string logOpen(LogBook& book) {
    book.seen.clear();
    book.lastNrSent = 0;
    std::string content;
    if (const Failure err = journalRead(book.path, content); err != 0) {
        if (err == ENOENT) return "";
        return book.path + ": " + failureText(err);
    }
    AdifScan scan = scanAdif(content);
    if (!scan.error.empty()) return book.path + ": not an ADIF log (" + scan.error + ")";
    book.seen = std::move(scan.records);
    for (const AdifSeen& record : book.seen) book.lastNrSent = std::max(book.lastNrSent, record.nrSent);
    return "";
}

void logClose(LogBook& book) { journalClose(book.journal); }

int logNextNr(const LogBook& book) { return book.lastNrSent + 1; }

bool logHolds(const LogBook& book, const std::string& call, const std::string& band) {
    // A record without a band matches whatever band is asked for; calls compare exactly, case
    // included.
    return std::any_of(book.seen.begin(), book.seen.end(), [&](const AdifSeen& record) {
        return record.call == call && (band.empty() || record.band.empty() || record.band == band);
    });
}

Failure logAppend(LogBook& book, const LoggedContact& contact, long long nowUtc) {
    book.journal.path = book.path;
    if (const Failure err = journalAppend(book.journal, adifHeader(ZEP_VERSION, nowUtc), adifRecord(contact)); err != 0)
        return err;
    // Reached only once the journal has taken the record, so after a failed append logNextNr still
    // offers the same number.
    book.seen.push_back({contact.call, bandOf(contact.frequencyHz), contact.nrSent});
    book.lastNrSent = std::max(book.lastNrSent, contact.nrSent);
    return 0;
}
