#include "tu/spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;
constexpr double averagedShare = 0.25;  // of each new block: some four blocks, a second

// In place, radix 2, over the block's reals and imaginaries as the standard lays a complex
// out: through the complex type itself the compiler keeps each product on the stack.
void fft(Spectrum& s) {
    std::vector<std::complex<double>>& x = s.block;
    const std::size_t n = s.size;
    for (std::size_t i = 0; i < n; ++i)
        if (i < s.reversed[i]) std::swap(x[i], x[s.reversed[i]]);
    double* v = reinterpret_cast<double*>(x.data());
    const double* w = reinterpret_cast<const double*>(s.twiddles.data());
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t stride = n / len, half = len / 2;
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < half; ++k) {
                double* a = v + 2 * (i + k);
                double* b = v + 2 * (i + k + half);
                const double wr = w[2 * k * stride], wi = w[2 * k * stride + 1];
                const double re = b[0] * wr - b[1] * wi, im = b[0] * wi + b[1] * wr;
                b[0] = a[0] - re;
                b[1] = a[1] - im;
                a[0] += re;
                a[1] += im;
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
    s.recent.assign(2 * s.taps.size(), {});
    s.block.reserve(s.size);
    s.window.resize(s.size);
    for (std::size_t i = 0; i < s.size; ++i)
        s.window[i] = 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / static_cast<double>(s.size));
    s.twiddles.resize(s.size / 2);
    for (std::size_t k = 0; k < s.size / 2; ++k)
        s.twiddles[k] = std::polar(1.0, -twoPi * static_cast<double>(k) / static_cast<double>(s.size));
    s.reversed.resize(s.size);
    int bits = 0;
    while ((std::size_t{1} << bits) < s.size) ++bits;
    for (std::size_t i = 0; i < s.size; ++i) {
        std::size_t r = 0;
        for (int b = 0; b < bits; ++b)
            if ((i >> b & 1) != 0) r |= std::size_t{1} << (bits - 1 - b);
        s.reversed[i] = r;
    }
    s.latest.assign(s.size, 0);
    s.averaged.assign(s.size, 0);
    s.averagedUpTo.assign(2 * s.size + 1, 0);
    return s;
}

std::complex<double> spectrumFiltered(const Spectrum& s) {
    // The taps against the ring, the oldest sample first; the taps are symmetric, so each pair
    // of samples as far from the middle is added first, and two sums run side by side.
    const double* z = reinterpret_cast<const double*>(s.recent.data() + s.recentPos);
    const std::size_t n = s.taps.size(), middle = n / 2;
    double re0 = 0, im0 = 0, re1 = 0, im1 = 0;
    std::size_t k = 0;
    for (; k + 1 < middle; k += 2) {
        const std::size_t j = n - 1 - k;
        re0 += (z[2 * k] + z[2 * j]) * s.taps[k];
        im0 += (z[2 * k + 1] + z[2 * j + 1]) * s.taps[k];
        re1 += (z[2 * k + 2] + z[2 * j - 2]) * s.taps[k + 1];
        im1 += (z[2 * k + 3] + z[2 * j - 1]) * s.taps[k + 1];
    }
    for (; k < middle; ++k) {
        re0 += (z[2 * k] + z[2 * (n - 1 - k)]) * s.taps[k];
        im0 += (z[2 * k + 1] + z[2 * (n - 1 - k) + 1]) * s.taps[k];
    }
    if (n % 2 == 1) {
        re1 += z[2 * middle] * s.taps[middle];
        im1 += z[2 * middle + 1] * s.taps[middle];
    }
    return {re0 + re1, im0 + im1};
}

bool spectrumBlockDone(Spectrum& s) {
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
    for (std::size_t k = 0; k < 2 * s.size; ++k) s.averagedUpTo[k + 1] = s.averagedUpTo[k] + s.averaged[k % s.size];
    s.block.clear();
    return true;
}

void restartSpectrum(Spectrum& s) {
    s.blocks = 0;
    std::fill(s.averaged.begin(), s.averaged.end(), 0.0);
    std::fill(s.averagedUpTo.begin(), s.averagedUpTo.end(), 0.0);
}

double spectrumBinHz(const Spectrum& s) { return s.rate / static_cast<double>(s.size); }

double spectrumPowerNear(const Spectrum& s, double hz, double halfWidthHz) {
    const double bin = spectrumBinHz(s);
    const auto n = static_cast<long>(s.size);
    // Rounded by hand: the library's rounding is slow for how often the AFC asks.
    const long reach = std::min(static_cast<long>(std::floor(halfWidthHz / bin + 0.5)), n / 2 - 1);
    // From the first bin of the sum, in [0, n), across the wrap by the second turn.
    const long first = static_cast<long>(binOf(s, static_cast<long>(std::floor(hz / bin + 0.5)) - reach));
    return s.averagedUpTo[static_cast<std::size_t>(first + 2 * reach + 1)] - s.averagedUpTo[static_cast<std::size_t>(first)];
}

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
