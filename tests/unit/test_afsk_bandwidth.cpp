// The transmitted signal is clean: the keying's shaped edges keep it within the bandwidth a
// 45.45-baud, 170 Hz FSK signal needs (2.6 D + 0.55 B = 246 Hz for 99 % of the power), and
// what lies beyond 250 Hz from its centre is far down, where hard keying splatters.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tu/afsk.h"

namespace {

constexpr double rate = 8000;
constexpr int lowHz = 1200, highHz = 3200, stepHz = 2;

// The power at each stepHz from lowHz to highHz over the whole signal, Hann-windowed.
std::vector<double> powerSpectrum(const std::vector<float>& s) {
    std::vector<double> windowed(s.size());
    const auto last = static_cast<double>(s.size() - 1);
    for (std::size_t n = 0; n < s.size(); ++n)
        windowed[n] = static_cast<double>(s[n]) * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / last));
    std::vector<double> power;
    for (int f = lowHz; f <= highHz; f += stepHz) {
        const double c = 2 * std::cos(2 * std::numbers::pi * f / rate);
        double s1 = 0, s2 = 0;
        for (const double x : windowed) {
            const double s0 = x + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        power.push_back(s1 * s1 + s2 * s2 - c * s1 * s2);
    }
    return power;
}

struct Occupancy {
    double bandwidth99Hz;
    double beyond250Db;  // power further than 250 Hz from the centre, against the whole
};

Occupancy occupancy(const std::vector<float>& s, double centreHz) {
    const std::vector<double> p = powerSpectrum(s);
    double total = 0;
    for (const double x : p) total += x;
    std::size_t lo = 0, hi = p.size() - 1;
    for (double acc = 0; lo < p.size() && (acc += p[lo]) < 0.005 * total;) ++lo;
    for (double acc = 0; hi > 0 && (acc += p[hi]) < 0.005 * total;) --hi;
    double beyond = 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (std::fabs(lowHz + stepHz * static_cast<double>(i) - centreHz) > 250) beyond += p[i];
    return {static_cast<double>(stepHz) * static_cast<double>(hi - lo), 10 * std::log10(beyond / total)};
}

std::vector<int> randomCodes() {
    std::mt19937 rng(1);
    std::vector<int> codes;
    for (int i = 0; i < 100; ++i) codes.push_back(static_cast<int>(rng() & 31));
    return codes;
}

// The same elements keyed hard: the frequency jumps at each element's edge.
std::vector<float> hardKeyed(const AfskParams& p, const std::vector<int>& codes) {
    std::vector<float> out;
    double phase = 0, clock = 0;
    const auto element = [&](bool mark, double n) {
        const double length = clock + n * p.sampleRate / p.baud;
        const int count = static_cast<int>(length);
        clock = length - count;
        for (int k = 0; k < count; ++k) {
            phase += 2 * std::numbers::pi * (mark ? markTone(p) : spaceTone(p)) / p.sampleRate;
            out.push_back(static_cast<float>(p.level * std::sin(phase)));
        }
    };
    for (const int code : codes) {
        element(false, 1);
        for (int b = 0; b < 5; ++b) element((code >> b & 1) != 0, 1);
        element(true, p.stopElements);
    }
    return out;
}

}  // namespace

TEST(AfskSpectrum, TheShapedKeyingStaysWithinTheNecessaryBandwidth) {
    AfskParams p;
    p.sampleRate = rate;
    const double centre = (markTone(p) + spaceTone(p)) / 2;
    AfskModulator m = createModulator(p);
    std::vector<float> shaped;
    for (const int code : randomCodes()) modulateCode(m, static_cast<std::uint8_t>(code), shaped);

    const Occupancy clean = occupancy(shaped, centre);
    EXPECT_LE(clean.bandwidth99Hz, 246);
    EXPECT_LT(clean.beyond250Db, -40);
    // The measure tells them apart: hard keying of the same text splatters.
    const Occupancy hard = occupancy(hardKeyed(p, randomCodes()), centre);
    EXPECT_GT(hard.beyond250Db, -35);
}
