// What the modulator and the demodulator of the software terminal unit share: the tones and
// the framing of a line of tones, and a received character as a record. Includes only the
// standard library.
#pragma once

#include <cstdint>

struct AfskParams {
    double sampleRate = 48000;
    double baud = 45.45;
    double mark = 2125;   // Hz
    double shift = 170;   // space = mark + shift
    bool reverse = false; // mark and space tones swapped
    int dataElements = 5;  // between start and stop: the data bits, LSB first, then any parity bit
    double stopElements = 1.5;  // sent; the demodulator takes any stop of one element or more
    double level = 0.5;   // peak amplitude, full scale 1
    bool afc = true;      // the demodulator finds and follows the signal near the set tones
};

inline double markTone(const AfskParams& p) { return p.reverse ? p.mark + p.shift : p.mark; }
inline double spaceTone(const AfskParams& p) { return p.reverse ? p.mark : p.mark + p.shift; }

// A received character: its dataElements bits, LSB first; `framingError` when its stop
// element was not mark; `isBreak` when the line stood at space for the whole character and
// its stop (bits 0 then, framingError set too).
struct AfskCharacter {
    std::uint16_t bits = 0;
    bool framingError = false;
    bool isBreak = false;
    friend bool operator==(const AfskCharacter&, const AfskCharacter&) = default;
};
