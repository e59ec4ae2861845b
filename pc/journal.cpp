/*
 * Reads a whole file into memory, and appends records to one through a descriptor that stays open
 * between appends. Both go through openFor, which hands out a descriptor only after refusal has
 * passed it. An append notes the file's size, writes, syncs, and on failure truncates to the noted
 * size. The descriptor stays in the Journal until journalClose, after which the next append opens
 * the path again.
 */
#include "pc/journal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Failure refusal(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    if (S_ISREG(st.st_mode)) return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
}

Failure openFor(const std::string& path, int flags, int& fd) {
    // Without O_NONBLOCK, opening a FIFO would block until its other end was opened, before
    // refusal could look at it.
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return errno;
    if (const Failure err = refusal(fd); err != 0) {
        ::close(fd);
        fd = -1;
        return err;
    }
    return 0;
}

Failure writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that takes nothing would otherwise repeat this loop for ever.
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace

Failure journalRead(const std::string& path, std::string& content) {
    content.clear();
    int fd = -1;
    if (const Failure err = openFor(path, O_RDONLY, fd); err != 0) return err;
    char buffer[65536];
    Failure err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return err;
}

Failure journalAppend(Journal& journal, std::string_view header, std::string_view bytes) {
    if (journal.fd < 0)
        if (const Failure err = openFor(journal.path, O_WRONLY | O_APPEND | O_CREAT, journal.fd); err != 0) return err;
    struct stat st {};
    if (fstat(journal.fd, &st) != 0) return errno;
    const bool wasEmpty = st.st_size == 0;
    // Joined into one string, so that cutting back to size 0 removes the header along with a
    // failed first record.
    Failure err = writeAll(journal.fd, wasEmpty ? std::string(header) + std::string(bytes) : std::string(bytes));
    if (err == 0 && ::fsync(journal.fd) != 0) err = errno;
    if (err != 0) {
        // Cut back to the last whole record, on the disk too, so the file still reads.
        if (::ftruncate(journal.fd, st.st_size) == 0) ::fsync(journal.fd);
        return err;
    }
    // The file's entry in its folder too, the first time it is made.
    if (wasEmpty) {
        const std::size_t slash = journal.path.rfind('/');
        // "logs/a" gives "logs", "/a" gives "/" and a bare "a" gives ".".
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : journal.path.substr(0, slash);
        if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return 0;
}

void journalClose(Journal& journal) {
    if (journal.fd >= 0) ::close(journal.fd);
    journal.fd = -1;
}
