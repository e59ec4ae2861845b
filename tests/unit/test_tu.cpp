// The software terminal unit's tones and demodulator, over sample buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "line/baudot.h"
#include "tu/afsk.h"

namespace {

const std::string traffic =
    "RYRYRYRYRYRYRYRYRYRY CQ CQ CQ DE DL1ABC DL1ABC PSE K\n"
    "W1AW DE DL1ABC GM UR RST 599 599 NR 0042 BT NAME HANS QTH MUNICH\n"
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890 -?:$!&#'().,/;\"\n"
    "5NN 14 5NN 14 ZONE 14 TU QRZ? VE3XYZ 73 ES GUD DX SK\n"
    "RYRYRYRYRY DE G3ZZZ 28080 KHZ 12/20 1530 UTC QSL VIA BURO\n";

std::vector<std::uint8_t> trafficCodes() {
    std::vector<std::uint8_t> codes{LTRS};
    bool figures = false;
    for (const char c : traffic)
        for (const std::uint8_t code : encodeBaudot(static_cast<std::uint8_t>(c == '\n' ? '\r' : c), figures))
            codes.push_back(code);
    return codes;
}

std::vector<float> tones(const AfskParams& p, const std::vector<std::uint8_t>& codes) {
    AfskModulator m = createModulator(p);
    std::vector<float> out;
    modulateIdle(m, 0.3, out);
    for (const std::uint8_t code : codes) modulateCode(m, code, out);
    modulateIdle(m, 0.3, out);
    return out;
}

// White Gaussian noise at `snrDb` measured in 2500 Hz, against the tone's power.
void addNoise(std::vector<float>& samples, const AfskParams& p, double snrDb, unsigned seed) {
    const double signalPower = p.level * p.level / 2;
    const double sigma = std::sqrt(signalPower * (p.sampleRate / 2) / 2500 / std::pow(10, snrDb / 10));
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, sigma);
    for (float& x : samples) x = static_cast<float>(static_cast<double>(x) + noise(rng));
}

std::vector<std::uint8_t> decoded(const AfskParams& p, const std::vector<float>& samples) {
    AfskDemodulator d = createDemodulator(p);
    std::vector<std::uint8_t> codes;
    // In uneven blocks, as a sound card hands them over.
    for (std::size_t at = 0, n = 1; at < samples.size(); at += n, n = n * 7 % 1999 + 1)
        demodulate(d, std::span(samples).subspan(at, std::min(n, samples.size() - at)), codes);
    return codes;
}

int differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int n = static_cast<int>(std::max(a.size(), b.size()) - std::min(a.size(), b.size()));
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace

struct ToneCase {
    double sampleRate;
    double baud;
    double shift;
    bool reverse;
    double mistuning;  // Hz, of the demodulator against the modulator
};

class TuRoundTrip : public testing::TestWithParam<ToneCase> {};

TEST_P(TuRoundTrip, CopiesEveryCodeExactly) {
    const ToneCase& c = GetParam();
    const AfskParams sent{.sampleRate = c.sampleRate, .baud = c.baud, .shift = c.shift, .reverse = c.reverse};
    AfskParams heard = sent;
    heard.mark += c.mistuning;
    const std::vector<std::uint8_t> codes = trafficCodes();
    EXPECT_EQ(decoded(heard, tones(sent, codes)), codes);
}

INSTANTIATE_TEST_SUITE_P(Tones, TuRoundTrip,
                         testing::Values(ToneCase{48000, 45.45, 170, false, 0}, ToneCase{8000, 45.45, 170, false, 0},
                                         ToneCase{11025, 50, 170, true, 0}, ToneCase{44100, 75, 850, false, 0},
                                         ToneCase{48000, 45.45, 170, false, 20},
                                         ToneCase{48000, 45.45, 170, false, -20},
                                         ToneCase{8000, 45.45, 170, true, 20}));

// 3 dB in 2500 Hz is some 5 dB above the first errors this decoder makes: a margin, not its limit.
TEST(Tu, CopiesThroughNoise) {
    const AfskParams p;
    const std::vector<std::uint8_t> codes = trafficCodes();
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::vector<float> samples = tones(p, codes);
        addNoise(samples, p, 3.0, seed);
        EXPECT_EQ(differences(decoded(p, samples), codes), 0) << "seed " << seed;
    }
}

TEST(Tu, ReversedTonesDoNotCopyAsNormal) {
    AfskParams p;
    p.reverse = true;
    const std::vector<std::uint8_t> codes = trafficCodes();
    const std::vector<float> samples = tones(p, codes);
    p.reverse = false;
    EXPECT_GT(differences(decoded(p, samples), codes), static_cast<int>(codes.size()) / 2);
}

TEST(Tu, ToneIsPhaseContinuousAndWithinLevel) {
    const AfskParams p{.sampleRate = 8000, .shift = 850, .level = 0.7};
    const std::vector<float> samples = tones(p, trafficCodes());
    // A sine of amplitude A at f moves at most A * 2 pi f / rate between samples.
    const double slope = p.level * 2 * std::numbers::pi * spaceTone(p) / p.sampleRate;
    double steepest = 0, peak = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        steepest = std::max(steepest, static_cast<double>(std::fabs(samples[i] - samples[i - 1])));
        peak = std::max(peak, static_cast<double>(std::fabs(samples[i])));
    }
    EXPECT_LE(steepest, slope * 1.0001);
    EXPECT_LE(peak, p.level * 1.0001);
    EXPECT_GT(peak, p.level * 0.99);
}

TEST(Tu, StopElementOfSpaceMarksTheCharacterDamaged) {
    const AfskParams p;
    AfskModulator m = createModulator(p);
    std::vector<float> samples;
    modulateIdle(m, 0.2, samples);
    modulateCode(m, 0x13, samples);
    modulateElements(m, false, 1, samples);  // start
    for (int bit = 0; bit < 5; ++bit) modulateElements(m, (0x0b >> bit & 1) != 0, 1, samples);
    modulateElements(m, false, 1.5, samples);  // the stop element, but space
    modulateIdle(m, 0.1, samples);
    modulateCode(m, 0x19, samples);
    modulateIdle(m, 0.2, samples);
    EXPECT_EQ(decoded(p, samples), (std::vector<std::uint8_t>{0x13, 0x80 | 0x0b, 0x19}));
}
