// The squelch: what noise frames is held back. It opens on a pair of tones standing out of the
// spectrum, or on one clear character of both tones (so a strong signal prints from its first
// character, before the spectrum has seen it), and stays open while the characters hold tones
// and both of them. The
// spectrum is averaged over a second or so and would hold it open that long after the tones
// go; the characters tell it at once: one whose tones stand no higher than noise's is held
// back, and after two the spectrum starts afresh.
#pragma once

struct Squelch {
    bool open = false;
    int toneless = 0;  // characters in a row that held neither tone above the noise
    bool holding = false;  // a clear character is held back
    double contrast = 0;  // the characters' contrast, averaged
};

// What a character framed shows of the signal.
struct CharacterEvidence {
    double quality = 0;  // 1 every element clear; noise some 0.5
    double tones = 0;    // the decided tones' power in it against the noise's: noise alone 1.5 to 3
    double contrast = 0;  // the weaker tone's power where keyed against where not: one tone alone 1
    bool contrastKnown = false;  // ... measured over more than one element of each tone
    double snr = 0;      // the tones' element SNR as learnt
};

struct SquelchVerdict {
    bool print = false;
    bool printHeld = false;  // the character held back is the signal's: given out before this one
    bool hold = false;       // this one is held back for the next to tell
    bool restartSpectrum = false;  // the tones are gone
};
SquelchVerdict squelchCharacter(Squelch& s, bool tonesHeard, const CharacterEvidence& c);
