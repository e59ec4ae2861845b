#include "host/wavfile.h"

#include <sndfile.h>

#include <algorithm>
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

namespace {

SNDFILE* handle(void* file) { return static_cast<SNDFILE*>(file); }

}  // namespace

std::string openRecordingReader(const std::string& path, RecordingReader& reader) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return openFailure(path, O_RDONLY);
    if (info.channels < 1 || info.samplerate < lowestSampleRate || info.samplerate > highestSampleRate) {
        sf_close(f);
        return "sample rate " + std::to_string(info.samplerate) + " Hz is not between 8000 and 48000";
    }
    reader.file = f;
    reader.sampleRate = info.samplerate;
    reader.channels = info.channels;
    reader.atEnd = false;
    return "";
}

std::string readRecordingPiece(RecordingReader& reader, std::size_t count, std::vector<float>& out) {
    if (reader.file == nullptr || reader.atEnd) return "";
    const auto channels = static_cast<std::size_t>(reader.channels);
    reader.block.resize(std::min<std::size_t>(count, 4096) * channels);
    while (count > 0) {
        const std::size_t want = std::min<std::size_t>(count, 4096);
        const sf_count_t frames = sf_readf_float(handle(reader.file), reader.block.data(), static_cast<sf_count_t>(want));
        for (sf_count_t i = 0; i < frames; ++i) out.push_back(reader.block[static_cast<std::size_t>(i) * channels]);
        if (frames < static_cast<sf_count_t>(want)) {
            reader.atEnd = true;
            const int error = sf_error(handle(reader.file));
            return error != SF_ERR_NO_ERROR ? sf_error_number(error) : "";
        }
        count -= want;
    }
    return "";
}

void closeRecordingReader(RecordingReader& reader) {
    if (reader.file != nullptr) sf_close(handle(reader.file));
    reader.file = nullptr;
}

std::string openRecordingWriter(const std::string& path, int sampleRate, RecordingWriter& writer) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return openFailure(path, O_WRONLY | O_CREAT);
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command(f, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    writer.file = f;
    writer.failure.clear();
    return "";
}

std::string writeRecordingPiece(RecordingWriter& writer, std::span<const float> samples) {
    if (writer.file == nullptr || samples.empty()) return writer.failure;
    const auto count = static_cast<sf_count_t>(samples.size());
    if (sf_writef_float(handle(writer.file), samples.data(), count) != count && writer.failure.empty())
        writer.failure = sf_strerror(handle(writer.file));
    return writer.failure;
}

std::string closeRecordingWriter(RecordingWriter& writer) {
    if (writer.file == nullptr) return "";
    if (sf_close(handle(writer.file)) != 0 && writer.failure.empty()) writer.failure = "cannot close the file";
    writer.file = nullptr;
    return writer.failure;
}
