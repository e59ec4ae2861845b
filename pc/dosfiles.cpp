#include "pc/dosfiles.h"

#include "pc/textreader.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char ctrlZ = 26;
constexpr off_t blockSize = 128;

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

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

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

// The entry a DOS program would reach by `name`: the exact name when it exists, else the
// first entry of its folder (in byte order, so the choice is repeatable) that differs only
// in case, else `name` itself.
std::string resolveName(const std::string& name) {
    struct stat st {};
    if (stat(name.c_str(), &st) == 0 || errno != ENOENT) return name;
    const std::string base = baseOf(name);
    if (base.empty()) return name;
    DIR* dir = opendir(folderOf(name).c_str());
    if (dir == nullptr) return name;
    std::string best;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        if (sameIgnoringCase(entryName, base) && (best.empty() || entryName < best)) best = entryName;
    }
    closedir(dir);
    return best.empty() ? name : inFolderOf(name, best);
}

// ---- raw I/O ----

int writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return EIO;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int readAll(int fd, std::string& content) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return 0;
        } else if (errno != EINTR) {
            return errno;
        }
    }
}

int closeFd(int fd) {
    // Linux releases the descriptor even when close is interrupted.
    return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// ---- opening ----

int openInput(DosFile& file) {
    const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    std::string content;
    const int err = readAll(fd, content);
    closeFd(fd);
    if (err != 0) return err;
    content.resize(std::min(content.find(ctrlZ), content.size()));
    file.content = std::move(content);
    file.position = 0;
    return 0;
}

int openOutput(DosFile& file) {
    struct stat st {};
    const bool exists = stat(file.path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        file.fd = open(file.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        return file.fd < 0 ? errno : 0;
    }
    std::string temp = inFolderOf(file.path, "." + baseOf(file.path) + ".XXXXXX");
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    const mode_t mode = exists ? (st.st_mode & 07777) : newFileMode();
    if (fchmod(fd, mode) != 0) {
        const int err = errno;
        closeFd(fd);
        unlink(temp.c_str());
        return err;
    }
    file.fd = fd;
    file.tempPath = std::move(temp);
    return 0;
}

// Where appending resumes: the first Ctrl-Z of the last 128-byte block, or the end.
int appendPosition(int fd, off_t size, off_t& position) {
    position = size;
    if (size == 0) return 0;
    const off_t blockStart = (size - 1) / blockSize * blockSize;
    char block[blockSize];
    ssize_t n;
    do {
        n = pread(fd, block, sizeof block, blockStart);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    const char* mark = std::find(block, block + n, ctrlZ);
    if (mark != block + n) position = blockStart + (mark - block);
    return 0;
}

int positionForAppend(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return 0;
    off_t position = 0;
    if (const int err = appendPosition(fd, st.st_size, position); err != 0) return err;
    if (position < st.st_size && ftruncate(fd, position) != 0) return errno;
    return lseek(fd, position, SEEK_SET) < 0 ? errno : 0;
}

int openAppend(DosFile& file) {
    // Read access is needed to find the mark.
    const int fd = open(file.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return errno;
    if (const int err = positionForAppend(fd); err != 0) {
        closeFd(fd);
        return err;
    }
    file.fd = fd;
    return 0;
}

int openByMode(DosFile& file) {
    switch (file.mode) {
        case FileMode::Input: return openInput(file);
        case FileMode::Output: return openOutput(file);
        case FileMode::Append: return openAppend(file);
    }
    return EBADF;
}

// ---- closing ----

int closeOutput(DosFile& file) {
    int err = file.error;
    if (err == 0 && !file.tempPath.empty() && fsync(file.fd) != 0) err = errno;
    const int closeErr = closeFd(file.fd);
    if (err == 0) err = closeErr;
    if (file.tempPath.empty()) return err;
    if (err == 0 && rename(file.tempPath.c_str(), file.path.c_str()) != 0) err = errno;
    if (err != 0) unlink(file.tempPath.c_str());
    return err;
}

int closeAppend(DosFile& file) {
    const int err = writeAll(file.fd, std::string_view(&ctrlZ, 1));
    const int closeErr = closeFd(file.fd);
    return err != 0 ? err : closeErr;
}

}  // namespace

int fileOpen(DosFiles& dos, int number, const std::string& name, FileMode mode) {
    DosFile* file = fileAt(dos, number);
    if (file == nullptr) return EBADF;
    if (file->open) return EBUSY;
    DosFile opened;
    opened.mode = mode;
    opened.name = name;
    opened.path = resolveName(name);
    if (const int err = openByMode(opened); err != 0) return err;
    opened.open = true;
    *file = std::move(opened);
    return 0;
}

int fileWrite(DosFiles& dos, int number, std::string_view bytes) {
    DosFile* file = openFileAt(dos, number);
    if (file == nullptr || file->mode == FileMode::Input) return EBADF;
    if (file->error != 0) return file->error;
    const int err = writeAll(file->fd, bytes);
    if (file->mode == FileMode::Output) file->error = err;
    return err;
}

int fileClose(DosFiles& dos, int number) {
    DosFile* file = fileAt(dos, number);
    if (file == nullptr) return EBADF;
    if (!file->open) return 0;
    int err = 0;
    if (file->mode == FileMode::Output) err = closeOutput(*file);
    if (file->mode == FileMode::Append) err = closeAppend(*file);
    DosFile closed;
    closed.name = std::move(file->name);
    *file = std::move(closed);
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

bool fileAtEnd(const DosFiles& dos, int number) {
    const DosFile* file = inputFileAt(dos, number);
    if (file == nullptr) return true;
    std::size_t position = file->position;
    std::string line;
    return !readTextLine(file->content, position, line);
}

bool fileReadLine(DosFiles& dos, int number, std::string& line) {
    DosFile* file = inputFileAt(dos, number);
    if (file == nullptr) {
        line.clear();
        return false;
    }
    return readTextLine(file->content, file->position, line);
}

bool fileReadItem(DosFiles& dos, int number, std::string& item) {
    DosFile* file = inputFileAt(dos, number);
    if (file == nullptr) {
        item.clear();
        return false;
    }
    return readItem(file->content, file->position, item);
}

void fileCloseAll(DosFiles& dos) {
    for (int number = firstFileNumber; number <= lastFileNumber; ++number) fileClose(dos, number);
}
