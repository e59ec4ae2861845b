#include "tu/spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double spectrumMarginHz = 400;

}  // namespace

void clearRecentAudio(RecentAudio& recent, double sampleRate) {
    recent.samples.assign(static_cast<std::size_t>(sampleRate * recentAudioSeconds), 0.0f);
    recent.pos = 0;
}

void keepRecentAudio(RecentAudio& recent, std::span<const float> samples) {
    if (recent.samples.empty()) return;
    if (samples.size() > recent.samples.size()) samples = samples.last(recent.samples.size());
    for (const float x : samples) {
        recent.samples[recent.pos] = x;
        if (++recent.pos == recent.samples.size()) recent.pos = 0;
    }
}

// A Goertzel bank over the last quarter second, Hann-windowed, on samples averaged in
// groups small enough to keep the band below their half rate: cheap enough to run a few
// times a second.
void measureSpectrum(const RecentAudio& recent, double sampleRate, LineTuning& t) {
    const double low = std::max(0.0, std::min(t.markHz, t.spaceHz) - spectrumMarginHz);
    const double high = std::min(sampleRate / 2 - 1, std::max(t.markHz, t.spaceHz) + spectrumMarginHz);
    const int bins = std::clamp(static_cast<int>(std::lround((high - low) / 10)) + 1, 16, 128);
    const int group = std::max(1, static_cast<int>(sampleRate / (4 * high)));
    const double rate = sampleRate / group;
    std::vector<double> x;
    const std::size_t n = recent.samples.size();
    for (std::size_t i = 0; i + static_cast<std::size_t>(group) <= n; i += static_cast<std::size_t>(group)) {
        double sum = 0;
        for (int k = 0; k < group; ++k) sum += static_cast<double>(recent.samples[(recent.pos + i + static_cast<std::size_t>(k)) % n]);
        x.push_back(sum / group);
    }
    double windowSum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(x.size()));
        x[i] *= w;
        windowSum += w;
    }
    t.spectrumBins = bins;
    t.spectrumLowHz = low;
    t.spectrumHighHz = high;
    for (int b = 0; b < bins; ++b) {
        const double hz = low + (high - low) * b / (bins - 1);
        const double coeff = 2 * std::cos(2 * std::numbers::pi * hz / rate);
        double s1 = 0, s2 = 0;
        for (const double v : x) {
            const double s0 = v + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        const double amplitude = windowSum > 0 ? 2 * std::sqrt(std::max(0.0, power)) / windowSum : 0;
        t.spectrumDb[static_cast<std::size_t>(b)] =
            static_cast<float>(std::max(-120.0, 20 * std::log10(std::max(amplitude, 1e-7))));
    }
}
