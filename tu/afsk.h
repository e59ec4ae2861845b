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

// Mark and space detectors (mixing to baseband, then a moving sum one element long: the
// matched filter for a keyed tone), a decision (mark - space) / (mark + space) that does not
// depend on the level, and the UART: start on a mark-to-space crossing, each element sampled
// where the filter has seen exactly that element. A character whose stop element is not mark
// comes out as 0x80 | code, as the serial device marks a damaged character. The sampling
// instants are settled once the whole character is in: the offset, within a quarter element
// of the start crossing, at which all seven elements stand clearest, so one noisy crossing
// does not misplace every element.
struct AfskDemodulator {
    AfskParams params;
    int window = 1;  // samples in one element, rounded
    std::complex<double> markStep{1, 0}, spaceStep{1, 0};
    std::complex<double> markOsc{1, 0}, spaceOsc{1, 0};
    std::vector<std::complex<double>> markRing, spaceRing;
    std::complex<double> markSum{}, spaceSum{};
    int ringPos = 0;
    std::int64_t sampleIndex = 0;
    std::vector<float> history;  // the decisions of the last few elements, by sample index
    double lastDecision = 1;
    bool inCharacter = false;
    double startTime = 0;  // sample index of the start crossing
    bool startChecked = false;
};

// A received character: its dataElements bits, LSB first; `framingError` when its stop
// element was not mark; `isBreak` when the line stood at space for the whole character and
// its stop (bits 0 then, framingError set too).
struct AfskCharacter {
    std::uint16_t bits = 0;
    bool framingError = false;
    bool isBreak = false;
    friend bool operator==(const AfskCharacter&, const AfskCharacter&) = default;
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
