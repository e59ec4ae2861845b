// The software terminal unit's receiver: a chain of small objects over the samples, each
// with its own file.
//
//   downconverter  the audio mixed down around the middle of the set tones and decimated
//   tone filters   each tone mixed to 0 Hz and summed over one element, the matched filter
//   spectrum       the baseband's averaged spectrum, for the AFC, the squelch and the band scope
//   AFC            where the station's tones are: a pair at the set shift, then their phases
//   levels         each tone's level and the noise's, the automatic threshold
//   framer         where characters start, whatever the stop length and the idle between
//   decision       the data bits, each alone or together as the sender's phases allow
//   squelch        what noise frames is held back
//
// The chain runs sample by sample, so what it copies does not depend on how the audio is cut
// into pieces. A character leaves it as a record.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tu/afc.h"
#include "tu/afskparams.h"
#include "tu/decision.h"
#include "tu/downconverter.h"
#include "tu/framer.h"
#include "tu/levels.h"
#include "tu/bandlevels.h"
#include "tu/squelch.h"
#include "tu/tonefilter.h"

struct AfskDemodulator {
    AfskParams params;
    double centreHz = 0;  // of the baseband: the middle of the set tones
    Downconverter front;
    double rate = 0;      // baseband samples per second
    double element = 1;   // baseband samples per element, fractional
    ToneFilter markFilter, spaceFilter;
    ElementHistory history;
    Spectrum spectrum;
    Afc afc;
    ToneLevels levels;
    PhaseModel phases;
    Framer framer;
    Squelch squelch;
    std::int64_t printedUpTo = 0;  // the last sample of the last character given out
    int unheard = 0;               // characters since one was given out or tones were heard
    int murky = 0;                 // characters held back in a row though the squelch is open
    AfskCharacter heldBack;        // the squelch's, until the next character or the idle after it tells
    std::int64_t heldStopEnd = 0;
    // The indicator's levels: each filter's peak power, falling back over some 0.2 s; and what
    // makes their amplitudes full scale 1.
    double markPeak = 0, spacePeak = 0;
    double peakFall = 1, levelScale = 1;
    std::vector<std::complex<double>> baseband;  // the piece being worked on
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
inline void demodulate(AfskDemodulator& d, std::span<const float> samples, std::vector<std::uint8_t>& codes) {
    std::vector<AfskCharacter> characters;
    demodulate(d, samples, characters);
    for (const AfskCharacter& c : characters)
        codes.push_back(static_cast<std::uint8_t>((c.bits & 0x1F) | (c.framingError ? 0x80 : 0)));
}
AfskTuning demodulatorTuning(const AfskDemodulator& d);
// The band's levels in dB below full scale at `bins` points from `lowHz` to `highHz` (audio
// frequencies), from the last quarter second; false when the band lies outside what the
// demodulator hears, or it has not heard a quarter second yet (nothing written then).
bool demodulatorSpectrum(const AfskDemodulator& d, double lowHz, double highHz, int bins, float* db);
// The audio band the demodulator hears, for a band scope: centre ± this.
double demodulatorHalfBandHz(const AfskDemodulator& d);
// Moves the set tones (mark, and space with it) by `hz`; what the AFC had found starts afresh.
void retuneDemodulator(AfskDemodulator& d, double hz);
// A new demodulator for other framing starts where the old one's AFC stood (`hz`, as
// demodulatorTuning's offsetHz), so a change of speed does not lose the signal.
void startDemodulatorAt(AfskDemodulator& d, double hz);
