/*
 * Sets up and retunes the tone filters, and replays the stored baseband through a new pair so that
 * past elements can be read at other tones.
 */
#include "tu/tonefilter.h"

#include <algorithm>
#include <numbers>

ToneFilter createToneFilter(double hz, double rate, int length) {
    ToneFilter f;
    f.ring.assign(static_cast<std::size_t>(std::max(1, length)), {});
    tuneToneFilter(f, hz, rate);
    return f;
}

// Oscillator phase, ring and sum are left alone, so the mixer turns on without a jump.
void tuneToneFilter(ToneFilter& f, double hz, double rate) {
    const double w = -2 * std::numbers::pi * hz / rate;
    f.stepRe = std::cos(w);
    f.stepIm = std::sin(w);
}

ElementHistory createElementHistory(std::size_t atLeast) {
    // A power of two lets `index & mask` stand for the remainder: 1000 asked gives 1024, mask
    // 1023.
    std::size_t size = 1;
    while (size < atLeast) size *= 2;
    ElementHistory h;
    h.ring.assign(size, {});
    h.baseband.assign(size, {});
    h.mask = static_cast<std::int64_t>(size - 1);
    return h;
}

void refilterHistory(ElementHistory& h, std::int64_t from, ToneFilter& mark, ToneFilter& space) {
    const auto length = static_cast<std::int64_t>(mark.ring.size());
    // Starts one filter length early to fill the rings before the first output kept; the history
    // must still hold those samples.
    for (std::int64_t i = std::max<std::int64_t>(0, from - length); i < h.next; ++i) {
        const std::complex<double> z = h.baseband[static_cast<std::size_t>(i & h.mask)];
        const std::complex<double> m = toneFilterSample(mark, z), s = toneFilterSample(space, z);
        if (i >= from) h.ring[static_cast<std::size_t>(i & h.mask)] = Element{m, s};
    }
}
