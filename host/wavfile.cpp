#include "host/wavfile.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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

// A recording opened for reading, at a rate zep copies; nullptr with the reason otherwise.
SNDFILE* openForReading(const std::string& path, SF_INFO& info, std::string& reason) {
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        reason = openFailure(path, O_RDONLY);
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < lowestSampleRate || info.samplerate > highestSampleRate) {
        sf_close(f);
        reason = "sample rate " + std::to_string(info.samplerate) + " Hz is not between 8000 and 48000";
        return nullptr;
    }
    return f;
}

// The data bytes a RIFF WAVE file's header promises, when the file holds fewer; 0 otherwise
// (whole, not WAVE, or a length left open as a recorder still writing leaves it).
std::uint64_t missingPromise(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::uint64_t promised = 0;
    std::uint8_t head[12];
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (::pread(fd, head, sizeof head, 0) == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0) {
        off_t at = 12;
        std::uint8_t chunk[8];
        while (::pread(fd, chunk, sizeof chunk, at) == sizeof chunk) {
            const std::uint32_t length = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<std::uint32_t>(chunk[7]) << 24;
            if (std::memcmp(chunk, "data", 4) == 0) {
                const auto held = static_cast<std::uint64_t>(size - at - 8);
                if (length != 0 && length != 0xFFFFFFFFu && length > held) promised = length;
                break;
            }
            at += 8 + static_cast<off_t>(length) + (length & 1);
        }
    }
    ::close(fd);
    return promised;
}

}  // namespace

std::string readRecording(const std::string& path, Recording& out) {
    SF_INFO info{};
    std::string reason;
    SNDFILE* f = openForReading(path, info, reason);
    if (f == nullptr) return reason;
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
    if (error != SF_ERR_NO_ERROR) reason = sf_error_number(error);
    int bytesPerSample = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8: case SF_FORMAT_PCM_S8: bytesPerSample = 1; break;
        case SF_FORMAT_PCM_16: bytesPerSample = 2; break;
        case SF_FORMAT_PCM_24: bytesPerSample = 3; break;
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: bytesPerSample = 4; break;
        case SF_FORMAT_DOUBLE: bytesPerSample = 8; break;
        default: break;  // compressed: no length to hold it to
    }
    const int bytesPerFrame = bytesPerSample * info.channels;
    out.promisedSeconds = 0;
    if (bytesPerFrame > 0)
        if (const std::uint64_t promised = missingPromise(path))
            out.promisedSeconds = static_cast<double>(promised) / bytesPerFrame / info.samplerate;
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
    std::string reason;
    SNDFILE* f = openForReading(path, info, reason);
    if (f == nullptr) return reason;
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

namespace {

void putLe(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::size_t headerBytes = 44;

// The RIFF header of a 16-bit mono PCM file holding `dataBytes`.
std::array<std::uint8_t, headerBytes> waveHeader(int sampleRate, std::size_t dataBytes) {
    std::array<std::uint8_t, headerBytes> h{};
    const auto data = static_cast<std::uint32_t>(dataBytes);
    std::memcpy(h.data(), "RIFF", 4);
    putLe(h.data() + 4, 36 + data, 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    putLe(h.data() + 16, 16, 4);
    putLe(h.data() + 20, 1, 2);  // PCM
    putLe(h.data() + 22, 1, 2);  // one channel
    putLe(h.data() + 24, static_cast<std::uint32_t>(sampleRate), 4);
    putLe(h.data() + 28, static_cast<std::uint32_t>(sampleRate) * 2, 4);
    putLe(h.data() + 32, 2, 2);
    putLe(h.data() + 34, 16, 2);
    std::memcpy(h.data() + 36, "data", 4);
    putLe(h.data() + 40, data, 4);
    return h;
}

bool writeAllAt(int fd, const std::uint8_t* bytes, std::size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

}  // namespace

std::string openRecordingWriter(const std::string& path, int sampleRate, RecordingWriter& writer) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    writer.fd = fd;
    writer.sampleRate = sampleRate;
    writer.dataBytes = 0;
    writer.failure.clear();
    const auto header = waveHeader(sampleRate, 0);
    if (!writeAllAt(fd, header.data(), header.size(), 0)) {
        const std::string reason = std::strerror(errno);
        closeRecordingWriter(writer);
        return reason;
    }
    return "";
}

std::string writeRecordingPiece(RecordingWriter& writer, std::span<const float> samples) {
    if (writer.fd < 0 || samples.empty() || !writer.failure.empty()) return writer.failure;
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float x = std::clamp(samples[i], -1.0f, 1.0f);
        putLe(bytes.data() + 2 * i, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(x * 32767.0f))), 2);
    }
    const auto at = static_cast<off_t>(headerBytes + writer.dataBytes);
    if (!writeAllAt(writer.fd, bytes.data(), bytes.size(), at)) {
        writer.failure = std::strerror(errno);
        // What part of the piece went in is cut off: the file ends where its header says.
        if (::ftruncate(writer.fd, static_cast<off_t>(headerBytes + writer.dataBytes)) != 0) {}
        return writer.failure;
    }
    writer.dataBytes += bytes.size();
    const auto header = waveHeader(writer.sampleRate, writer.dataBytes);
    if (!writeAllAt(writer.fd, header.data(), header.size(), 0)) writer.failure = std::strerror(errno);
    return writer.failure;
}

std::string closeRecordingWriter(RecordingWriter& writer) {
    if (writer.fd < 0) return "";
    if (::close(writer.fd) != 0 && writer.failure.empty()) writer.failure = std::strerror(errno);
    writer.fd = -1;
    return writer.failure;
}
