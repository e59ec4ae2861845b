#include "tu/wavcard.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

constexpr int queueMs = 500;     // the playback buffer of the stand-in card
// A pass that comes later than this after the last found nobody listening meanwhile (zep
// stopped, the line closed): IN waited, and only this much of the gap is heard.
constexpr int catchUpMs = 200;

std::int64_t samplesIn(const WavCard& card, long long ms) {
    return static_cast<std::int64_t>(static_cast<double>(ms) * card.rate / 1000);
}

// What is due to have been played goes to OUT.
void advance(WavCard& card, long long nowMs) {
    const std::int64_t due = samplesIn(card, nowMs - card.playStartMs);
    const std::int64_t owed = due - card.played;
    if (owed <= 0) return;
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(owed, static_cast<std::int64_t>(card.playback.size())));
    if (card.writesOut && n > 0 && card.failure.empty())
        if (const Failure err = writeRecordingPiece(card.out, std::span(card.playback).first(n)); err != 0)
            card.failure = "the transmitted audio cannot be written: " + recordingWriterFailureText(card.out, err);
    card.playback.erase(card.playback.begin(), card.playback.begin() + static_cast<std::ptrdiff_t>(n));
    // Ran dry: the silence of the gap is not the transmitter's, and is not recorded.
    card.played = card.playback.empty() ? due : card.played + static_cast<std::int64_t>(n);
}

// A FIFO would hold the open (and the start-up) until a writer or reader came; a socket or
// a device is no recording either. Empty when `path` is no such thing, or does not exist.
std::string notAFile(const std::string& path, struct stat& st, bool& exists) {
    exists = stat(path.c_str(), &st) == 0;
    if (!exists || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return "";
    return path + (S_ISFIFO(st.st_mode) ? ": a FIFO" : ": a device or socket") + ", not a file: wav: needs files";
}

// IN and OUT checked before either is opened: OUT is truncated at its opening, so it must
// not be IN under another name (./IN, a link to it).
std::string checkNames(const std::string& in, const std::string& out) {
    struct stat inStat{}, outStat{};
    bool inExists = false, outExists = false;
    if (const std::string reason = notAFile(in, inStat, inExists); !reason.empty()) return reason;
    if (out.empty()) return "";
    if (const std::string reason = notAFile(out, outStat, outExists); !reason.empty()) return reason;
    if (inExists && outExists && inStat.st_dev == outStat.st_dev && inStat.st_ino == outStat.st_ino)
        return out + ": the recording heard cannot also be written";
    return "";
}

}  // namespace

std::string wavCardOpen(WavCard& card, const std::string& names) {
    const std::size_t comma = names.find(',');
    const std::string in = names.substr(0, comma);
    const std::string out = comma == std::string::npos ? "" : names.substr(comma + 1);
    if (in.empty()) return "no recording to hear: wav:IN.wav[,OUT.wav]";
    if (const std::string reason = checkNames(in, out); !reason.empty()) return reason;
    if (const Failure err = openRecordingReader(in, card.in); err != 0)
        return in + ": " + recordingFailureText(card.in, err);
    card.rate = card.in.sampleRate;
    if (!out.empty()) {
        if (const Failure err = openRecordingWriter(out, static_cast<int>(card.rate), card.out); err != 0) {
            closeRecordingReader(card.in);
            return out + ": " + recordingWriterFailureText(card.out, err);
        }
        card.writesOut = true;
    }
    card.inStarted = false;
    card.inTaken = 0;
    card.playback.clear();
    card.failure.clear();
    return "";
}

void wavCardClose(WavCard& card) {
    closeRecordingReader(card.in);
    closeRecordingWriter(card.out);
    card.writesOut = false;
}

void wavCardStartIn(WavCard& card, long long nowMs) {
    if (card.inStarted) return;
    card.inStarted = true;
    card.inStartMs = card.inHeardAtMs = nowMs;
}

void wavCardCapture(WavCard& card, long long nowMs, std::vector<float>& out) {
    if (!card.inStarted) return;
    if (const long long gap = nowMs - card.inHeardAtMs; gap > catchUpMs) card.inStartMs += gap - catchUpMs;
    card.inHeardAtMs = nowMs;
    const std::int64_t due = samplesIn(card, nowMs - card.inStartMs) - card.inTaken;
    if (due <= 0) return;
    card.inTaken += due;
    const std::size_t before = out.size();
    if (!card.in.atEnd) readRecordingPiece(card.in, static_cast<std::size_t>(due), out);
    out.resize(before + static_cast<std::size_t>(due), 0.0f);  // after IN's end, silence
}

void wavCardStartPlayback(WavCard& card, long long nowMs) {
    card.playback.clear();
    card.playStartMs = nowMs;
    card.played = 0;
}

void wavCardStopPlayback(WavCard& card, long long nowMs) {
    advance(card, nowMs);
    card.playback.clear();
}

int wavCardPlaybackQueued(WavCard& card, long long nowMs) {
    advance(card, nowMs);
    return static_cast<int>(card.playback.size());
}

int wavCardCapacity(const WavCard& card) { return static_cast<int>(samplesIn(card, queueMs)); }

std::size_t wavCardWrite(WavCard& card, std::span<const float> samples, long long nowMs) {
    advance(card, nowMs);
    const auto room = static_cast<std::size_t>(std::max<std::int64_t>(0, wavCardCapacity(card) - static_cast<std::int64_t>(card.playback.size())));
    const std::size_t taken = std::min(samples.size(), room);
    card.playback.insert(card.playback.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
}
