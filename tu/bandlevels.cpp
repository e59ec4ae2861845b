#include "tu/bandlevels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;
constexpr double averagedShare = 0.25;  // of each new block: some four blocks, a second

// In place, radix 2, over the block's reals and imaginaries as the standard lays a complex
// out: through the complex type itself the compiler keeps each product on the stack. The
// first two passes turn by 1 and -i alone, and each later pass reads its own turns in a row.
void fft(Spectrum& s) {
    std::vector<std::complex<double>>& x = s.block;
    const std::size_t n = s.size;
    for (const auto& [i, j] : s.swaps) std::swap(x[i], x[j]);
    double* v = reinterpret_cast<double*>(x.data());
    const auto butterfly = [](double* a, double* b, double re, double im) {
        b[0] = a[0] - re;
        b[1] = a[1] - im;
        a[0] += re;
        a[1] += im;
    };
    if (n >= 2)
        for (std::size_t i = 0; i < n; i += 2) butterfly(v + 2 * i, v + 2 * i + 2, v[2 * i + 2], v[2 * i + 3]);
    if (n >= 4)
        for (std::size_t i = 0; i < n; i += 4) {
            butterfly(v + 2 * i, v + 2 * i + 4, v[2 * i + 4], v[2 * i + 5]);
            double* b = v + 2 * i + 6;
            butterfly(v + 2 * i + 2, b, b[1], -b[0]);
        }
    const double* w = reinterpret_cast<const double*>(s.passTurns.data());
    for (std::size_t len = 8; len <= n; w += len, len <<= 1) {
        const std::size_t half = len / 2;
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < half; ++k) {
                double* b = v + 2 * (i + k + half);
                const double wr = w[2 * k], wi = w[2 * k + 1];
                butterfly(v + 2 * (i + k), b, b[0] * wr - b[1] * wi, b[0] * wi + b[1] * wr);
            }
    }
}

// Bin of `hz` from the centre, wrapped into the block.
std::size_t binOf(const Spectrum& s, long k) {
    const auto n = static_cast<long>(s.size);
    return static_cast<std::size_t>(((k % n) + n) % n);
}

// The filter's response at `hz` (its taps sum to 1).
double filterGain(const Spectrum& s, double hz) {
    std::complex<double> sum{};
    const double w = -twoPi * hz / (s.rate * s.decimation);
    for (std::size_t k = 0; k < s.taps.size(); ++k) sum += s.taps[k] * std::polar(1.0, w * static_cast<double>(k));
    return std::abs(sum);
}

}  // namespace

Spectrum createSpectrum(double basebandRate, double binHz, double halfBandHz) {
    Spectrum s;
    s.decimation = std::max(1, static_cast<int>(std::floor(basebandRate / (2 * halfBandHz))));
    s.rate = basebandRate / s.decimation;
    s.size = 1;
    while (static_cast<double>(s.size) * binHz < s.rate) s.size *= 2;
    // A windowed sinc cut at the new half rate's 0.9: flat over the band shown, some 60 dB
    // down on what would fold onto it.
    const int length = s.decimation == 1 ? 1 : 16 * s.decimation - 1;
    const double cut = 0.9 * s.rate / 2 / basebandRate;  // of the baseband rate
    double total = 0;
    for (int k = 0; k < length; ++k) {
        const double t = k - (length - 1) / 2.0;
        const double sinc = t == 0 ? 2 * cut : std::sin(twoPi * cut * t) / (std::numbers::pi * t);
        const double blackman = length == 1 ? 1
                                            : 0.42 - 0.5 * std::cos(twoPi * k / (length - 1)) +
                                                  0.08 * std::cos(2 * twoPi * k / (length - 1));
        s.taps.push_back(sinc * blackman);
        total += s.taps.back();
    }
    for (double& tap : s.taps) tap /= total;
    s.blockInputs = s.taps.size() - 1 + s.size * static_cast<std::size_t>(s.decimation);
    s.pending.reserve(s.blockInputs);
    s.pending.assign(s.taps.size() - 1, {});
    s.block.reserve(s.size);
    s.window.resize(s.size);
    for (std::size_t i = 0; i < s.size; ++i)
        s.window[i] = 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / static_cast<double>(s.size));
    for (std::size_t len = 8; len <= s.size; len <<= 1)
        for (std::size_t k = 0; k < len / 2; ++k)
            s.passTurns.push_back(std::polar(1.0, -twoPi * static_cast<double>(k) / static_cast<double>(len)));
    // The bit-reversed order as the pairs it swaps: a test of each index against its reverse
    // would be mispredicted half the time.
    int bits = 0;
    while ((std::size_t{1} << bits) < s.size) ++bits;
    for (std::size_t i = 0; i < s.size; ++i) {
        std::size_t r = 0;
        for (int b = 0; b < bits; ++b)
            if ((i >> b & 1) != 0) r |= std::size_t{1} << (bits - 1 - b);
        if (i < r) s.swaps.emplace_back(i, r);
    }
    s.latest.assign(s.size, 0);
    s.averaged.assign(s.size, 0);
    s.averagedUpTo.assign(2 * s.size + 1, 0);
    return s;
}

bool spectrumBlockDone(Spectrum& s) {
    // The low-pass filter for every sample of the block at once, tap by tap: each sum then
    // waits on nothing, where one sample's taps summed in a row would wait on each other. The
    // taps are symmetric, so each pair of samples as far from the middle is added first.
    const auto decimation = static_cast<std::size_t>(s.decimation);
    const std::size_t n = s.taps.size(), middle = n / 2;
    s.block.assign(s.size, {});
    double* out = reinterpret_cast<double*>(s.block.data());
    // Sample j of the block ends `decimation` baseband samples after the one before.
    const double* z = reinterpret_cast<const double*>(s.pending.data() + decimation - 1);
    const std::size_t step = 2 * decimation;
    for (std::size_t k = 0; k < middle; ++k) {
        const double tap = s.taps[k];
        const double* early = z + 2 * k;
        const double* late = z + 2 * (n - 1 - k);
        for (std::size_t j = 0; j < s.size; ++j) {
            out[2 * j] += (early[step * j] + late[step * j]) * tap;
            out[2 * j + 1] += (early[step * j + 1] + late[step * j + 1]) * tap;
        }
    }
    if (n % 2 == 1) {
        const double tap = s.taps[middle];
        const double* centre = z + 2 * middle;
        for (std::size_t j = 0; j < s.size; ++j) {
            out[2 * j] += centre[step * j] * tap;
            out[2 * j + 1] += centre[step * j + 1] * tap;
        }
    }
    for (std::size_t j = 0; j < s.size; ++j) s.block[j] *= s.window[j];
    s.pending.erase(s.pending.begin(), s.pending.end() - static_cast<std::ptrdiff_t>(s.taps.size() - 1));
    fft(s);
    s.anyBlock = true;
    s.averagedEnergy = 0;
    s.blockEnergy = 0;
    // The first blocks are averaged evenly, so the very first already tells where the tones are.
    const double share = std::max(averagedShare, 1.0 / ++s.blocks);
    for (std::size_t k = 0; k < s.size; ++k) {
        s.latest[k] = std::norm(s.block[k]);
        s.averagedEnergy += s.averaged[k];
        s.blockEnergy += s.latest[k];
        s.averaged[k] += share * (s.latest[k] - s.averaged[k]);
    }
    for (std::size_t k = 0; k < s.size; ++k) s.averagedUpTo[k + 1] = s.averagedUpTo[k] + s.averaged[k];
    const double total = s.averagedUpTo[s.size];
    for (std::size_t k = 1; k <= s.size; ++k) s.averagedUpTo[s.size + k] = total + s.averagedUpTo[k];
    s.block.clear();
    return true;
}

void restartSpectrum(Spectrum& s) {
    s.blocks = 0;
    std::fill(s.averaged.begin(), s.averaged.end(), 0.0);
    std::fill(s.averagedUpTo.begin(), s.averagedUpTo.end(), 0.0);
}

double spectrumBinHz(const Spectrum& s) { return s.rate / static_cast<double>(s.size); }

void spectrumLevels(const Spectrum& s, double lowHz, double highHz, int bins, double fullScale, float* db) {
    const double bin = spectrumBinHz(s);
    const double step = bins > 1 ? (highHz - lowHz) / (bins - 1) : 0;
    // A tone of amplitude `fullScale` fills one bin with (fullScale * window sum)^2, the
    // window's sum being half the block.
    const double reference = std::pow(fullScale * static_cast<double>(s.size) / 2, 2);
    for (int b = 0; b < bins; ++b) {
        const double hz = lowHz + step * b;
        const auto from = std::lround((hz - step / 2) / bin), to = std::max(from, std::lround((hz + step / 2) / bin));
        double power = 0;
        for (long k = from; k <= to; ++k) power = std::max(power, s.latest[binOf(s, k)]);
        // The filter's roll-off near the band's edges taken out, as far as 10 dB.
        const double gain = std::max(filterGain(s, hz), 0.3);
        db[b] = static_cast<float>(std::max(-120.0, 10 * std::log10(std::max(power / (reference * gain * gain), 1e-12))));
    }
}
