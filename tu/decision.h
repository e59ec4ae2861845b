// The character decision: a character's elements (the mark before it, start, data, stop)
// decided together where that beats deciding each alone. Each tone's elements are added up
// with the phases the sender gives them, learnt from the characters decided so far (the phase
// model): a tone turns by the mistuning left from one element to the next, and by a fixed
// angle for each element of the other tone between, 2 pi shift / baud for a phase-continuous
// sender and nought for two free-running oscillators. A sender that jumps in phase at each
// change of tone keeps a tone's phase only within a run of it; one that keeps nothing is
// decided element by element. Each tone at its own amplitude in noise of the power found: the
// log-likelihood of a tone of known amplitude and unknown phase.
#pragma once

#include <array>
#include <complex>
#include <cstdint>

#include "tu/levels.h"

inline constexpr int maxCharacterElements = 12;  // the mark before, start, 9 data, stop

struct TonePhases {
    // For two elements of the tone with g elements of the other tone between (g = 0: neighbours),
    // the sum of the later one times the earlier one's conjugate, and of their magnitudes' product.
    std::array<std::complex<double>, maxCharacterElements> turn{};
    std::array<double, maxCharacterElements> weight{};
    std::array<double, maxCharacterElements> pairs{};
    double perElement = 0;  // radians from one element to the next: the mistuning left
    double perOther = 0;    // radians for each element of the other tone between
    bool withinRuns = false;  // the tone keeps its phase from one element to the next
    bool acrossGaps = false;  // ... and across the other tone's elements, as modelled
};

struct PhaseModel {
    TonePhases mark, space;
};

// The elements of a character decided `marks` (bit k: element k was mark), learnt from.
void learnPhases(PhaseModel& m, const Element* elements, int count, std::uint32_t marks);
void forgetPhases(PhaseModel& m);
// The data bits of the character whose `dataElements + 3` elements are `elements`, decided
// together as the model and the levels allow.
std::uint16_t decideTogether(const PhaseModel& m, const ToneLevels& l, const Element* elements, int dataElements);
