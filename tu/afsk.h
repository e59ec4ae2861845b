// The software terminal unit's signal processing: AFSK tones for 5-bit codes framed as on a
// teletype line (one start element of space, five data elements LSB first, stop elements of
// mark, idle mark), and the demodulator that turns sampled audio back into those codes.
// Data in, data out over sample buffers; no device, no clock. Includes only the standard
// library.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

struct AfskParams {
    double sampleRate = 48000;
    double baud = 45.45;
    double mark = 2125;   // Hz
    double shift = 170;   // space = mark + shift
    bool reverse = false; // mark and space tones swapped
    int dataElements = 5;  // between start and stop: the data bits, LSB first, then any parity bit
    double stopElements = 1.5;
    double level = 0.5;   // peak amplitude, full scale 1
    bool afc = true;      // the demodulator finds and follows the signal near the set tones
};

double markTone(const AfskParams& p);
double spaceTone(const AfskParams& p);

// Phase-continuous FSK whose frequency moves between the tones along a raised cosine over a
// fraction of an element, so the keying makes no clicks and no splatter.
struct AfskModulator {
    AfskParams params;
    double phase = 0;         // radians
    double markness = 1;      // 1 mark, 0 space: where the frequency stands now
    double elementClock = 0;  // samples owed to or taken from the next element, fractional
};

AfskModulator createModulator(const AfskParams& params);
// `elements` element times of mark or space.
void modulateElements(AfskModulator& m, bool mark, double elements, std::vector<float>& out);
void modulateIdle(AfskModulator& m, double seconds, std::vector<float>& out);
// One character: start, the low dataElements bits of `bits` (LSB first), stop.
void modulateCharacter(AfskModulator& m, std::uint16_t bits, std::vector<float>& out);
// The same for a 5-bit code.
inline void modulateCode(AfskModulator& m, std::uint8_t code, std::vector<float>& out) {
    modulateCharacter(m, code, out);
}

// A received character: its dataElements bits, LSB first; `framingError` when its stop
// element was not mark; `isBreak` when the line stood at space for the whole character and
// its stop (bits 0 then, framingError set too).
struct AfskCharacter {
    std::uint16_t bits = 0;
    bool framingError = false;
    bool isBreak = false;
    friend bool operator==(const AfskCharacter&, const AfskCharacter&) = default;
};

// The demodulator. The audio is mixed down around the middle of the set tones and decimated
// to a few kHz; there the mark and space tones (moved by the AFC) are mixed to baseband and
// summed over one element, the matched filter for a keyed tone. A character is framed once it
// is all in: from a mark-to-space crossing (or, back to back, where the sender's cadence puts
// it), at the start instant within half an element where its elements (the mark before it,
// start, data, stop) stand clearest, each tone weighed against its own level (the automatic
// threshold). Below a strong signal its data are then decided over the whole character: the
// tones are phase-continuous, so each tone's elements add up in phase, which a detector of
// one element at a time cannot use. A character whose stop element lacks its mark tone comes
// out as 0x80 | code, as the serial device marks a damaged character. The AFC finds the two
// tones in an averaged spectrum within 100 Hz of the set tones and then follows their phase
// from character to character. The squelch holds back what noise frames: it opens on the
// tones standing out of that spectrum, or on one clear character, and closes as soon as the
// characters hold no tones above the noise.
struct AfskDemodulator {
    AfskParams params;
    int decimation = 1;      // input samples per baseband sample
    double rate = 0;         // baseband samples per second
    double element = 1;      // baseband samples per element, fractional
    int window = 1;          // the matched filter's length, element rounded
    std::complex<double> frontStep{1, 0}, frontOsc{1, 0}, dump{};
    int dumpCount = 0;
    std::complex<double> markStep{1, 0}, spaceStep{1, 0}, afcStep{1, 0};
    std::complex<double> markOsc{1, 0}, spaceOsc{1, 0}, afcOsc{1, 0};
    std::vector<std::complex<double>> markRing, spaceRing;
    std::complex<double> markSum{}, spaceSum{};
    int ringPos = 0;
    std::int64_t index = 0;  // of the next baseband sample
    // The filters' outputs and the decisions of the last characters, by baseband index.
    std::vector<std::complex<double>> markHistory, spaceHistory;
    std::vector<float> decisions;
    // The AFC's averaged spectrum of the baseband, and where it finds the tones.
    std::vector<std::complex<double>> block;
    std::vector<double> spectrum;
    int blocksSeen = 0;
    double afcHz = 0;
    double pullHz = 0;        // the mistuning left, element to element, averaged
    int settled = 0;          // characters since the AFC last moved the tones far
    bool tonesHeard = false;  // a pair of tones stands clear of the noise
    // Element powers as the decisions find them: each tone's, and the noise's.
    double markPower = 0, spacePower = 0, noisePower = 0;
    double markLevel = 0, spaceLevel = 0;  // for the tuning indicator, full scale 1
    // Framing.
    std::int64_t scanFrom = 0;
    double earliestStart = 0;
    double lastStart = 0;     // of the last character framed
    bool inCadence = false;   // ... and its stop element was mark
    bool flywheel = false;    // the cadence's instant looked at without a crossing there
    // The tones' phases as the characters so far leave them, for the next character.
    std::complex<double> markPhase{}, spacePhase{};
    bool phasesKnown = false;
    int lastSpaces = 0, lastDataMarks = 0;  // in the last character
    bool pending = false;
    double candidate = 0;        // start instant, baseband index
    std::int64_t crossingIndex = 0;  // where the crossing that found it stands
    std::int64_t evaluateAt = 0;
    // Squelch.
    bool open = false;
    int toneless = 0;  // characters in a row that held neither tone at its level
    // Samples that were not finite numbers (NaN, infinity), taken as silence.
    std::int64_t nonFiniteSamples = 0;
};

// What the demodulator hears, for a tuning indicator.
struct AfskTuning {
    double markLevel = 0;   // amplitude at the mark tone (as found), full scale 1
    double spaceLevel = 0;  // ... at the space tone
    double offsetHz = 0;    // where the tones are heard, from where they are set (AFC)
    bool signal = false;    // the squelch is open: characters are being copied
};

AfskDemodulator createDemodulator(const AfskParams& params);
// Characters completed in `samples` appended to `characters`.
void demodulate(AfskDemodulator& d, std::span<const float> samples, std::vector<AfskCharacter>& characters);
// 5-bit codes as the serial device gives them: 0x80 | code for a character with a framing error.
void demodulate(AfskDemodulator& d, std::span<const float> samples, std::vector<std::uint8_t>& codes);
AfskTuning demodulatorTuning(const AfskDemodulator& d);
// Moves the set tones (mark, and space with it) by `hz`; what the AFC had found starts afresh.
void retuneDemodulator(AfskDemodulator& d, double hz);
// A new demodulator for other framing starts where the old one's AFC stood (`hz`, as
// demodulatorTuning's offsetHz), so a change of speed does not lose the signal.
void startDemodulatorAt(AfskDemodulator& d, double hz);
