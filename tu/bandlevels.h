// The one spectral estimator of the baseband: Hann-windowed blocks of some 4 Hz resolution
// (a quarter second each) over the band within `halfBandHz` of the centre (the baseband
// low-pass filtered and decimated to narrow it so far, which costs less than a wider block
// would; what lies beyond is filtered out, not folded in), their power averaged over about a
// second for the AFC and the squelch, and each block's own for the band scope. Frequencies are
// from the baseband's centre; powers are in the units of the baseband's squared amplitude.
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

struct Spectrum {
    int decimation = 1;    // baseband samples to each of the spectrum's
    double rate = 0;       // of the spectrum's samples
    std::vector<double> taps;  // the low-pass filter's, before decimating
    // The baseband for the next block, after the last `taps.size() - 1` samples of the one
    // before (silence at first): filtered and decimated all at once when the block is in.
    std::vector<std::complex<double>> pending;
    std::size_t blockInputs = 0;  // ... that many then
    std::size_t size = 0;  // of a block, a power of two
    std::vector<std::complex<double>> block;
    std::vector<double> window;
    std::vector<std::complex<double>> passTurns;  // the FFT's, pass after pass from the third
    std::vector<std::pair<std::size_t, std::size_t>> swaps;  // into the bit-reversed order
    std::vector<double> latest;    // the last block's power by bin
    bool anyBlock = false;         // ... once there is one
    std::vector<double> averaged;  // over about a second
    std::vector<double> averagedUpTo;  // its running sums over two turns of the bins, for sums near a frequency
    int blocks = 0;                // averaged since the last start afresh
    double blockEnergy = 0;        // of the last block, against `averagedEnergy`
    double averagedEnergy = 0;     // of the averaged spectrum before the last block
};

Spectrum createSpectrum(double basebandRate, double binHz, double halfBandHz);
// The block that is in filtered, decimated and taken into the spectra; true.
bool spectrumBlockDone(Spectrum& s);
// Takes one baseband sample; true when it completed a block, and the spectra were renewed.
inline bool spectrumSample(Spectrum& s, std::complex<double> z) {
    s.pending.push_back(z);
    return s.pending.size() == s.blockInputs && spectrumBlockDone(s);
}
// The average starts afresh: what it held came from what is no longer there.
void restartSpectrum(Spectrum& s);
double spectrumBinHz(const Spectrum& s);
// The averaged power within `halfWidthHz` of `hz`. Inline: the AFC asks some thousand times a
// block, so it is rounded and wrapped by hand, the library's rounding, a remainder and a
// division being slow for that.
inline double spectrumPowerNear(const Spectrum& s, double hz, double halfWidthHz) {
    const double perBin = static_cast<double>(s.size) / s.rate;
    const auto n = static_cast<long>(s.size);
    const auto roundOf = [](double x) {
        const double y = x + 0.5;
        const auto t = static_cast<long>(y);
        return static_cast<double>(t) > y ? t - 1 : t;
    };
    const long reach = std::min(roundOf(halfWidthHz * perBin), n / 2 - 1);
    // From the first bin of the sum, in [0, n), across the wrap by the second turn.
    long first = roundOf(hz * perBin) - reach;
    if (first < 0) first += n;
    if (first < 0 || first >= n) first = ((first % n) + n) % n;
    return s.averagedUpTo[static_cast<std::size_t>(first + 2 * reach + 1)] - s.averagedUpTo[static_cast<std::size_t>(first)];
}
// The last block's level in dB at `bins` points evenly from `lowHz` to `highHz`, each the
// strongest bin within half a point of it, 0 dB being a baseband tone of amplitude `fullScale`
// (the low-pass filter's own response taken out).
void spectrumLevels(const Spectrum& s, double lowHz, double highHz, int bins, double fullScale, float* db);
