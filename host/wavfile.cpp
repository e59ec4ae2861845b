#include "host/wavfile.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// libsndfile words a file it cannot open as its own "System error"; the system's words read
// better, so they are asked first.
std::string openFailure(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return sf_strerror(nullptr);
}

}  // namespace

std::string readRecording(const std::string& path, Recording& out) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return openFailure(path, O_RDONLY);
    if (info.channels < 1 || info.samplerate < lowestSampleRate || info.samplerate > highestSampleRate) {
        sf_close(f);
        return "sample rate " + std::to_string(info.samplerate) + " Hz is not between 8000 and 48000";
    }
    out.sampleRate = info.samplerate;
    out.samples.clear();
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> block(4096 * channels);
    for (;;) {
        const sf_count_t frames = sf_readf_float(f, block.data(), 4096);
        if (frames <= 0) break;
        for (sf_count_t i = 0; i < frames; ++i) out.samples.push_back(block[static_cast<std::size_t>(i) * channels]);
    }
    const int error = sf_error(f);
    std::string reason = error != SF_ERR_NO_ERROR ? sf_error_number(error) : "";
    sf_close(f);
    return reason;
}

std::string writeRecording(const std::string& path, std::span<const float> samples, int sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return openFailure(path, O_WRONLY | O_CREAT);
    // Clipped here, so a level at full scale never wraps around.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto count = static_cast<sf_count_t>(samples.size());
    const sf_count_t written = sf_writef_float(f, samples.data(), count);
    std::string reason = written != count ? sf_strerror(f) : "";
    if (sf_close(f) != 0 && reason.empty()) reason = "cannot close the file";
    return reason;
}
