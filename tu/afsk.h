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
    double stopElements = 1.5;
    double level = 0.5;   // peak amplitude, full scale 1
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
// One character: start, code's five bits (LSB first), stop.
void modulateCode(AfskModulator& m, std::uint8_t code, std::vector<float>& out);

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

AfskDemodulator createDemodulator(const AfskParams& params);
// Codes completed in `samples` appended to `codes`.
void demodulate(AfskDemodulator& d, std::span<const float> samples, std::vector<std::uint8_t>& codes);
