#include "host/wavfile.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "host/sharedlibrary.h"

namespace {

// --- the library, loaded with the first recording -------------------------------------------

// It brings the codecs of every format it reads (Vorbis, FLAC, Opus, MPEG) with it: a zep
// on a serial port or one writing tones maps none of them.
struct SndfileLibrary {
    Failure failure = 0;  // why it cannot be used
    decltype(&::sf_open_virtual) openVirtual = nullptr;
    decltype(&::sf_readf_float) readfFloat = nullptr;
    decltype(&::sf_error) error = nullptr;
    decltype(&::sf_strerror) strerror = nullptr;
    decltype(&::sf_error_number) errorNumber = nullptr;
    decltype(&::sf_close) close = nullptr;
};

SndfileLibrary loadSndfile() {
    SndfileLibrary lib;
    void* handle = openSharedLibrary({"libsndfile.so.1"}, failureNoSoundFileLibrary, lib.failure);
    if (handle == nullptr) return lib;
    const bool bound = bindFunction(handle, "sf_open_virtual", lib.openVirtual) &&
                       bindFunction(handle, "sf_readf_float", lib.readfFloat) &&
                       bindFunction(handle, "sf_error", lib.error) &&
                       bindFunction(handle, "sf_strerror", lib.strerror) &&
                       bindFunction(handle, "sf_error_number", lib.errorNumber) &&
                       bindFunction(handle, "sf_close", lib.close);
    if (!bound) lib.failure = failureNoSoundFileLibrary;
    return lib;
}

const SndfileLibrary& sndfile() {
    static const SndfileLibrary lib = loadSndfile();
    return lib;
}

// --- the input under the library ----------------------------------------------------------

// Of a stream, the first bytes are kept, so that the library may go back over its header.
constexpr std::size_t headLimit = 256 * 1024;
constexpr std::uint32_t unknownLength = 0xFFFFFFFFu;

// What the library reads through its virtual I/O: a regular file where it asks, or a stream
// (a FIFO, a pipe, a terminal) front to back, read once, with its head kept.
struct Input {
    int fd = -1;
    bool closes = true;
    bool stream = false;
    std::int64_t start = 0;     // of a regular file: where the descriptor stood when given
    std::int64_t size = 0;      // the length the library is told
    std::int64_t position = 0;  // where the library reads next
    std::vector<std::uint8_t> head;
    std::int64_t taken = 0;     // bytes of the stream read so far
    // A WAV data chunk's length field, read as unknownLength: the samples go on to the end.
    std::int64_t lengthFieldAt = -1;
    int error = 0;  // errno of a read that failed
};

// Reads what the stream has next into `to`, keeping it in the head while the head is whole.
std::int64_t readStream(Input& in, std::uint8_t* to, std::size_t count) {
    ssize_t n = 0;
    while ((n = ::read(in.fd, to, count)) < 0 && errno == EINTR) {}
    if (n < 0) in.error = errno;
    if (n <= 0) return 0;
    if (in.head.size() == static_cast<std::size_t>(in.taken) && in.head.size() < headLimit) {
        const std::size_t kept = std::min(static_cast<std::size_t>(n), headLimit - in.head.size());
        in.head.insert(in.head.end(), to, to + kept);
    }
    in.taken += n;
    return n;
}

// One step of a read at in.position: a few bytes into `to`, or 0 at the end (or where a
// stream cannot go).
std::int64_t readStep(Input& in, std::uint8_t* to, std::size_t count) {
    if (!in.stream) {
        ssize_t n = 0;
        while ((n = ::pread(in.fd, to, count, in.start + in.position)) < 0 && errno == EINTR) {}
        if (n < 0) in.error = errno;
        return std::max<ssize_t>(n, 0);
    }
    const auto at = static_cast<std::size_t>(in.position);
    if (at < in.head.size()) {
        const std::size_t n = std::min(count, in.head.size() - at);
        std::memcpy(to, in.head.data() + at, n);
        return static_cast<std::int64_t>(n);
    }
    if (in.position == in.taken) return readStream(in, to, count);
    // A skip forward over a header's chunk is read past; the library looking for chunks
    // after the samples, or back behind the head, finds nothing there.
    if (in.position < in.taken || in.position - in.taken > static_cast<std::int64_t>(headLimit)) return 0;
    std::array<std::uint8_t, 4096> skipped;
    while (in.taken < in.position) {
        const auto gap = static_cast<std::size_t>(in.position - in.taken);
        if (readStream(in, skipped.data(), std::min(skipped.size(), gap)) == 0) return 0;
    }
    return readStep(in, to, count);
}

std::int64_t readAt(Input& in, std::uint8_t* to, std::int64_t count) {
    const std::int64_t start = in.position;
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t n = readStep(in, to + done, static_cast<std::size_t>(count - done));
        if (n == 0) break;
        done += n;
        in.position += n;
    }
    if (in.lengthFieldAt >= 0)
        for (std::int64_t i = std::max(start, in.lengthFieldAt); i < std::min(start + done, in.lengthFieldAt + 4); ++i)
            to[i - start] = 0xFF;
    return done;
}

Input& inputOf(void* data) { return *static_cast<Input*>(data); }

sf_count_t inputLength(void* data) { return inputOf(data).size; }

sf_count_t inputSeek(sf_count_t offset, int whence, void* data) {
    Input& in = inputOf(data);
    const std::int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? in.position : in.size;
    if (from + offset < 0) return -1;
    in.position = from + offset;
    return in.position;
}

sf_count_t inputRead(void* to, sf_count_t count, void* data) {
    return readAt(inputOf(data), static_cast<std::uint8_t*>(to), count);
}

sf_count_t inputWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t inputTell(void* data) { return inputOf(data).position; }

// --- what a WAV header says ---------------------------------------------------------------

struct WaveHeader {
    bool found = false;         // RIFF (or RIFX) WAVE with a data chunk
    std::int64_t dataAt = 0;    // where the samples begin
    std::uint32_t dataBytes = 0;  // as the header gives them
    bool hasFormat = false;
    int tag = 0;  // 1 integer, 3 float (as the extensible format's subformat gives it), ...
    int channels = 0, blockAlign = 0, bits = 0;
};

std::uint32_t word(const std::uint8_t* at, int bytes, bool bigEndian) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(at[bigEndian ? bytes - 1 - i : i]) << (8 * i);
    return v;
}

bool peek(Input& in, std::int64_t at, std::uint8_t* to, std::int64_t count) {
    in.position = at;
    const bool whole = readAt(in, to, count) == count;
    in.position = 0;
    return whole;
}

// The chunks before the samples, read as the library will read them.
WaveHeader readWaveHeader(Input& in) {
    WaveHeader h;
    std::uint8_t riff[12];
    if (!peek(in, 0, riff, sizeof riff) || std::memcmp(riff, "RIF", 3) != 0 || (riff[3] != 'F' && riff[3] != 'X') ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return h;
    const bool big = riff[3] == 'X';
    std::int64_t at = 12;
    std::uint8_t chunk[8];
    while (at < static_cast<std::int64_t>(headLimit) && peek(in, at, chunk, sizeof chunk)) {
        const std::uint32_t length = word(chunk + 4, 4, big);
        if (std::memcmp(chunk, "data", 4) == 0) {
            h.found = true;
            h.dataAt = at + 8;
            h.dataBytes = length;
            break;
        }
        std::uint8_t f[26]{};  // as far as the extensible format's subformat
        if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16 && peek(in, at + 8, f, std::min(length, 26u))) {
            h.hasFormat = true;
            h.tag = static_cast<int>(word(f, 2, big));
            if (h.tag == 0xFFFE && length >= 26) h.tag = static_cast<int>(word(f + 24, 2, big));
            h.channels = static_cast<int>(word(f + 2, 2, big));
            h.blockAlign = static_cast<int>(word(f + 12, 2, big));
            h.bits = static_cast<int>(word(f + 14, 2, big));
        }
        at += 8 + static_cast<std::int64_t>(length) + (length & 1);
    }
    return h;
}

constexpr int integerSamples = 1, floatSamples = 3;

// The library reads samples of other widths as the next wider ones, which copies noise:
// empty when it reads these exactly, else why not.
std::string inexactFormat(const WaveHeader& h) {
    if (!h.hasFormat || (h.tag != integerSamples && h.tag != floatSamples)) return "";
    const bool width = h.tag == integerSamples ? h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32
                                               : h.bits == 32 || h.bits == 64;
    if (!width)
        return std::to_string(h.bits) + " bits a sample cannot be read exactly (8, 16, 24 or 32-bit integer, "
                                        "32 or 64-bit float)";
    if (h.blockAlign != h.channels * h.bits / 8)
        return "its header's frame of " + std::to_string(h.blockAlign) + " bytes does not fit " +
               std::to_string(h.channels) + (h.channels == 1 ? " channel" : " channels") + " of " +
               std::to_string(h.bits) + " bits";
    return "";
}

Failure failWith(RecordingReader& reader, Failure err, std::string words) {
    reader.failureWords = std::move(words);
    return err;
}

// --- the reader ---------------------------------------------------------------------------

struct OpenRecording {
    Input input;
    SNDFILE* file = nullptr;
};

OpenRecording& recordingOf(void* file) { return *static_cast<OpenRecording*>(file); }

void closeInput(Input& in) {
    if (in.closes && in.fd >= 0) ::close(in.fd);
    in.fd = -1;
}

Failure openInput(OpenRecording* r, RecordingReader& reader) {
    Input& in = r->input;
    struct stat st{};
    if (::fstat(in.fd, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return recordingIsFolder;
    in.stream = !S_ISREG(st.st_mode);
    // A stream's length is not known: it is told one beyond any it could have.
    in.start = in.stream ? 0 : std::max<off_t>(0, ::lseek(in.fd, 0, SEEK_CUR));
    in.size = in.stream ? std::int64_t{1} << 48 : std::max<std::int64_t>(0, st.st_size - in.start);
    const WaveHeader h = readWaveHeader(in);
    if (in.error != 0) return in.error;
    if (in.size == 0 || (in.stream && in.taken == 0)) return recordingIsEmpty;
    if (std::string why = inexactFormat(h); !why.empty()) return failWith(reader, recordingNotExact, std::move(why));
    reader.promisedSeconds = 0;
    if (h.found && in.stream) {
        in.lengthFieldAt = h.dataAt - 4;
        in.size = h.dataAt + unknownLength;
    } else if (h.found) {
        const std::int64_t held = in.size - h.dataAt;
        if (h.dataBytes == 0 && held > 0) in.lengthFieldAt = h.dataAt - 4;  // a recorder that never closed it
        if (h.dataBytes != unknownLength && h.dataBytes > held && h.blockAlign > 0 &&
            (h.tag == integerSamples || h.tag == floatSamples))
            reader.promisedSeconds = h.dataBytes / static_cast<double>(h.blockAlign);
    }
    SF_INFO info{};
    SF_VIRTUAL_IO io{inputLength, inputSeek, inputRead, inputWrite, inputTell};
    r->file = sndfile().openVirtual(&io, SFM_READ, &info, &in);
    if (r->file == nullptr)
        return in.error != 0 ? in.error : failWith(reader, recordingUnreadable, sndfile().strerror(nullptr));
    if (info.channels < 1 || info.samplerate < lowestSampleRate || info.samplerate > highestSampleRate)
        return failWith(reader, recordingRateRefused,
                        "sample rate " + std::to_string(info.samplerate) + " Hz is not between 8000 and 48000");
    if (reader.promisedSeconds > 0) reader.promisedSeconds /= info.samplerate;
    reader.sampleRate = info.samplerate;
    reader.channels = info.channels;
    reader.channel = 0;
    reader.stream = in.stream;
    reader.atEnd = false;
    return 0;
}

Failure openOn(int fd, bool closes, RecordingReader& reader) {
    auto* r = new OpenRecording;
    r->input.fd = fd;
    r->input.closes = closes;
    reader.file = r;
    const Failure err = openInput(r, reader);
    if (err != 0) closeRecordingReader(reader);
    return err;
}

}  // namespace

Failure openRecordingReader(const std::string& path, RecordingReader& reader) {
    reader.failureWords.clear();
    if (const Failure err = sndfile().failure; err != 0) return err;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    return openOn(fd, true, reader);
}

Failure openRecordingReader(int fd, RecordingReader& reader) {
    reader.failureWords.clear();
    if (const Failure err = sndfile().failure; err != 0) return err;
    return openOn(fd, false, reader);
}

std::string recordingFailureText(const RecordingReader& reader, Failure err) {
    switch (err) {
        case recordingIsFolder: return "is a folder, not a recording";
        case recordingIsEmpty: return "is empty";
        case recordingNotExact:
        case recordingRateRefused:
        case recordingUnreadable: return reader.failureWords;
        default: return failureText(err);
    }
}

namespace {

std::size_t readFrames(SNDFILE* file, float* to, std::size_t frames) {
    return static_cast<std::size_t>(
        std::max<sf_count_t>(0, sndfile().readfFloat(file, to, static_cast<sf_count_t>(frames))));
}

// Up to `count` samples of the reader's channel into `to`: what the input had of them.
std::size_t readChannel(RecordingReader& reader, SNDFILE* file, float* to, std::size_t count) {
    const auto channels = static_cast<std::size_t>(reader.channels);
    if (channels == 1) return readFrames(file, to, count);
    const auto channel = static_cast<std::size_t>(std::clamp(reader.channel, 0, reader.channels - 1));
    constexpr std::size_t blockFrames = 4096;
    reader.block.resize(blockFrames * channels);
    std::size_t got = 0;
    while (got < count) {
        const std::size_t want = std::min(count - got, blockFrames);
        const std::size_t frames = readFrames(file, reader.block.data(), want);
        for (std::size_t i = 0; i < frames; ++i) to[got + i] = reader.block[i * channels + channel];
        got += frames;
        if (frames < want) break;
    }
    return got;
}

}  // namespace

Failure readRecordingPiece(RecordingReader& reader, std::size_t count, std::vector<float>& out) {
    if (reader.file == nullptr || reader.atEnd) return 0;
    OpenRecording& r = recordingOf(reader.file);
    const std::size_t before = out.size();
    out.resize(before + count);
    const std::size_t got = readChannel(reader, r.file, out.data() + before, count);
    out.resize(before + got);
    if (got < count) {
        reader.atEnd = true;
        if (r.input.error != 0) return r.input.error;
        if (const int error = sndfile().error(r.file); error != SF_ERR_NO_ERROR)
            return failWith(reader, recordingUnreadable, sndfile().errorNumber(error));
    }
    return 0;
}

void closeRecordingReader(RecordingReader& reader) {
    if (reader.file == nullptr) return;
    OpenRecording* r = &recordingOf(reader.file);
    if (r->file != nullptr) sndfile().close(r->file);
    closeInput(r->input);
    delete r;
    reader.file = nullptr;
}

Failure readRecording(const std::string& path, Recording& out) {
    RecordingReader reader;
    Failure err = openRecordingReader(path, reader);
    out.samples.clear();
    while (err == 0 && !reader.atEnd) err = readRecordingPiece(reader, 65536, out.samples);
    out.sampleRate = reader.sampleRate;
    out.promisedSeconds = reader.promisedSeconds;
    closeRecordingReader(reader);
    out.failureWords = err != 0 ? recordingFailureText(reader, err) : "";
    return err;
}

// --- the writer ---------------------------------------------------------------------------

namespace {

void putLe(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::size_t headerBytes = 44;

// The RIFF header of a 16-bit mono PCM file holding `dataBytes`.
std::array<std::uint8_t, headerBytes> waveHeader(int sampleRate, std::uint64_t dataBytes) {
    std::array<std::uint8_t, headerBytes> h{};
    const auto data = static_cast<std::uint32_t>(dataBytes);
    std::memcpy(h.data(), "RIFF", 4);
    putLe(h.data() + 4, 36 + data, 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    putLe(h.data() + 16, 16, 4);
    putLe(h.data() + 20, integerSamples, 2);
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

std::string recordingWriterFailureText(const RecordingWriter& writer, Failure err) {
    if (err == recordingIsPipe) return "is a pipe: a WAV file is written to a regular file, its length kept in its header";
    if (err != recordingFull) return failureText(err);
    char text[160];
    std::snprintf(text, sizeof text, "full: a WAV file holds at most %.1f hours at %d Hz; it holds what fit",
                  static_cast<double>(writer.dataLimit / 2) / writer.sampleRate / 3600, writer.sampleRate);
    return text;
}

Failure openRecordingWriter(const std::string& path, int sampleRate, RecordingWriter& writer) {
    // Asked first: opening a FIFO for writing waits for a reader, and then it cannot be
    // written in place.
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return recordingIsPipe;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    writer.fd = fd;
    writer.sampleRate = sampleRate;
    writer.dataBytes = 0;
    writer.failure = 0;
    const auto header = waveHeader(sampleRate, 0);
    if (!writeAllAt(fd, header.data(), header.size(), 0)) {
        const Failure err = errno;
        closeRecordingWriter(writer);
        return err;
    }
    return 0;
}

Failure writeRecordingPiece(RecordingWriter& writer, std::span<const float> samples) {
    if (writer.fd < 0 || samples.empty() || writer.failure != 0) return writer.failure;
    const std::uint64_t room = (writer.dataLimit - std::min(writer.dataLimit, writer.dataBytes)) / 2;
    const bool fits = samples.size() <= room;
    if (!fits) samples = samples.first(static_cast<std::size_t>(room));
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Clipped here, so a level at full scale never wraps around; not a number is silence.
        const float x = std::isnan(samples[i]) ? 0.0f : std::clamp(samples[i], -1.0f, 1.0f);
        putLe(bytes.data() + 2 * i, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(x * 32767.0f))), 2);
    }
    const auto at = static_cast<off_t>(headerBytes + writer.dataBytes);
    if (!writeAllAt(writer.fd, bytes.data(), bytes.size(), at)) {
        writer.failure = errno;
        // What part of the piece went in is cut off: the file ends where its header says.
        if (::ftruncate(writer.fd, static_cast<off_t>(headerBytes + writer.dataBytes)) != 0) {}
        return writer.failure;
    }
    writer.dataBytes += bytes.size();
    const auto header = waveHeader(writer.sampleRate, writer.dataBytes);
    if (!writeAllAt(writer.fd, header.data(), header.size(), 0)) writer.failure = errno;
    else if (!fits) writer.failure = recordingFull;
    return writer.failure;
}

Failure closeRecordingWriter(RecordingWriter& writer) {
    if (writer.fd < 0) return 0;
    if (::close(writer.fd) != 0 && writer.failure == 0) writer.failure = errno;
    writer.fd = -1;
    return writer.failure;
}

Failure writeRecording(const std::string& path, std::span<const float> samples, int sampleRate) {
    RecordingWriter writer;
    Failure err = openRecordingWriter(path, sampleRate, writer);
    if (err == 0) err = writeRecordingPiece(writer, samples);
    const Failure closing = closeRecordingWriter(writer);
    return err != 0 ? err : closing;
}
