// The software terminal unit's transmitter: phase-continuous FSK whose frequency moves between
// the tones along a raised cosine over a fraction of an element, so the keying makes no clicks
// and no splatter. Samples appended to a buffer; no device, no clock.
#pragma once

#include <cstdint>
#include <vector>

#include "tu/afskparams.h"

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
