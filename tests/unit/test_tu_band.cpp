// The software terminal unit on the band: every sender's shape (stop lengths, pauses between
// characters, oscillators that keep no phase), neighbours beside the set tones, strong signals
// that start after noise, the first characters of an over, a hand-tuned signal without the AFC,
// and samples that are not numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "line/baudot.h"
#include "tu/afsk.h"
#include "testsignals.h"

namespace {

constexpr double rate = 8000;
constexpr double twoPi = 2 * std::numbers::pi;

const std::string text =
    "CQ CQ DE DL1ABC DL1ABC PSE K\n"
    "W1AW DE DL1ABC GM UR RST 599 599 NR 0042 BT NAME HANS QTH MUNICH\n"
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890\n";

std::vector<std::uint8_t> codesOf(const std::string& s, bool leadingLetters = true) {
    std::vector<std::uint8_t> codes;
    if (leadingLetters) codes.push_back(LTRS);
    bool figures = false;
    for (const char c : s)
        for (const std::uint8_t code : encodeBaudot(static_cast<std::uint8_t>(c == '\n' ? '\r' : c), figures))
            codes.push_back(code);
    return codes;
}

// How a sender keys its tones.
enum class Oscillator { Continuous, Free, Jump };

struct Sender {
    double mark = 2125, shift = 170, baud = 45.45;
    double stopElements = 1.5;
    bool gaps = false;  // 0 to 3 elements of mark after half the characters, as a keyboard sends
    Oscillator oscillator = Oscillator::Continuous;
    double amplitude = 0.5;
    unsigned seed = 1;
};

// The sender's signal for `codes`, after `leadSeconds` of idle mark, hard keyed (each element's
// tone switched at its edge).
std::vector<float> keyed(const Sender& s, const std::vector<std::uint8_t>& codes, double leadSeconds = 0.5) {
    std::mt19937 rng(s.seed);
    std::uniform_real_distribution<double> phase(0, twoPi), gap(0, 3);
    std::vector<bool> elements;  // per sample: mark
    double clock = 0;
    const auto key = [&](bool mark, double count) {
        const double length = clock + count * rate / s.baud;
        const auto n = static_cast<long>(std::floor(length));
        clock = length - static_cast<double>(n);
        elements.insert(elements.end(), static_cast<std::size_t>(n), mark);
    };
    key(true, leadSeconds * s.baud);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        key(false, 1);
        for (int b = 0; b < 5; ++b) key((codes[i] >> b & 1) != 0, 1);
        key(true, s.stopElements);
        if (s.gaps && i % 2 == 1) key(true, gap(rng));
    }
    key(true, 0.5 * s.baud);
    std::vector<float> out;
    double running = 0, markPhase = phase(rng), spacePhase = phase(rng);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const bool mark = elements[i];
        if (i > 0 && mark != elements[i - 1] && s.oscillator == Oscillator::Jump) running = phase(rng);
        const double hz = mark ? s.mark : s.mark + s.shift;
        running += twoPi * hz / rate;
        markPhase += twoPi * s.mark / rate;
        spacePhase += twoPi * (s.mark + s.shift) / rate;
        const double at = s.oscillator == Oscillator::Free ? (mark ? markPhase : spacePhase) : running;
        out.push_back(static_cast<float>(s.amplitude * std::sin(at)));
    }
    return out;
}

void addNoise(std::vector<float>& x, double snrDb, unsigned seed, double amplitude = 0.5) {
    addWhiteNoise(x, rate, amplitude, snrDb, seed);
}

std::vector<float> noiseAlone(double seconds, double snrDb, unsigned seed) {
    std::vector<float> x(static_cast<std::size_t>(seconds * rate), 0.0f);
    addNoise(x, snrDb, seed);
    return x;
}

std::vector<std::uint8_t> decode(const std::vector<float>& samples, const AfskParams& p = AfskParams{.sampleRate = rate}) {
    AfskDemodulator d = createDemodulator(p);
    std::vector<std::uint8_t> codes;
    for (std::size_t at = 0; at < samples.size(); at += 400)
        demodulate(d, std::span(samples).subspan(at, std::min<std::size_t>(400, samples.size() - at)), codes);
    return codes;
}

std::vector<float> plus(std::vector<float> a, const std::vector<float>& b) {
    a.resize(std::max(a.size(), b.size()), 0.0f);
    for (std::size_t i = 0; i < b.size(); ++i) a[i] += b[i];
    return a;
}

std::vector<float> then(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

struct Shape {
    const char* name;
    Sender sender;
};

class TuShapes : public testing::TestWithParam<Shape> {};

// Whatever the stop length, pauses and oscillators, each character is framed on its own start
// edge and decided as its sender keys it: exact when clean, within 1 % at -4 dB (where an
// ideal detector of one element at a time makes some 0.2 % errors).
TEST_P(TuShapes, CopiesEverySendersShape) {
    const Shape& shape = GetParam();
    const std::vector<std::uint8_t> codes = codesOf(text + text);
    std::vector<float> samples = keyed(shape.sender, codes);
    EXPECT_EQ(decode(samples), codes) << "clean";
    addNoise(samples, -4, 7);
    EXPECT_LE(differences(decode(samples), codes), static_cast<int>(codes.size()) / 100) << "-4 dB";
}

INSTANTIATE_TEST_SUITE_P(Senders, TuShapes,
                         testing::Values(Shape{"stop1", Sender{.stopElements = 1}}, Shape{"stop1_42", Sender{.stopElements = 1.42}},
                                         Shape{"stop2", Sender{.stopElements = 2}}, Shape{"stop2_5", Sender{.stopElements = 2.5}},
                                         Shape{"gaps", Sender{.gaps = true}},
                                         Shape{"freeOscillators", Sender{.oscillator = Oscillator::Free}},
                                         Shape{"phaseJumps", Sender{.oscillator = Oscillator::Jump}},
                                         Shape{"jumpsAndGaps", Sender{.stopElements = 2, .gaps = true, .oscillator = Oscillator::Jump}}),
                         [](const testing::TestParamInfo<Shape>& shape) { return std::string(shape.param.name); });

// A neighbour 200 to 300 Hz from the set tones, with nothing on them, prints next to nothing:
// the AFC takes only a pair at the set shift, and one of the neighbour's tones beside one of
// ours is no pair. With the wanted station on the set tones, a neighbour 250 Hz away and 6 dB
// stronger is left alone.
TEST(TuBand, NeighboursAreNotCopied) {
    const std::vector<std::uint8_t> codes = codesOf(text + text);
    for (const double away : {-300.0, -250.0, -200.0, 200.0, 250.0, 300.0}) {
        std::vector<float> samples = keyed(Sender{.mark = 2125 + away, .seed = 3}, codes);
        addNoise(samples, 10, 11);
        EXPECT_LE(decode(samples).size(), 3u) << away << " Hz, alone";
    }
    for (const double away : {-250.0, 250.0}) {
        const double stronger = 0.5 * std::pow(10, 6 / 20.0);
        std::vector<float> samples = plus(keyed(Sender{}, codes),
                                          keyed(Sender{.mark = 2125 + away, .amplitude = stronger, .seed = 5}, codesOf(text), 1.3));
        addNoise(samples, 10, 13);
        EXPECT_LE(differences(decode(samples), codes), static_cast<int>(codes.size()) / 100) << away << " Hz, beside";
    }
}

// A carrier 300 Hz below and 10 dB stronger moves nothing.
TEST(TuBand, AStrongCarrierBesideMovesNothing) {
    const std::vector<std::uint8_t> codes = codesOf(text);
    std::vector<float> samples = keyed(Sender{}, codes);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] += static_cast<float>(0.5 * std::pow(10, 10 / 20.0) * std::sin(twoPi * 1825 * static_cast<double>(i) / rate));
    addNoise(samples, 0, 17);
    AfskDemodulator d = createDemodulator(AfskParams{.sampleRate = rate});
    std::vector<std::uint8_t> got;
    demodulate(d, samples, got);
    EXPECT_LE(differences(got, codes), 1);
    EXPECT_LT(std::fabs(demodulatorTuning(d).offsetHz), 3);
}

// From whatever state noise, silence, a lone tone, a neighbour, digital silence or samples
// that are not numbers leave it in, the demodulator copies a strong signal that follows from
// within a few characters (a second or so): it is never deaf.
TEST(TuBand, NeverDeaf) {
    const std::vector<std::uint8_t> codes = codesOf(text, false);
    std::vector<float> nan(4000, std::numeric_limits<float>::quiet_NaN());
    std::vector<float> tone(static_cast<std::size_t>(2 * rate));
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.9 * std::sin(twoPi * 2295 * static_cast<double>(i) / rate));
    std::vector<float> neighbour = keyed(Sender{.mark = 2205, .seed = 9}, codesOf("RYRYRYRY"), 0.2);
    struct Prelude {
        const char* name;
        std::vector<float> samples;
    };
    const Prelude preludes[] = {
        {"noise", noiseAlone(7, 0, 1)},
        {"silence", std::vector<float>(static_cast<std::size_t>(5 * rate), 0.0f)},
        {"the space tone alone", then(noiseAlone(2, 0, 2), tone)},
        {"a neighbour 80 Hz up", then(noiseAlone(2, 0, 3), neighbour)},
        {"not numbers", then(noiseAlone(2, 0, 4), nan)},
        {"a weak signal cut off", then(noiseAlone(1, 0, 5), keyed(Sender{.amplitude = 0.05}, codesOf("CQ CQ"), 0.1))},
    };
    for (const Prelude& prelude : preludes) {
        for (const double db : {25.0, 40.0}) {
            // The strong signal starts abruptly at full strength, as a station keying up.
            std::vector<float> signal = keyed(Sender{.amplitude = 0.5, .seed = 21}, codes, 0.3);
            std::vector<float> noise(signal.size(), 0.0f);
            addNoise(noise, db, 31);
            const std::vector<float> samples = then(prelude.samples, plus(signal, noise));
            // What the prelude itself was heard as (a neighbour's text) does not count.
            std::vector<std::uint8_t> got = decode(samples);
            if (got.size() > codes.size()) got.erase(got.begin(), got.end() - static_cast<std::ptrdiff_t>(codes.size()));
            EXPECT_LE(differences(got, codes), 6) << prelude.name << ", " << db << " dB";
        }
    }
}

// Each over of a contact, after seconds of noise between, prints its own characters from its
// first, and nothing before it: no character framed from the noise before the signal's start
// (which would put the first line in figures), none framed across its start.
TEST(TuBand, AnOverPrintsItsOwnFirstCharacters) {
    const char* overs[] = {"DL1ABC DE W1AW 599 599 K\n", "W1AW DE DL1ABC R 579 579 73 SK\n", "CQ TEST DE VE3XYZ\n"};
    for (const double db : {0.0, 10.0, 25.0}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            std::vector<float> samples;
            std::vector<std::uint8_t> codes;
            for (const char* over : overs) {
                const std::vector<std::uint8_t> own = codesOf(over, false);
                std::vector<float> noise = noiseAlone(4 + seed % 3, db, seed * 100 + static_cast<unsigned>(codes.size()));
                std::vector<float> signal = keyed(Sender{.seed = seed}, own, 0.2 + 0.3 * seed);
                std::vector<float> hiss(signal.size(), 0.0f);
                addNoise(hiss, db, seed * 77 + static_cast<unsigned>(codes.size()));
                samples = then(then(samples, noise), plus(signal, hiss));
                codes.insert(codes.end(), own.begin(), own.end());
            }
            const std::vector<std::uint8_t> got = decode(samples);
            EXPECT_LE(differences(got, codes), db >= 10 ? 0 : 2) << db << " dB, seed " << seed;
        }
    }
}

// With the AFC off the tones stay where they are set; a signal tuned by hand 5 or 15 Hz off
// still copies, as the character decision learns the mistuning left.
TEST(TuBand, AfcOffToleratesAHandTunedSignal) {
    const std::vector<std::uint8_t> codes = codesOf(text + text);
    for (const double off : {-15.0, -5.0, 5.0, 15.0}) {
        std::vector<float> samples = keyed(Sender{.mark = 2125 + off}, codes);
        addNoise(samples, -3, 19);
        AfskDemodulator d = createDemodulator(AfskParams{.sampleRate = rate, .afc = false});
        std::vector<std::uint8_t> got;
        demodulate(d, samples, got);
        EXPECT_LE(differences(got, codes), static_cast<int>(codes.size()) / 100) << off;
        EXPECT_EQ(demodulatorTuning(d).offsetHz, 0);
    }
}

// Samples that are not numbers are heard as silence and counted; the copy goes on after them.
TEST(TuBand, NotANumberIsSilence) {
    const std::vector<std::uint8_t> codes = codesOf(text);
    std::vector<float> samples = keyed(Sender{}, codes);
    addNoise(samples, 10, 23);
    samples = then(then(std::vector<float>(3000, std::numeric_limits<float>::quiet_NaN()),
                        std::vector<float>(1000, std::numeric_limits<float>::infinity())),
                   samples);
    AfskDemodulator d = createDemodulator(AfskParams{.sampleRate = rate});
    std::vector<std::uint8_t> got;
    demodulate(d, samples, got);
    EXPECT_EQ(d.nonFiniteSamples, 4000);
    EXPECT_LE(differences(got, codes), 1);
}
