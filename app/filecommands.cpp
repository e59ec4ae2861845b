/*
 * Turns text into Baudot tones in a recording, and a recording back into text, one buffer at a
 * time. Encoding passes each character through encodeBaudot and the modulator to the recording
 * writer; decoding goes from the recording reader through the demodulator and decodeBaudot to the
 * output. The modulator, the demodulator and the letters or figures shift live across buffers, so
 * the pieces must be handled in order. Both commands return 0 or 1, and once a recording has been
 * opened they close it before returning.
 */
#include "app/filecommands.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/chars.h"
#include "host/wavfile.h"
#include "line/baudot.h"
#include "tu/afsk.h"

namespace {

// Leaves the AFC at the default of AfskParams; decodeFile sets it afterwards.
AfskParams toneParams(const ToneOptions& o, double sampleRate) {
    return AfskParams{.sampleRate = sampleRate, .baud = o.baud, .mark = o.mark, .shift = o.shift,
                      .reverse = o.reverse};
}

constexpr double idleSeconds = 0.5;
// At 48000 Hz this is about 1.4 seconds of sound.
constexpr std::size_t pieceFrames = 65536;

void say(const std::string& name, const std::string& words) {
    std::fprintf(stderr, "zep: %s: %s\n", name.c_str(), words.c_str());
}

int fail(const std::string& name, const std::string& reason) {
    say(name, reason);
    return 1;
}

// The limit printed is twice the higher tone: with mark 2125 and shift 170 that is 2 * 2295 = 4590
// Hz.
bool tonesFitOrSay(const ToneOptions& o, double sampleRate, const std::string& name) {
    if (tonesFit(o, 0, sampleRate)) return true;
    std::fprintf(stderr, "zep: %s: the tones need a sample rate above %g Hz\n", name.c_str(), 2 * (o.mark + o.shift));
    return false;
}

}  // namespace

int encodeToFile(const ToneOptions& options, std::FILE* text, const std::string& outPath, std::uint64_t dataLimit) {
    // Checked before the writer is opened, so tones that do not fit leave the output path
    // untouched.
    if (!tonesFitOrSay(options, options.sampleRate, outPath)) return 1;
    RecordingWriter w;
    if (dataLimit != 0) w.dataLimit = dataLimit;
    if (const Failure err = openRecordingWriter(outPath, options.sampleRate, w); err != 0)
        return fail(outPath, recordingWriterFailureText(w, err));
    AfskModulator m = createModulator(toneParams(options, options.sampleRate));
    std::vector<float> samples;
    modulateIdle(m, idleSeconds, samples);
    // Puts the receiver in letters shift, which is what `figures` = false assumes for the first
    // character.
    modulateCode(m, LTRS, samples);
    bool figures = false;
    Failure failure = 0;
    char chunk[65536];
    for (std::size_t n; failure == 0 && (n = std::fread(chunk, 1, sizeof chunk, text)) > 0;) {
        for (std::size_t i = 0; i < n && failure == 0; ++i) {
            if (chunk[i] == CR) continue;  // a line ends with LF; the CR LF on the air come from it
            const auto ch = static_cast<std::uint8_t>(chunk[i] == LF ? CR : chunk[i]);
            for (const std::uint8_t code : encodeBaudot(ch, figures)) modulateCode(m, code, samples);
            // Tested after each character and not each chunk: 65536 characters at 45.45 baud are
            // hours of sound, too much to hold in one buffer.
            if (samples.size() >= pieceFrames) {
                failure = writeRecordingPiece(w, samples);
                samples.clear();
            }
        }
    }
    // Both are taken now, since the writer calls below may change errno. A read error does not
    // stop the recording from being completed with the text that did arrive.
    const bool unread = std::ferror(text) != 0;
    const int readError = errno;
    if (failure == 0) {
        modulateIdle(m, idleSeconds, samples);
        failure = writeRecordingPiece(w, samples);
    }
    // The close always runs, but an earlier write failure is the one reported.
    if (const Failure closing = closeRecordingWriter(w); failure == 0) failure = closing;
    if (failure != 0) return fail(outPath, recordingWriterFailureText(w, failure));
    if (unread) return fail("standard input", std::strerror(readError));
    return 0;
}

int decodeFile(const DecodeOptions& options, const std::string& inPath, std::FILE* text) {
    const std::string name = inPath == "-" ? "standard input" : inPath;
    RecordingReader r;
    Failure err = inPath == "-" ? openRecordingReader(fileno(stdin), r) : openRecordingReader(inPath, r);
    if (err != 0) return fail(name, recordingFailureText(r, err));
    if (options.channel > r.channels) {
        closeRecordingReader(r);
        return fail(name, "there is no channel " + std::to_string(options.channel) + ": it has " +
                              std::to_string(r.channels));
    }
    // Possible only once the recording is open, because the sample rate comes from it.
    if (!tonesFitOrSay(options.tones, r.sampleRate, name)) {
        closeRecordingReader(r);
        return 1;
    }
    // The option counts channels from 1, the reader from 0.
    r.channel = options.channel - 1;
    AfskParams params = toneParams(options.tones, r.sampleRate);
    params.afc = options.afc;
    AfskDemodulator d = createDemodulator(params);
    // What comes down a pipe is copied as it comes: a piece is an eighth of a second.
    const std::size_t piece = r.stream ? static_cast<std::size_t>(r.sampleRate / 8) : pieceFrames;
    std::vector<float> samples;
    std::vector<AfskCharacter> characters;
    std::string copy;
    std::int16_t figures = lettersColumn;
    std::int64_t frames = 0;
    bool copied = false;
    // When a read fails, the samples it did deliver are still decoded and printed; the error ends
    // the loop and is reported below.
    while (err == 0 && !r.atEnd) {
        samples.clear();
        err = readRecordingPiece(r, piece, samples);
        frames += static_cast<std::int64_t>(samples.size());
        characters.clear();
        demodulate(d, samples, characters);
        copy.clear();
        for (const AfskCharacter& c : characters) {
            if (c.framingError) continue;  // as the serial device's damaged character, dropped
            const std::string s = decodeBaudot(static_cast<std::uint8_t>(c.bits), figures, options.unshiftOnSpace);
            // The CR of a CR LF pair is dropped, so lines end with LF alone.
            if (s != "\r") copy += s;
        }
        if (copy.empty()) continue;
        copied = true;
        // Flushed piece by piece, so that the copy shows while a pipe is still running.
        if (std::fwrite(copy.data(), 1, copy.size(), text) != copy.size() || std::fflush(text) != 0) {
            closeRecordingReader(r);
            return fail("standard output", std::strerror(errno));
        }
    }
    const int channels = r.channels;
    const double promisedSeconds = r.promisedSeconds;
    closeRecordingReader(r);
    if (err != 0) return fail(name, recordingFailureText(r, err));
    // One channel is read, so each sample counted is one frame.
    const double seconds = static_cast<double>(frames) / params.sampleRate;
    if (d.nonFiniteSamples > 0)
        say(name, std::to_string(d.nonFiniteSamples) + " samples were not numbers (NaN or infinite) and were "
                                                        "taken as silence");
    if (promisedSeconds > 0) {
        // What it holds is copied; the rest is missing, and the exit status says so.
        char said[120];
        std::snprintf(said, sizeof said, "cut short: it holds %.1f s of the %.1f s its header gives", seconds,
                      promisedSeconds);
        return fail(name, said);
    }
    if (!copied) {
        char said[160];
        std::snprintf(said, sizeof said, "no signal heard in %.1f s of audio", seconds);
        std::string words = said;
        if (channels > 1)
            words += " on channel " + std::to_string(options.channel) + " of " + std::to_string(channels) +
                     " (--channel N copies another)";
        say(name, words);
    }
    return 0;
}
