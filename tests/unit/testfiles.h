// Files for tests: a fresh temporary folder (the current directory while it lives, when
// asked) and whole-file reads and writes.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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

inline bool writeBytes(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
}

struct TempFolder {
    std::string path;
    std::string previous;  // the working directory to go back to, when entered

    explicit TempFolder(bool enter = false) {
        char pattern[] = "/tmp/zep-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path = pattern;
        if (enter) {
            char cwd[PATH_MAX];
            if (getcwd(cwd, sizeof cwd) != nullptr) previous = cwd;
            if (chdir(path.c_str()) != 0) previous.clear();
        }
    }
    ~TempFolder() {
        if (!previous.empty() && chdir(previous.c_str()) != 0) return;
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }
};
