// One tone's matched filter: the baseband mixed down to the tone and summed over one element,
// the matched filter of a keyed tone; and the history of both tones' outputs, from which the
// framer and the character decision read each element (the output at its last sample).
// Per sample, inline: every baseband sample passes through both filters.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

// |z| without std::abs's guard against overflow, which no sum here comes near.
inline double magnitude(std::complex<double> z) { return std::sqrt(std::norm(z)); }

struct ToneFilter {
    double stepRe = 1, stepIm = 0;
    double oscRe = 1, oscIm = 0;
    std::vector<std::complex<double>> ring;  // the last `length` mixed samples
    std::complex<double> sum{};
    std::size_t pos = 0;
};

ToneFilter createToneFilter(double hz, double rate, int length);
// The mixer moved to `hz` from the baseband's centre; the sum goes on.
void tuneToneFilter(ToneFilter& f, double hz, double rate);

inline std::complex<double> toneFilterSample(ToneFilter& f, std::complex<double> z) {
    const std::complex<double> mixed{z.real() * f.oscRe - z.imag() * f.oscIm, z.real() * f.oscIm + z.imag() * f.oscRe};
    const double re = f.oscRe * f.stepRe - f.oscIm * f.stepIm;
    f.oscIm = f.oscRe * f.stepIm + f.oscIm * f.stepRe;
    f.oscRe = re;
    f.sum += mixed - f.ring[f.pos];
    f.ring[f.pos] = mixed;
    if (++f.pos == f.ring.size()) {
        // The rotator drifts off the unit circle by rounding, and the running sum away from
        // the sum of what the ring holds.
        f.pos = 0;
        const double length = std::sqrt(f.oscRe * f.oscRe + f.oscIm * f.oscIm);
        f.oscRe /= length;
        f.oscIm /= length;
        // Summed apart from `f.sum`, which the ring might alias for all the compiler knows.
        std::complex<double> even{}, odd{};
        std::size_t k = 0;
        for (; k + 1 < f.ring.size(); k += 2) {
            even += f.ring[k];
            odd += f.ring[k + 1];
        }
        if (k < f.ring.size()) even += f.ring[k];
        f.sum = even + odd;
    }
    return f.sum;
}

// One element as both filters give it.
struct Element {
    std::complex<double> mark, space;
};

// Both filters' outputs by baseband index, for the last `size` samples (a power of two), and
// the baseband they came from, so that they can be made again for other tones.
struct ElementHistory {
    std::vector<Element> ring;
    std::vector<std::complex<double>> baseband;
    std::int64_t mask = 0;
    std::int64_t next = 0;  // the index of the next sample
};

ElementHistory createElementHistory(std::size_t atLeast);
inline void historyPush(ElementHistory& h, std::complex<double> z, std::complex<double> mark, std::complex<double> space) {
    const auto i = static_cast<std::size_t>(h.next & h.mask);
    h.ring[i] = Element{mark, space};
    h.baseband[i] = z;
    ++h.next;
}
// The filters' outputs from `from` on made again by `mark` and `space` (fresh filters, tuned
// anew), which go on from the newest sample.
void refilterHistory(ElementHistory& h, std::int64_t from, ToneFilter& mark, ToneFilter& space);
// The filters' outputs at sample `index` (which the history still holds).
inline const Element& historyAt(const ElementHistory& h, std::int64_t index) {
    return h.ring[static_cast<std::size_t>(index & h.mask)];
}
