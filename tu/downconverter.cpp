/*
 * Turns real audio into complex baseband samples: each input sample is multiplied by a table of
 * mixer phases counted from the dump's start, and the finished sum is then turned once by the
 * oscillator's phase. The partial sum, its count and the oscillator stay in the struct between
 * calls, so a dump may span several pieces of audio. Retuning rebuilds the table and the per-dump
 * step but keeps the decimation.
 */
#include "tu/downconverter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

Downconverter createDownconverter(double sampleRate, double centreHz, int decimation) {
    Downconverter d;
    // Set before tuning, which sizes its table and the per-dump step from it.
    d.decimation = decimation;
    d.rate = sampleRate / decimation;
    tuneDownconverter(d, sampleRate, centreHz);
    return d;
}

void tuneDownconverter(Downconverter& d, double sampleRate, double centreHz) {
    // Negative, so that the centre lands on 0 Hz: a tone 100 Hz above it comes out at +100 Hz.
    const double w = -2 * std::numbers::pi * centreHz / sampleRate;
    const auto n = static_cast<std::size_t>(d.decimation);
    std::vector<double> re(n), im(n);
    for (std::size_t k = 0; k < n; ++k) {
        re[k] = std::cos(w * static_cast<double>(k));
        im[k] = std::sin(w * static_cast<double>(k));
    }
    if (d.count > 0 && !d.turnRe.empty()) {
        // Mid-dump the phase goes on from where it stands: the dump's first phase moved so that
        // the new table meets it at this sample, and the sum so far turned against it.
        const auto c = static_cast<std::size_t>(d.count);
        // Both factors have length 1, so the ratio is a pure turn: sum times oscillator is
        // unchanged, and so is the phase at sample c.
        const std::complex<double> ratio = std::complex<double>(d.turnRe[c], d.turnIm[c]) * std::conj(std::complex<double>(re[c], im[c]));
        const std::complex<double> osc = std::complex<double>(d.oscRe, d.oscIm) * ratio;
        const std::complex<double> sum = std::complex<double>(d.sumRe, d.sumIm) * std::conj(ratio);
        d.oscRe = osc.real();
        d.oscIm = osc.imag();
        d.sumRe = sum.real();
        d.sumIm = sum.imag();
    }
    d.turnRe = std::move(re);
    d.turnIm = std::move(im);
    d.stepRe = std::cos(w * d.decimation);
    d.stepIm = std::sin(w * d.decimation);
}

void downconvert(Downconverter& d, std::span<const float> samples, std::vector<std::complex<double>>& out,
                 std::int64_t& nonFinite) {
    double sumRe = d.sumRe, sumIm = d.sumIm;
    const double* turnRe = d.turnRe.data();
    const double* turnIm = d.turnIm.data();
    const auto decimation = static_cast<std::size_t>(d.decimation);
    auto count = static_cast<std::size_t>(d.count);
    // With decimation 4, count 3 and 6 new samples, (3 + 6) / 4 = 2 outputs, and 1 sample is left
    // in the sum.
    out.reserve(out.size() + (count + samples.size()) / decimation);
    std::size_t i = 0;
    while (i < samples.size()) {
        // The rest of a dump, or as much of it as there is.
        const std::size_t take = std::min(decimation - count, samples.size() - i);
        for (std::size_t k = 0; k < take; ++k) {
            auto x = static_cast<double>(samples[i + k]);
            if (!std::isfinite(x)) {
                x = 0;
                ++nonFinite;
            }
            sumRe += x * turnRe[count + k];
            sumIm += x * turnIm[count + k];
        }
        i += take;
        count += take;
        if (count < decimation) break;
        count = 0;
        // Not divided by the decimation, so levels grow with it.
        out.emplace_back(sumRe * d.oscRe - sumIm * d.oscIm, sumRe * d.oscIm + sumIm * d.oscRe);
        sumRe = sumIm = 0;
        // Held aside because the imaginary part still needs the old real one.
        const double re = d.oscRe * d.stepRe - d.oscIm * d.stepIm;
        d.oscIm = d.oscRe * d.stepIm + d.oscIm * d.stepRe;
        d.oscRe = re;
        // The rotator drifts off the unit circle by rounding, slowly.
        if (++d.dumps % 256 == 0) {
            const double length = std::sqrt(d.oscRe * d.oscRe + d.oscIm * d.oscIm);
            d.oscRe /= length;
            d.oscIm /= length;
        }
    }
    d.sumRe = sumRe;
    d.sumIm = sumIm;
    d.count = static_cast<int>(count);
}
