// The software terminal unit's tones and demodulator, over sample buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "line/baudot.h"
#include "tu/afsk.h"
#include "testsignals.h"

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

void addNoise(std::vector<float>& samples, const AfskParams& p, double snrDb, unsigned seed) {
    addWhiteNoise(samples, p.sampleRate, p.level, snrDb, seed);
}

std::vector<std::uint8_t> decoded(const AfskParams& p, const std::vector<float>& samples) {
    AfskDemodulator d = createDemodulator(p);
    std::vector<std::uint8_t> codes;
    // In uneven blocks, as a sound card hands them over.
    for (std::size_t at = 0, n = 1; at < samples.size(); at += n, n = n * 7 % 1999 + 1)
        demodulate(d, std::span(samples).subspan(at, std::min(n, samples.size() - at)), codes);
    return codes;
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

// 3 dB above where this decoder's character error rate reaches 1 % (-8.2 dB in 2500 Hz,
// bench/cer.py): a margin, not its limit.
TEST(Tu, CopiesThroughNoise) {
    const AfskParams p;
    const std::vector<std::uint8_t> codes = trafficCodes();
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::vector<float> samples = tones(p, codes);
        addNoise(samples, p, -5.2, seed);
        EXPECT_LE(differences(decoded(p, samples), codes), 1) << "seed " << seed;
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

namespace {

std::vector<AfskCharacter> characters(AfskDemodulator& d, const std::vector<float>& samples, std::size_t chunk) {
    std::vector<AfskCharacter> out;
    for (std::size_t at = 0; at < samples.size(); at += chunk)
        demodulate(d, std::span(samples).subspan(at, std::min(chunk, samples.size() - at)), out);
    return out;
}

}  // namespace

struct Framing {
    int dataElements;
    double stopElements;
    double baud;
    double shift = 170;  // at 300 baud 170 Hz is too narrow for the tones to part
};

class TuFraming : public testing::TestWithParam<Framing> {};

// Every width of character the line carries, each of its values, back to back.
TEST_P(TuFraming, CopiesEveryValue) {
    const Framing& f = GetParam();
    const AfskParams p{.sampleRate = 8000, .baud = f.baud, .shift = f.shift, .dataElements = f.dataElements,
                       .stopElements = f.stopElements};
    AfskModulator m = createModulator(p);
    std::vector<float> samples;
    modulateIdle(m, 0.3, samples);
    std::vector<AfskCharacter> sent;
    for (std::uint16_t v = 0; v < 1u << f.dataElements; v = static_cast<std::uint16_t>(v + (f.dataElements > 7 ? 3 : 1))) {
        modulateCharacter(m, v, samples);
        sent.push_back({.bits = v});
    }
    modulateIdle(m, 0.3, samples);
    AfskDemodulator d = createDemodulator(p);
    EXPECT_EQ(characters(d, samples, 160), sent);
}

INSTANTIATE_TEST_SUITE_P(Widths, TuFraming,
                         testing::Values(Framing{5, 1.5, 45.45}, Framing{5, 1, 50}, Framing{7, 2, 110},
                                         Framing{8, 1, 150}, Framing{9, 1, 300, 850}, Framing{9, 2, 300, 850}));

// The same characters, and the same squelch, whatever pieces the audio comes in.
TEST(Tu, ChunkingChangesNothing) {
    const AfskParams p{.sampleRate = 8000};
    std::vector<float> samples(static_cast<std::size_t>(p.sampleRate), 0.0f);
    const std::vector<float> signal = tones(p, trafficCodes());
    samples.insert(samples.end(), signal.begin(), signal.end());
    addNoise(samples, p, -7, 4);
    AfskDemodulator whole = createDemodulator(p);
    const std::vector<AfskCharacter> reference = characters(whole, samples, samples.size());
    ASSERT_GT(reference.size(), trafficCodes().size() / 2);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{160}, std::size_t{4001}}) {
        AfskDemodulator d = createDemodulator(p);
        EXPECT_EQ(characters(d, samples, chunk), reference) << "chunk " << chunk;
    }
}

// Band noise alone prints nothing, and the squelch still opens for a signal at the weakest
// copy (-8 dB in 2500 Hz, near its 1 % point).
TEST(Tu, SquelchHoldsNoiseBackAndOpensOnSignal) {
    const AfskParams p{.sampleRate = 8000};
    std::vector<float> noise(static_cast<std::size_t>(60 * p.sampleRate), 0.0f);
    addNoise(noise, p, 0, 9);
    AfskDemodulator d = createDemodulator(p);
    EXPECT_EQ(characters(d, noise, 160).size(), 0u);
    EXPECT_FALSE(demodulatorTuning(d).signal);

    const std::vector<std::uint8_t> codes = trafficCodes();
    std::vector<float> samples = tones(p, codes);
    addNoise(samples, p, -8, 9);
    AfskDemodulator heard = createDemodulator(p);
    EXPECT_LE(differences(decoded(p, samples), codes), static_cast<int>(codes.size()) / 20);
    characters(heard, std::vector<float>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2)), 160);
    EXPECT_TRUE(demodulatorTuning(heard).signal);
}

// The AFC finds tones 30 Hz off and copies them (the first character may go: until the keying
// shows the space tone there is no pair to find); held (afc off) the tones stay where they are
// set, and the character decision, which learns the mistuning left, still copies most of them;
// moving the set tones onto them (as Left and Right do) copies every one.
TEST(Tu, AfcFindsMistunedTonesAndRetuningMovesTheSetTones) {
    const std::vector<std::uint8_t> codes = trafficCodes();
    for (const double off : {30.0, -30.0}) {
        const AfskParams sent{.sampleRate = 8000, .mark = 2125 + off};
        AfskModulator m = createModulator(sent);
        std::vector<float> samples;
        modulateIdle(m, 0.5, samples);
        for (const std::uint8_t code : codes) modulateCode(m, code, samples);
        modulateIdle(m, 0.3, samples);
        addNoise(samples, sent, 0, 5);
        AfskParams heard{.sampleRate = 8000};
        AfskDemodulator d = createDemodulator(heard);
        std::vector<std::uint8_t> got;
        demodulate(d, samples, got);
        EXPECT_LE(differences(got, codes), 1) << off;
        EXPECT_NEAR(demodulatorTuning(d).offsetHz, off, 3);

        heard.afc = false;
        AfskDemodulator held = createDemodulator(heard);
        got.clear();
        demodulate(held, samples, got);
        EXPECT_LT(differences(got, codes), static_cast<int>(codes.size()) / 10) << off;
        EXPECT_EQ(demodulatorTuning(held).offsetHz, 0);

        AfskDemodulator moved = createDemodulator(heard);
        retuneDemodulator(moved, off);
        got.clear();
        demodulate(moved, samples, got);
        EXPECT_EQ(differences(got, codes), 0) << off;
    }
}

TEST(Tu, TuningShowsEachToneAsFound) {
    const AfskParams p{.sampleRate = 8000, .level = 0.4};
    AfskModulator m = createModulator(p);
    std::vector<float> samples;
    modulateIdle(m, 0.5, samples);
    AfskDemodulator d = createDemodulator(p);
    std::vector<AfskCharacter> out;
    demodulate(d, samples, out);
    EXPECT_NEAR(demodulatorTuning(d).markLevel, 0.4, 0.02);
    EXPECT_LT(demodulatorTuning(d).spaceLevel, 0.05);
}

// The line held at space for a whole character and more is one break, then the line copies on.
TEST(Tu, LongSpaceIsOneBreak) {
    const AfskParams p{.sampleRate = 8000};
    AfskModulator m = createModulator(p);
    std::vector<float> samples;
    modulateIdle(m, 0.3, samples);
    modulateCode(m, 0x13, samples);
    modulateElements(m, false, 20, samples);
    modulateIdle(m, 0.2, samples);
    modulateCode(m, 0x19, samples);
    modulateIdle(m, 0.2, samples);
    AfskDemodulator d = createDemodulator(p);
    const std::vector<AfskCharacter> got = characters(d, samples, 160);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (AfskCharacter{.bits = 0x13}));
    EXPECT_EQ(got[1], (AfskCharacter{.bits = 0, .framingError = true, .isBreak = true}));
    EXPECT_EQ(got[2], (AfskCharacter{.bits = 0x19}));
}

// Fed in 10 ms pieces, each character comes out within 1.5 character times of its stop
// element's end, counted in samples.
TEST(Tu, CharacterComesOutSoonAfterItsStop) {
    for (const double rate : {8000.0, 48000.0}) {
        const AfskParams p{.sampleRate = rate};
        AfskModulator m = createModulator(p);
        std::vector<float> samples;
        modulateIdle(m, 0.5, samples);
        std::vector<std::size_t> stopEnds;
        for (const std::uint8_t code : trafficCodes()) {
            modulateCode(m, code, samples);
            stopEnds.push_back(samples.size());
            if (code == 0x08) modulateIdle(m, 0.3, samples);  // a pause after each line
        }
        modulateIdle(m, 1, samples);
        const double characterTime = 7.5 * rate / p.baud;
        AfskDemodulator d = createDemodulator(p);
        std::vector<AfskCharacter> out;
        const auto chunk = static_cast<std::size_t>(rate / 100);
        std::vector<double> delays;
        for (std::size_t at = 0; at < samples.size(); at += chunk) {
            const std::size_t before = out.size();
            demodulate(d, std::span(samples).subspan(at, std::min(chunk, samples.size() - at)), out);
            for (std::size_t i = before; i < out.size() && i < stopEnds.size(); ++i)
                delays.push_back((static_cast<double>(at + chunk) - static_cast<double>(stopEnds[i])) / characterTime);
        }
        ASSERT_EQ(out.size(), stopEnds.size());
        const double worst = *std::max_element(delays.begin(), delays.end());
        EXPECT_LE(worst, 1.5) << rate;
        // The figures for the README: the worst is the first after silence, held for the next.
        const std::string at = std::to_string(static_cast<int>(rate));
        RecordProperty("worst_latency_character_times_" + at, std::to_string(worst));
        std::sort(delays.begin(), delays.end());
        RecordProperty("median_latency_character_times_" + at, std::to_string(delays[delays.size() / 2]));
        RecordProperty("second_worst_latency_character_times_" + at, std::to_string(delays[delays.size() - 2]));
    }
}

namespace {

// Noise at the level addNoise gives for `snrDb` against a signal of p.level, with no signal.
std::vector<float> noiseAlone(const AfskParams& p, double seconds, double snrDb, unsigned seed) {
    std::vector<float> noise(static_cast<std::size_t>(seconds * p.sampleRate), 0.0f);
    addNoise(noise, p, snrDb, seed);
    return noise;
}

}  // namespace

// When the tones go, the squelch closes within a character or two: the averaged spectrum does
// not hold it open over the noise that follows, nor does the AFC wander off in that noise.
TEST(Tu, SquelchClosesWhenTheTonesGoAndTheAfcHolds) {
    const AfskParams p{.sampleRate = 8000};
    for (const double snr : {0.0, 6.0, 20.0}) {
        std::vector<float> samples = tones(p, trafficCodes());
        addNoise(samples, p, snr, 1);
        AfskDemodulator d = createDemodulator(p);
        const std::size_t copied = characters(d, samples, 160).size();
        const double heldAt = demodulatorTuning(d).offsetHz;
        const std::vector<float> noise = noiseAlone(p, 60, snr, 9);
        std::vector<AfskCharacter> after;
        double wandered = 0;
        for (std::size_t at = 0; at < noise.size(); at += 160) {
            demodulate(d, std::span(noise).subspan(at, std::min<std::size_t>(160, noise.size() - at)), after);
            wandered = std::max(wandered, std::fabs(demodulatorTuning(d).offsetHz - heldAt));
        }
        EXPECT_LE(after.size(), 2u) << snr << " dB, " << copied << " copied before";
        EXPECT_FALSE(demodulatorTuning(d).signal) << snr;
        EXPECT_LT(wandered, 1) << snr;
    }
}

// Digital silence is no space: after a signal it copies nothing (no break) and puts the
// squelch's lamp out; alone it copies nothing and lights nothing.
TEST(Tu, DigitalSilenceCopiesNothingAndIsNoSignal) {
    const AfskParams p{.sampleRate = 8000};
    const std::vector<float> silence(static_cast<std::size_t>(5 * p.sampleRate), 0.0f);
    for (const double snr : {0.0, 99.0}) {
        std::vector<float> samples = tones(p, trafficCodes());
        if (snr < 99) addNoise(samples, p, snr, 3);
        AfskDemodulator d = createDemodulator(p);
        const std::vector<AfskCharacter> copied = characters(d, samples, 160);
        ASSERT_TRUE(demodulatorTuning(d).signal) << snr;
        EXPECT_EQ(characters(d, silence, 160), std::vector<AfskCharacter>{}) << snr << " dB, " << copied.size() << " copied before";
        EXPECT_FALSE(demodulatorTuning(d).signal) << snr;
    }
    AfskDemodulator d = createDemodulator(p);
    EXPECT_EQ(characters(d, silence, 160), std::vector<AfskCharacter>{});
    EXPECT_FALSE(demodulatorTuning(d).signal);
}

// Fast, wide keying (300 baud, 850 Hz shift) on a clean line: the AFC stays on the tones.
TEST(Tu, AfcHoldsStillOnFastWideKeying) {
    const AfskParams p{.sampleRate = 8000, .baud = 300, .shift = 850};
    const std::vector<std::uint8_t> once = trafficCodes();
    std::vector<std::uint8_t> codes;
    for (int i = 0; i < 4; ++i) codes.insert(codes.end(), once.begin(), once.end());
    const std::vector<float> samples = tones(p, codes);
    AfskDemodulator d = createDemodulator(p);
    std::vector<std::uint8_t> got;
    double wandered = 0;
    for (std::size_t at = 0; at < samples.size(); at += 160) {
        demodulate(d, std::span(samples).subspan(at, std::min<std::size_t>(160, samples.size() - at)), got);
        wandered = std::max(wandered, std::fabs(demodulatorTuning(d).offsetHz));
    }
    EXPECT_EQ(got, codes);
    EXPECT_LT(wandered, 3);
}
