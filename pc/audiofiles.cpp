/*
 * Turns text into a recording of Baudot tones, and a recording back into text. Encoding runs each
 * byte through encodeBaudot, modulates the resulting codes into samples and writes them at the
 * end; decoding reads the recording, demodulates it to codes and passes these through
 * decodeBaudot. Each direction carries its shift state from one code to the next, and both check
 * the tones against the sample rate before any tone work starts.
 */
#include "pc/audiofiles.h"

#include "base/chars.h"
#include "host/wavfile.h"
#include "line/baudot.h"
#include "tu/afsk.h"

namespace {

AfskParams toneParams(const ToneOptions& o, double sampleRate) {
    return AfskParams{.sampleRate = sampleRate, .baud = o.baud, .mark = o.mark, .shift = o.shift,
                      .reverse = o.reverse};
}

constexpr double idleSeconds = 0.5;

// Tones at or above half the sample rate would fold back onto others.
bool tonesFit(const ToneOptions& o, double sampleRate, const std::string& path) {
    // The higher tone is mark + shift: 2125 + 170 = 2295 Hz needs a rate above 4590 Hz, and
    // exactly 4590 is refused.
    if (o.mark + o.shift < sampleRate / 2) return true;
    std::fprintf(stderr, "zep: %s: the tones need a sample rate above %g Hz\n", path.c_str(), 2 * (o.mark + o.shift));
    return false;
}

}  // namespace

int encodeToFile(const ToneOptions& options, std::FILE* text, const std::string& outPath) {
    if (!tonesFit(options, options.sampleRate, outPath)) return 1;
    AfskModulator m = createModulator(toneParams(options, options.sampleRate));
    std::vector<float> samples;
    modulateIdle(m, idleSeconds, samples);
    // Puts the receiver in letters, which matches `figures` starting false.
    modulateCode(m, LTRS, samples);
    bool figures = false;
    for (int c; (c = std::fgetc(text)) != EOF;) {
        if (c == CR) continue;  // a line ends with LF; the CR LF on the air come from it
        // encodeBaudot answers CR with codes 2, 8 and LTRS, so one LF becomes a whole line end.
        const auto ch = static_cast<std::uint8_t>(c == LF ? CR : c);
        for (const std::uint8_t code : encodeBaudot(ch, figures)) modulateCode(m, code, samples);
    }
    modulateIdle(m, idleSeconds, samples);
    if (const std::string reason = writeRecording(outPath, samples, options.sampleRate); !reason.empty()) {
        std::fprintf(stderr, "zep: %s: %s\n", outPath.c_str(), reason.c_str());
        return 1;
    }
    return 0;
}

int decodeFile(const ToneOptions& options, bool afc, const std::string& inPath, std::FILE* text) {
    Recording rec;
    if (const std::string reason = readRecording(inPath, rec); !reason.empty()) {
        std::fprintf(stderr, "zep: %s: %s\n", inPath.c_str(), reason.c_str());
        return 1;
    }
    if (!tonesFit(options, rec.sampleRate, inPath)) return 1;
    AfskParams params = toneParams(options, rec.sampleRate);
    params.afc = afc;
    AfskDemodulator d = createDemodulator(params);
    std::vector<std::uint8_t> codes;
    demodulate(d, rec.samples, codes);
    std::int16_t figures = lettersColumn;
    std::string out;
    for (const std::uint8_t code : codes) {
        // Unshift on space is on: figures last only to the next space or LF unless FIGS comes
        // again.
        const std::string s = decodeBaudot(code, figures, true);
        // Drops the CR of the pair sent at a line end, leaving LF alone.
        if (s != "\r") out += s;
    }
    std::fwrite(out.data(), 1, out.size(), text);
    if (std::fflush(text) != 0) return 1;
    if (rec.promisedSeconds > 0) {
        // What it holds is copied; the rest is missing, and the exit status says so.
        std::fprintf(stderr, "zep: %s: cut short: it holds %.1f s of the %.1f s its header gives\n", inPath.c_str(),
                     static_cast<double>(rec.samples.size()) / rec.sampleRate, rec.promisedSeconds);
        return 1;
    }
    return 0;
}
