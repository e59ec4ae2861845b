// Files for tests: a fresh temporary folder (the current directory while it lives, when
// asked) and whole-file reads and writes.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// The whole file; empty when it cannot be read.
inline std::string readBytes(const std::string& path) {
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return bytes;
}

// Creates or truncates the file to exactly these bytes.
inline bool writeBytes(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
}

inline constexpr bool enterFolder = true;

// Made on construction; a fixture checks ready() in SetUp and remove() in TearDown, and the
// destructor removes what a failed test left.
struct TempFolder {
    std::string path;      // empty when it could not be made
    std::string previous;  // the working directory to go back to, when entered
    bool enterAsked = false;

    explicit TempFolder(bool enter = false) : enterAsked(enter) {
        char pattern[] = "/tmp/zep-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path = pattern;
        if (enter && !path.empty()) {
            char cwd[PATH_MAX];
            if (getcwd(cwd, sizeof cwd) != nullptr && chdir(path.c_str()) == 0) previous = cwd;
        }
    }
    ~TempFolder() { remove(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ready() const { return !path.empty() && (!enterAsked || !previous.empty()); }

    // Goes back to the previous directory and removes the folder with all it holds; true
    // when both worked. Never removes the directory it could not leave.
    bool remove() {
        bool done = true;
        if (!previous.empty()) done = chdir(previous.c_str()) == 0;
        previous.clear();
        if (done && !path.empty()) done = std::system(("rm -rf '" + path + "'").c_str()) == 0;
        path.clear();
        return done;
    }

    std::string file(const std::string& name) const { return path + "/" + name; }
};
