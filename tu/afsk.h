// The software terminal unit's signal processing: AFSK tones for 5- to 9-element codes framed
// as on a teletype line (one start element of space, the data elements LSB first, stop
// elements of mark, idle mark), and the demodulator that turns sampled audio back into those
// codes. Data in, data out over sample buffers; no device, no clock; the standard library only.
// The modulator, the demodulator's chain and what they share, for their users.
#pragma once

#include "tu/afskparams.h"   // IWYU pragma: export
#include "tu/demodulator.h"  // IWYU pragma: export
#include "tu/modulator.h"    // IWYU pragma: export
