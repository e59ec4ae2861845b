#include "tu/squelch.h"

namespace {

constexpr double clearQuality = 0.85, clearSnr = 8;
// A character's tones against the noise: noise alone frames characters of 1.5 to 4 (the
// noise being learnt low from the lesser tone), a signal copied at -10 dB some 6.
constexpr double toned = 3;
constexpr int gone = 2;
constexpr double strongSnr = 20, strongQuality = 0.7;
// A signal's pair shows a contrast of 1 plus its element SNR in each tone: some 3 for the
// weaker tone of a weak one, 25 for a signal at -5 dB; one tone alone shows 1 in the other,
// and noise framed as a character now and then 20.
constexpr double clearContrast = 12, confirmingContrast = 6, heldContrast = 2, contrastShare = 0.3;

}  // namespace

SquelchVerdict squelchCharacter(Squelch& s, bool tonesHeard, const CharacterEvidence& c) {
    s.toneless = c.tones >= toned ? 0 : s.toneless + 1;
    SquelchVerdict v;
    v.restartSpectrum = s.toneless >= gone;
    if (c.contrastKnown) s.contrast += contrastShare * (c.contrast - s.contrast);
    const bool clear = s.toneless == 0 && c.quality >= clearQuality && c.snr >= clearSnr && c.contrastKnown &&
                       c.contrast >= clearContrast;
    // Open, it holds while the characters hold both tones: when the signal ends, the first
    // character without them closes it, and the spectrum, still showing the tones a while,
    // starts afresh. Closed, one clear character is held back until the next one tells it
    // was a signal's, with both tones there too (or, with the demodulator, the line idling
    // after it): noise makes one now and then, all but never followed by such another.
    const bool wasOpen = s.open;
    const bool confirms = s.toneless == 0 && c.contrastKnown && c.contrast >= confirmingContrast;
    s.open = s.toneless == 0 && ((s.open && s.contrast >= heldContrast) || tonesHeard || (confirms && s.holding));
    if (s.open && !wasOpen) v.printHeld = s.holding;
    s.holding = !s.open && clear;
    v.hold = s.holding;
    // Where the tones stand well clear of the noise every character of theirs is clear too: a
    // murky one was framed across the signal's end, or in a fade it cannot be copied through.
    v.print = s.open && (c.snr < strongSnr || c.quality >= strongQuality);
    return v;
}
