#include "pc/dosfiles.h"

#include "base/chars.h"
#include "pc/textreader.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/system.h"

namespace {


DosFile* fileAt(DosFiles& dos, int number) {
    if (number < firstFileNumber || number > lastFileNumber) return nullptr;
    return &dos.files[number];
}

const DosFile* fileAt(const DosFiles& dos, int number) {
    if (number < firstFileNumber || number > lastFileNumber) return nullptr;
    return &dos.files[number];
}

DosFile* openFileAt(DosFiles& dos, int number) {
    DosFile* file = fileAt(dos, number);
    return file != nullptr && file->open ? file : nullptr;
}

const DosFile* inputFileAt(const DosFiles& dos, int number) {
    const DosFile* file = fileAt(dos, number);
    return file != nullptr && file->open && file->mode == FileMode::Input ? file : nullptr;
}

DosFile* inputFileAt(DosFiles& dos, int number) {
    DosFile* file = openFileAt(dos, number);
    return file != nullptr && file->mode == FileMode::Input ? file : nullptr;
}

// ---- names ----

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Joins a folder and an entry so that a bare name stays bare.
std::string inFolderOf(const std::string& path, const std::string& entry) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? entry : path.substr(0, slash + 1) + entry;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool entryExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The entry of `folder` that differs from `entry` only in case, the first in byte order so
// that the choice is repeatable; empty when there is none.
std::string entryIgnoringCase(const std::string& folder, const std::string& entry) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    std::string best;
    while (const dirent* found = readdir(dir)) {
        const std::string_view name = found->d_name;
        if (sameIgnoringCase(name, entry) && (best.empty() || name < best)) best = name;
    }
    closedir(dir);
    return best;
}

// The entry a DOS program would reach by `name`: the name as given when it exists; else,
// folder by folder, each part as given where that exists, else an entry that differs only
// in case; a part with neither is kept as given, and so is all that follows it.
std::string resolveName(const std::string& name) {
    if (entryExists(name)) return name;
    std::string resolved;
    std::size_t start = 0;
    bool matching = true;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        std::string part = name.substr(start, slash - start);
        const std::string folder = resolved;
        if (matching && !part.empty() && part != "." && part != ".." &&
            !entryExists(folder + part)) {
            std::string match = entryIgnoringCase(folder, part);
            if (match.empty())
                matching = false;
            else
                part = std::move(match);
        }
        resolved += part;
        if (slash < name.size()) resolved += '/';
        start = slash + 1;
    }
    return resolved;
}

// ---- raw I/O ----

Failure closeFd(int fd) {
    // Linux releases the descriptor even when close is interrupted.
    return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// ---- opening ----

// Where a file is expected, only a regular file will do: a FIFO or a device would block the
// program or never end. Writing may also go to a character device such as /dev/null, but
// not to a terminal, where it would land on a screen.
Failure refusalOf(int fd, bool writing) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    if (S_ISREG(st.st_mode)) return 0;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (writing && S_ISCHR(st.st_mode) && !isatty(fd)) return 0;
    return ENXIO;
}

// O_NONBLOCK, so that a FIFO without a writer cannot hold the open; it changes nothing for
// a regular file, and a device that is written to stays non-blocking.
Failure openChecked(const std::string& path, int flags, bool writing, int& fd) {
    fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return errno;
    if (const Failure err = refusalOf(fd, writing); err != 0) {
        closeFd(fd);
        fd = -1;
        return err;
    }
    return 0;
}

Failure openInput(DosFile& file) {
    if (const Failure err = openChecked(file.path, O_RDONLY, false, file.fd); err != 0) return err;
    if (const Failure err = textFromFile(file.text, file.fd); err != 0) {
        closeFd(file.fd);
        file.fd = -1;
        return err;
    }
    return 0;
}

Failure openOutput(DosFile& file) {
    struct stat st {};
    const bool exists = stat(file.path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return openChecked(file.path, O_WRONLY, true, file.fd);
    std::string temp = inFolderOf(file.path, "." + baseOf(file.path) + ".XXXXXX");
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    const mode_t mode = exists ? (st.st_mode & 07777) : newFileMode();
    if (fchmod(fd, mode) != 0) {
        const Failure err = errno;
        closeFd(fd);
        unlink(temp.c_str());
        return err;
    }
    file.fd = fd;
    file.tempPath = std::move(temp);
    return 0;
}

// Where appending resumes: the first byte of the run of Ctrl-Z that ends the file, or the
// end. A Ctrl-Z with text after it is received text, not a mark.
Failure appendPosition(int fd, off_t size, off_t& position) {
    position = size;
    char chunk[4096];
    while (position > 0) {
        const off_t start = std::max<off_t>(0, position - static_cast<off_t>(sizeof chunk));
        const std::size_t length = static_cast<std::size_t>(position - start);
        ssize_t n;
        do {
            n = pread(fd, chunk, length, start);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) != length) return EIO;
        std::size_t run = 0;
        while (run < length && chunk[length - 1 - run] == ctrlZ) ++run;
        position -= static_cast<off_t>(run);
        if (run < length) break;
    }
    return 0;
}

Failure positionForAppend(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return 0;
    off_t position = 0;
    if (const Failure err = appendPosition(fd, st.st_size, position); err != 0) return err;
    if (position < st.st_size && ftruncate(fd, position) != 0) return errno;
    return lseek(fd, position, SEEK_SET) < 0 ? errno : 0;
}

Failure openAppend(DosFile& file) {
    // Read access is needed to find the mark.
    int fd = -1;
    if (const Failure err = openChecked(file.path, O_RDWR | O_CREAT, true, fd); err != 0) return err;
    if (const Failure err = positionForAppend(fd); err != 0) {
        closeFd(fd);
        return err;
    }
    file.fd = fd;
    return 0;
}

Failure openByMode(DosFile& file) {
    switch (file.mode) {
        case FileMode::Input: return openInput(file);
        case FileMode::Output: return openOutput(file);
        case FileMode::Append: return openAppend(file);
    }
    return EBADF;
}

// ---- closing ----

Failure closeOutput(DosFile& file) {
    Failure err = file.error;
    if (err == 0 && !file.tempPath.empty() && fsync(file.fd) != 0) err = errno;
    const int closeErr = closeFd(file.fd);
    if (err == 0) err = closeErr;
    if (file.tempPath.empty()) return err;
    if (err == 0 && rename(file.tempPath.c_str(), file.path.c_str()) != 0) err = errno;
    if (err != 0) unlink(file.tempPath.c_str());
    return err;
}

Failure closeAppend(DosFile& file) {
    const Failure err = writeAll(file.fd, std::string_view(&ctrlZ, 1));
    const int closeErr = closeFd(file.fd);
    return err != 0 ? err : closeErr;
}

}  // namespace

Failure fileOpen(DosFiles& dos, int number, const std::string& name, FileMode mode) {
    DosFile* file = fileAt(dos, number);
    if (file == nullptr) return EBADF;
    if (file->open) return EBUSY;
    DosFile opened;
    opened.mode = mode;
    opened.name = name;
    opened.path = resolveName(name);
    if (const Failure err = openByMode(opened); err != 0) return err;
    opened.open = true;
    *file = std::move(opened);
    return 0;
}

Failure fileWrite(DosFiles& dos, int number, std::string_view bytes) {
    DosFile* file = openFileAt(dos, number);
    if (file == nullptr || file->mode == FileMode::Input) return EBADF;
    if (file->error != 0) return file->error;
    const Failure err = writeAll(file->fd, bytes);
    if (file->mode == FileMode::Output) file->error = err;
    return err;
}

Failure fileClose(DosFiles& dos, int number) {
    DosFile* file = fileAt(dos, number);
    if (file == nullptr) return EBADF;
    if (!file->open) return 0;
    Failure err = 0;
    if (file->mode == FileMode::Output) err = closeOutput(*file);
    if (file->mode == FileMode::Append) err = closeAppend(*file);
    if (file->mode == FileMode::Input) closeFd(file->fd);
    DosFile closed;
    closed.name = std::move(file->name);
    std::swap(*file, closed);  // a move would keep the text buffer's memory in the closed file
    return err;
}

bool fileIsOpen(const DosFiles& dos, int number) {
    const DosFile* file = fileAt(dos, number);
    return file != nullptr && file->open;
}

const std::string& fileName(const DosFiles& dos, int number) {
    static const std::string none;
    const DosFile* file = fileAt(dos, number);
    return file != nullptr ? file->name : none;
}

bool fileAtEnd(DosFiles& dos, int number) {
    DosFile* file = inputFileAt(dos, number);
    return file == nullptr || textAtEnd(file->text);
}

bool fileReadLine(DosFiles& dos, int number, std::string& line, FullLine full) {
    DosFile* file = inputFileAt(dos, number);
    if (file == nullptr) {
        line.clear();
        return false;
    }
    return readTextLine(file->text, line, full);
}

bool fileReadItem(DosFiles& dos, int number, std::string& item) {
    DosFile* file = inputFileAt(dos, number);
    if (file == nullptr) {
        item.clear();
        return false;
    }
    return readItem(file->text, item);
}

Failure fileReadError(const DosFiles& dos, int number) {
    const DosFile* file = inputFileAt(dos, number);
    return file == nullptr ? 0 : file->text.error;
}

bool isNotAFile(Failure err) { return err == EISDIR || err == ENXIO || err == ENODEV; }

void fileCloseAll(DosFiles& dos) {
    for (int number = firstFileNumber; number <= lastFileNumber; ++number) fileClose(dos, number);
}
