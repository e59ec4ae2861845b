// The AFC: where the station's tones are, from where they are set. It finds a pair of tones at
// the set shift in the averaged spectrum, both standing out of the noise (one tone alone, a
// carrier or a neighbour's mark, is no pair), the one nearest the set tones; it moves there
// only while nothing is being copied, and never leaves a signal it copies for another. While
// characters are copied it follows their phases: the mistuning left turns each tone from
// element to element.
#pragma once

#include <complex>

#include "tu/bandlevels.h"

struct Afc {
    bool enabled = true;
    double range = 100;    // Hz either way of the set tones
    double fineReachHz = 8;  // the characters' phases follow the tones this far: a third of the baud
    double offsetHz = 0;   // where the tones are heard, from where they are set
    double pullHz = 0;     // the mistuning left, element to element, averaged
    int settled = 0;       // characters copied since the tones last moved far
    bool tonesHeard = false;  // a pair of tones stands clear of the noise
    bool spectrumAgrees = false;  // ... where the tones are set now: the phases may follow it
    // The mark tone's phase as the last character left it, for the next: with a sender that
    // keeps it across the space elements between, it stands still over any pause where the
    // tones are right, and turns where they are not.
    std::complex<double> markPhase{};
    double markPhaseAt = 0;  // seconds, at that character's start
    bool markPhaseKnown = false;
};

// What one character copied tells the AFC.
struct CharacterTurn {
    double neighboursHz = 0;  // the turn neighbouring elements of one tone show, in Hz
    bool coherent = false;    // the sender keeps the mark tone's phase across the space elements
    std::complex<double> markPhase{};  // the mark tone's phase at the character's start, then
    std::complex<double> markPhaseAfter{};  // ... at its end, carried over its space elements
    double startSeconds = 0;
};

// What the spectrum shows after a block: whether a pair stands clear, and where.
struct AfcScan {
    bool found = false;
    double offsetHz = 0;
};
// `markHz` and `spaceHz` are the set tones from the baseband's centre; of the pairs standing
// clear, the strongest, or, copying, the strongest within reach of `nearHz` (an offset, as
// offsetHz).
AfcScan scanForTones(Afc& a, const Spectrum& s, double markHz, double spaceHz, double baud, double nearHz);
// The tones move to the pair found, if it stands far enough from them; true when they moved.
bool afcAcquire(Afc& a, const AfcScan& scan);
// A character copied; returns the move to make now (0 for none).
double afcFollow(Afc& a, const CharacterTurn& c);
// The phases carried are no longer those of the tones where they now stand.
inline void afcForgetPhase(Afc& a) { a.markPhaseKnown = false; }
