// A file written a record at a time and never rewritten, as the contact log is. Each append
// is on the disk (fsync) before it succeeds; an append that could not be written whole is cut
// off again, so the file ends with a whole record after any failure, a full disk included,
// and after a kill right after an append every record before it is whole. Only a regular
// file is taken, opened without waiting (a FIFO or a device is refused, as isNotAFile says).
#pragma once

#include <string>
#include <string_view>

#include "base/failure.h"

struct Journal {
    std::string path;
    int fd = -1;
};

// The whole file; ENOENT when there is none.
Failure journalRead(const std::string& path, std::string& content);
// Appends `bytes`, opening the file (created when missing) on first use; `header` goes before
// them, in the same write, when the file holds nothing yet.
Failure journalAppend(Journal& journal, std::string_view header, std::string_view bytes);
void journalClose(Journal& journal);
