// The one spectral estimator of the baseband: Hann-windowed blocks of some 4 Hz resolution
// (a quarter second each) over the band within `halfBandHz` of the centre (the baseband
// low-pass filtered and decimated to narrow it so far, which costs less than a wider block
// would; what lies beyond is filtered out, not folded in), their power averaged over about a
// second for the AFC and the squelch, and each block's own for the band scope. Frequencies are
// from the baseband's centre; powers are in the units of the baseband's squared amplitude.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

struct Spectrum {
    int decimation = 1;    // baseband samples to each of the spectrum's
    double rate = 0;       // of the spectrum's samples
    std::vector<double> taps;  // the low-pass filter's, before decimating
    // The last baseband samples, a ring as long as the taps written twice over, so that the
    // last `taps.size()` of them always stand in a row.
    std::vector<std::complex<double>> recent;
    std::size_t recentPos = 0;
    int since = 0;         // baseband samples since the last of the spectrum's
    std::size_t size = 0;  // of a block, a power of two
    std::vector<std::complex<double>> block;
    std::vector<double> window;
    std::vector<std::complex<double>> twiddles;
    std::vector<std::size_t> reversed;
    std::vector<double> latest;    // the last block's power by bin
    bool anyBlock = false;         // ... once there is one
    std::vector<double> averaged;  // over about a second
    std::vector<double> averagedUpTo;  // its running sums over two turns of the bins, for sums near a frequency
    int blocks = 0;                // averaged since the last start afresh
    double blockEnergy = 0;        // of the last block, against `averagedEnergy`
    double averagedEnergy = 0;     // of the averaged spectrum before the last block
};

Spectrum createSpectrum(double basebandRate, double binHz, double halfBandHz);
// Takes one baseband sample; true when it completed a block, and the spectra were renewed.
bool spectrumBlockDone(Spectrum& s);
std::complex<double> spectrumFiltered(const Spectrum& s);
inline bool spectrumSample(Spectrum& s, std::complex<double> z) {
    const std::size_t n = s.taps.size();
    s.recent[s.recentPos] = s.recent[s.recentPos + n] = z;
    if (++s.recentPos == n) s.recentPos = 0;
    if (++s.since < s.decimation) return false;
    s.since = 0;
    s.block.push_back(spectrumFiltered(s) * s.window[s.block.size()]);
    return s.block.size() == s.size && spectrumBlockDone(s);
}
// The average starts afresh: what it held came from what is no longer there.
void restartSpectrum(Spectrum& s);
double spectrumBinHz(const Spectrum& s);
// The averaged power within `halfWidthHz` of `hz`.
double spectrumPowerNear(const Spectrum& s, double hz, double halfWidthHz);
// The last block's level in dB at `bins` points evenly from `lowHz` to `highHz`, each the
// strongest bin within half a point of it, 0 dB being a baseband tone of amplitude `fullScale`
// (the low-pass filter's own response taken out).
void spectrumLevels(const Spectrum& s, double lowHz, double highHz, int bins, double fullScale, float* db);
