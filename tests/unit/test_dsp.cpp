// The demodulator's objects each alone, over synthetic signals: the mixer and decimator, the
// tone filters and their history, the spectrum, the levels, the phase model and the character
// decision, the framer, the AFC and the squelch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tu/afc.h"
#include "tu/decision.h"
#include "tu/downconverter.h"
#include "tu/framer.h"
#include "tu/levels.h"
#include "tu/bandlevels.h"
#include "tu/squelch.h"
#include "tu/tonefilter.h"

namespace {

using Complex = std::complex<double>;
constexpr double twoPi = 2 * std::numbers::pi;

// The baseband as the demodulator makes it for 45.45 baud at a 170 Hz shift: 2000 samples a
// second, the tones 85 Hz either side of its centre, an element some 44 samples.
constexpr double rate = 2000, baud = 45.45, shift = 170;
constexpr double markHz = -shift / 2, spaceHz = shift / 2;
constexpr double element = rate / baud;
constexpr int window = 44;
constexpr int dataElements = 5;
constexpr int count = dataElements + 3;  // the mark before, start, data, stop

// From `b` to `a`, in (-pi, pi].
double angleBetween(double a, double b) { return std::remainder(a - b, twoPi); }

// Complex white noise of power `power` per sample.
void addNoise(std::vector<Complex>& z, double power, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0, std::sqrt(power / 2));
    for (Complex& v : z) v += Complex{n(rng), n(rng)};
}

// A baseband keyer with hard switching between the tones.
enum class Sender {
    continuous,      // one oscillator whose frequency is keyed
    twoOscillators,  // each tone its own running oscillator, switched
    phaseJumps,      // a new phase at every change of tone
};

struct Keyer {
    Sender sender = Sender::continuous;
    double amplitude = 1;
    double offsetHz = 0;  // both tones, from where they are set
    bool onOff = false;   // the space tone not sent: one tone keyed on and off
    std::mt19937 rng{7};
    double phase = 0, markPhase = 0, spacePhase = 1;
    bool mark = true;
    double clock = 0;  // the instant (in samples) where the next element begins
    std::vector<Complex> out;
};

void key(Keyer& k, bool mark, double elements) {
    if (mark != k.mark && k.sender == Sender::phaseJumps)
        k.phase += std::uniform_real_distribution<double>(0, twoPi)(k.rng);
    k.mark = mark;
    k.clock += elements * element;
    const double wm = twoPi * (markHz + k.offsetHz) / rate, ws = twoPi * (spaceHz + k.offsetHz) / rate;
    while (static_cast<double>(k.out.size()) < k.clock) {
        const double now = k.sender == Sender::twoOscillators ? (mark ? k.markPhase : k.spacePhase) : k.phase;
        k.out.push_back(std::polar(k.onOff && !mark ? 0 : k.amplitude, now));
        k.phase += mark ? wm : ws;
        k.markPhase += wm;
        k.spacePhase += ws;
    }
}

// Returns the instant its start element begins.
double keyCharacter(Keyer& k, unsigned bits, double stop = 1.5) {
    const double start = k.clock;
    key(k, false, 1);
    for (int b = 0; b < dataElements; ++b) key(k, (bits >> b & 1) != 0, 1);
    key(k, true, stop);
    return start;
}

std::uint32_t marksOf(unsigned bits) { return 1u | (bits & 0x1Fu) << 2 | 1u << (count - 1); }

// The noise power per sample that puts a tone of `amplitude` `elementSnr` above it in its filter.
double noisePowerFor(double amplitude, double elementSnr) { return window * amplitude * amplitude / elementSnr; }

ElementHistory filtered(const std::vector<Complex>& baseband, double markAt = markHz, double spaceAt = spaceHz) {
    ToneFilter m = createToneFilter(markAt, rate, window), s = createToneFilter(spaceAt, rate, window);
    ElementHistory h = createElementHistory(baseband.size());
    for (const Complex z : baseband) historyPush(h, z, toneFilterSample(m, z), toneFilterSample(s, z));
    return h;
}

// The elements of the character starting at `start`: the mark before, start, data, stop.
std::array<Element, maxCharacterElements> elementsAt(const ElementHistory& h, double start) {
    std::array<Element, maxCharacterElements> e{};
    for (int k = 0; k < count; ++k)
        e[static_cast<std::size_t>(k)] = historyAt(h, std::llround(start + k * element - 1));
    return e;
}

// ---------------------------------------------------------------------------------------------
// Downconverter

constexpr double audioRate = 48000, centreHz = 2210;
constexpr int decimation = 24;

std::vector<float> audioTone(double hz, double amplitude, std::size_t n) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(amplitude * std::cos(twoPi * hz * static_cast<double>(i) / audioRate));
    return out;
}

// What `z` holds at `hz`: its mean turned back by that frequency.
Complex phasorAt(std::span<const Complex> z, double hz, double zRate) {
    Complex sum{};
    for (std::size_t n = 0; n < z.size(); ++n) sum += z[n] * std::polar(1.0, -twoPi * hz * static_cast<double>(n) / zRate);
    return sum / static_cast<double>(z.size());
}

std::vector<Complex> downconverted(std::span<const float> samples, std::int64_t& nonFinite) {
    Downconverter d = createDownconverter(audioRate, centreHz, decimation);
    std::vector<Complex> out;
    downconvert(d, samples, out, nonFinite);
    return out;
}

class DspDownconverter : public testing::TestWithParam<double> {};

// A full-scale tone leaves the mixer at half its amplitude, summed `decimation` times; at its
// offset from the centre, and nothing at the mirror frequency.
TEST_P(DspDownconverter, ToneBecomesAPhasorTurningAtItsOffset) {
    const double f = GetParam();
    std::int64_t nonFinite = 0;
    const std::vector<Complex> z = downconverted(audioTone(centreHz + f, 1, 48000), nonFinite);
    ASSERT_EQ(z.size(), 2000u);
    EXPECT_NEAR(std::abs(phasorAt(z, f, 2000)), 0.5 * decimation, 0.02 * 0.5 * decimation) << f;
    if (f != 0) {
        EXPECT_LT(std::abs(phasorAt(z, -f, 2000)), 0.01 * decimation) << f;
    }
    EXPECT_EQ(nonFinite, 0);
}

INSTANTIATE_TEST_SUITE_P(DspOffsets, DspDownconverter, testing::Values(0.0, 30.0, -85.0, 185.0, -185.0));

TEST(DspDownconverterAlone, ChunkingChangesNothing) {
    std::vector<float> audio = audioTone(2125, 0.5, 20000);
    const std::vector<float> other = audioTone(2295, 0.3, 20000);
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] += other[i];
    std::int64_t nonFinite = 0;
    const std::vector<Complex> whole = downconverted(audio, nonFinite);
    Downconverter d = createDownconverter(audioRate, centreHz, decimation);
    std::vector<Complex> pieces;
    for (std::size_t at = 0, n = 0; at < audio.size(); at += n, n = (n * 7 + 3) % 101)
        downconvert(d, std::span(audio).subspan(at, std::min(n, audio.size() - at)), pieces, nonFinite);
    EXPECT_EQ(pieces, whole);
}

TEST(DspDownconverterAlone, NonFiniteSamplesAreCountedAndHeardAsSilence) {
    std::vector<float> audio = audioTone(2125, 0.5, 4800), silenced = audio;
    const std::array<std::size_t, 4> at{10, 11, 2000, 4799};
    const std::array<float, 4> bad{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (std::size_t i = 0; i < at.size(); ++i) {
        audio[at[i]] = bad[i];
        silenced[at[i]] = 0;
    }
    std::int64_t nonFinite = 0, none = 0;
    const std::vector<Complex> z = downconverted(audio, nonFinite);
    EXPECT_EQ(nonFinite, 4);
    EXPECT_TRUE(std::all_of(z.begin(), z.end(), [](Complex v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }));
    EXPECT_EQ(z, downconverted(silenced, none));
    EXPECT_EQ(none, 0);
}

// Retuned onto a tone 30 Hz above the centre, the baseband holds the tone still where it
// had turned to: the mixer's phase goes on.
TEST(DspDownconverterAlone, RetuningGoesOnWithoutABreak) {
    const double f = 30;
    const std::vector<float> audio = audioTone(centreHz + f, 1, 48000);
    const std::size_t retuneAt = 24000;
    Downconverter d = createDownconverter(audioRate, centreHz, decimation);
    std::vector<Complex> before, after;
    std::int64_t nonFinite = 0;
    downconvert(d, std::span(audio).first(retuneAt), before, nonFinite);
    tuneDownconverter(d, audioRate, centreHz + f);
    downconvert(d, std::span(audio).subspan(retuneAt), after, nonFinite);
    const Complex held = phasorAt(after, 0, 2000);
    const Complex expected = std::polar(0.5 * decimation, twoPi * f * static_cast<double>(retuneAt) / audioRate);
    EXPECT_LT(std::abs(held - expected), 0.02 * 0.5 * decimation) << held << " " << expected;
}

// ---------------------------------------------------------------------------------------------
// ToneFilter

struct FilterCase {
    double offsetHz;  // of the tone from the filter's frequency
    double sum;       // |sum| over one element, times the tone's amplitude
};

class DspToneFilter : public testing::TestWithParam<FilterCase> {};

// The element is a whole number of cycles of a tone one baud (rate / window) away: its sum
// is nulled.
TEST_P(DspToneFilter, SumsATonesElement) {
    const FilterCase c = GetParam();
    const double filterHz = markHz, amplitude = 0.7;
    ToneFilter f = createToneFilter(filterHz, rate, window);
    const double w = twoPi * (filterHz + c.offsetHz) / rate;
    Complex sum{};
    for (int n = 0; n < 10 * window + 3; ++n) sum = toneFilterSample(f, std::polar(amplitude, 0.4 + w * n));
    EXPECT_NEAR(std::abs(sum), c.sum * amplitude, 1e-9) << c.offsetHz;
}

constexpr double oneBaud = rate / window;
INSTANTIATE_TEST_SUITE_P(DspOffsets, DspToneFilter,
                         testing::Values(FilterCase{0, window}, FilterCase{oneBaud, 0}, FilterCase{-oneBaud, 0},
                                         FilterCase{2 * oneBaud, 0}));

// The sum is that of the last `window` samples mixed down by an oscillator running from the
// first sample: after a million samples of a loud signal, a quiet tone's sum stands exact.
TEST(DspToneFilterAlone, StaysExactOverALongRun) {
    ToneFilter f = createToneFilter(spaceHz, rate, window);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> loud(-1e6, 1e6);
    const int n = 1'000'000;
    for (int i = 0; i < n; ++i) toneFilterSample(f, {loud(rng), loud(rng)});
    const double w = twoPi * spaceHz / rate, quiet = 1e-3;
    Complex sum{};
    for (int i = n; i < n + 2 * window + 5; ++i) sum = toneFilterSample(f, std::polar(quiet, w * i));
    EXPECT_NEAR(std::abs(sum), window * quiet, 1e-12 * window * quiet);
    // The oscillator stands where one from the first sample would: the sum's phase is nought.
    EXPECT_NEAR(std::arg(sum), 0, 1e-6);
}

// A tone moving phase-continuously to another frequency, the filter retuned with it at the
// same sample: the sum holds still.
TEST(DspToneFilterAlone, RetuningKeepsTheSumGoing) {
    const double from = markHz, to = markHz + 20;
    ToneFilter f = createToneFilter(from, rate, window);
    double phase = 1;
    Complex last{};
    for (int n = 0; n < 4 * window; ++n) {
        if (n == 2 * window + 7) tuneToneFilter(f, to, rate);
        const Complex sum = toneFilterSample(f, std::polar(1.0, phase));
        phase += twoPi * (n < 2 * window + 7 ? from : to) / rate;
        if (n >= window) {
            EXPECT_NEAR(std::abs(sum - last), 0, 1e-9) << n;
        }
        last = sum;
    }
    EXPECT_NEAR(std::abs(last), window, 1e-9);
}

// Refiltered with filters tuned elsewhere, the history holds what filters tuned there from
// the first sample give, up to one turn of each tone's phase (fresh filters start their
// oscillators anew); the samples before `from` are kept, and the new filters go on.
TEST(DspToneFilterAlone, RefilteringGivesWhatFiltersTunedThereGive) {
    Keyer k;
    k.offsetHz = 20;
    std::mt19937 bits(5);
    while (k.out.size() < 3000) keyCharacter(k, bits() & 0x1F);
    addNoise(k.out, 0.05, 9);
    const std::vector<Complex> first(k.out.begin(), k.out.begin() + 2500), rest(k.out.begin() + 2500, k.out.end());
    ElementHistory h = createElementHistory(1000);
    ASSERT_EQ(h.ring.size(), 1024u);
    ToneFilter m = createToneFilter(markHz, rate, window), s = createToneFilter(spaceHz, rate, window);
    for (const Complex z : first) historyPush(h, z, toneFilterSample(m, z), toneFilterSample(s, z));
    const ElementHistory before = h;
    const std::int64_t from = h.next - 600;
    m = createToneFilter(markHz + 20, rate, window);
    s = createToneFilter(spaceHz + 20, rate, window);
    refilterHistory(h, from, m, s);
    const ElementHistory reference = filtered(k.out, markHz + 20, spaceHz + 20);
    for (std::int64_t i = h.next - 1000; i < from; ++i) {
        EXPECT_EQ(historyAt(h, i).mark, historyAt(before, i).mark);
        EXPECT_EQ(historyAt(h, i).space, historyAt(before, i).space);
    }
    const Complex markTurn = historyAt(h, from).mark / historyAt(reference, from).mark;
    const Complex spaceTurn = historyAt(h, from).space / historyAt(reference, from).space;
    EXPECT_NEAR(std::abs(markTurn), 1, 1e-9);
    EXPECT_NEAR(std::abs(spaceTurn), 1, 1e-9);
    const auto matches = [&](std::int64_t i) {
        const Element& got = historyAt(h, i);
        const Element& want = historyAt(reference, i);
        return std::abs(got.mark - want.mark * markTurn) < 1e-9 * (1 + std::abs(want.mark)) &&
               std::abs(got.space - want.space * spaceTurn) < 1e-9 * (1 + std::abs(want.space));
    };
    for (std::int64_t i = from; i < h.next; ++i) ASSERT_TRUE(matches(i)) << i;
    for (const Complex z : rest) historyPush(h, z, toneFilterSample(m, z), toneFilterSample(s, z));
    for (std::int64_t i = 2500; i < h.next; ++i) ASSERT_TRUE(matches(i)) << i;
}

// ---------------------------------------------------------------------------------------------
// Spectrum

constexpr double fullScale = 12;  // the baseband amplitude of 0 dB
constexpr std::size_t blockSamples = 512;  // of the baseband, a quarter second

Spectrum demodulatorSpectrum() { return createSpectrum(rate, 4, 500); }

// A tone running on from call to call.
struct Tone {
    double hz = 0, amplitude = 1, phase = 0;
};
std::vector<Complex> samplesOf(Tone& t, std::size_t n) {
    std::vector<Complex> out;
    for (std::size_t i = 0; i < n; ++i, t.phase += twoPi * t.hz / rate) out.push_back(std::polar(t.amplitude, t.phase));
    return out;
}

int feed(Spectrum& s, const std::vector<Complex>& z) {
    int blocks = 0;
    for (const Complex v : z) blocks += spectrumSample(s, v) ? 1 : 0;
    return blocks;
}

double levelAt(const Spectrum& s, double hz) {
    float db = 0;
    spectrumLevels(s, hz, hz, 1, fullScale, &db);
    return static_cast<double>(db);
}

struct LevelCase {
    double hz, db;
    double tolerance;
};

class DspSpectrumLevels : public testing::TestWithParam<LevelCase> {};

// On a bin a tone reads its level; between two, no more than the window's scalloping below it.
TEST_P(DspSpectrumLevels, ReadATonesLevel) {
    const LevelCase c = GetParam();
    Spectrum s = demodulatorSpectrum();
    ASSERT_DOUBLE_EQ(spectrumBinHz(s), 1000.0 / 256);
    Tone t{c.hz, fullScale * std::pow(10, c.db / 20)};
    ASSERT_EQ(feed(s, samplesOf(t, blockSamples)), 1);
    EXPECT_NEAR(levelAt(s, c.hz), c.db, c.tolerance) << c.hz;
    EXPECT_LT(levelAt(s, c.hz + 150), c.db - 60) << c.hz;
}

constexpr double bin = 1000.0 / 256;
INSTANTIATE_TEST_SUITE_P(DspTones, DspSpectrumLevels,
                         testing::Values(LevelCase{0, 0, 0.05}, LevelCase{22 * bin, -6, 0.2}, LevelCase{-22 * bin, -20, 0.2},
                                         LevelCase{22.5 * bin, -6, 1.6}, LevelCase{-100 * bin, -10, 0.6}));

// What lies beyond the band does not show in it: a neighbour 700 Hz above the centre is no
// tone 300 Hz below it.
TEST(DspSpectrum, ToneBeyondTheBandDoesNotFoldIntoIt) {
    Spectrum s = demodulatorSpectrum();
    Tone t{700, fullScale};
    feed(s, samplesOf(t, blockSamples));
    EXPECT_LT(levelAt(s, 700 - 1000), -40);
}

class DspSpectrumNear : public testing::TestWithParam<double> {};

// A tone's power stands within 8 Hz of it, wherever it lies: below the centre, across the
// wrap at 0 Hz and at the band's edges.
TEST_P(DspSpectrumNear, PowerNearSumsAToneWhereverItLies) {
    const double hz = GetParam();
    Spectrum s = demodulatorSpectrum();
    Tone t{hz, 1};
    feed(s, samplesOf(t, 4 * blockSamples));
    double total = 0;
    for (const double p : s.averaged) total += p;
    EXPECT_GT(spectrumPowerNear(s, hz, 8), 0.99 * total) << hz;
    EXPECT_LT(spectrumPowerNear(s, hz + 60, 8), 1e-3 * total) << hz;
    EXPECT_LT(spectrumPowerNear(s, hz - 60, 8), 1e-3 * total) << hz;
}

INSTANTIATE_TEST_SUITE_P(DspTones, DspSpectrumNear, testing::Values(-120.0, -2.0, 0.0, 85.0, 3 * bin, -497.0, 495.0));

// The first block tells at once; then the average follows a change over about four blocks;
// started afresh, it holds nothing of what was, and the next block tells at once again.
TEST(DspSpectrum, AverageFollowsOverAboutASecondAndStartsAfresh) {
    Spectrum s = demodulatorSpectrum();
    Tone a{-22 * bin, 1}, b{22 * bin, 1};
    feed(s, samplesOf(a, blockSamples));
    EXPECT_EQ(s.averaged, s.latest);
    feed(s, samplesOf(a, 5 * blockSamples));
    const double full = spectrumPowerNear(s, a.hz, 8);
    const auto shares = [&] { return std::pair{spectrumPowerNear(s, a.hz, 8) / full, spectrumPowerNear(s, b.hz, 8) / full}; };
    feed(s, samplesOf(b, 2 * blockSamples));
    EXPECT_GT(shares().first, 0.4);
    EXPECT_LT(shares().second, 0.6);
    feed(s, samplesOf(b, 2 * blockSamples));
    EXPECT_LT(shares().first, 0.4);
    EXPECT_GT(shares().second, 0.6);
    feed(s, samplesOf(b, 8 * blockSamples));
    EXPECT_LT(shares().first, 0.05);
    restartSpectrum(s);
    EXPECT_EQ(spectrumPowerNear(s, b.hz, 8), 0);
    feed(s, samplesOf(a, blockSamples));
    EXPECT_EQ(s.averaged, s.latest);
    EXPECT_LT(shares().second, 1e-6);
    EXPECT_NEAR(shares().first, 1, 0.01);
}

// ---------------------------------------------------------------------------------------------
// Levels

// One element: the keyed tone at its amplitude and unknown phase, both filters with noise of
// power `noise`.
Element noisyElement(bool mark, double markAmplitude, double spaceAmplitude, double noise, std::mt19937& rng) {
    std::normal_distribution<double> n(0, std::sqrt(std::max(noise, 1e-300) / 2));
    const double phase = std::uniform_real_distribution<double>(0, twoPi)(rng);
    Element e{{n(rng), n(rng)}, {n(rng), n(rng)}};
    if (noise == 0) e = {};
    (mark ? e.mark : e.space) += std::polar(mark ? markAmplitude : spaceAmplitude, phase);
    return e;
}

std::array<Element, maxCharacterElements> noisyCharacter(unsigned bits, double am, double as, double noise, std::mt19937& rng) {
    std::array<Element, maxCharacterElements> e{};
    const std::uint32_t marks = marksOf(bits);
    for (int k = 0; k < count; ++k) e[static_cast<std::size_t>(k)] = noisyElement((marks >> k & 1) != 0, am, as, noise, rng);
    return e;
}

std::uint32_t decidedMarks(const ToneLevels& l, const std::array<Element, maxCharacterElements>& e) {
    std::uint32_t marks = 0;
    for (int k = 0; k < count; ++k)
        if (elementLikelihood(l, e[static_cast<std::size_t>(k)]) > 0) marks |= 1u << k;
    return marks;
}

// Each tone plus the noise, the space tone 6 dB down, and the noise, as the characters hold them.
TEST(DspLevels, LearnsEachTonesLevelAndTheNoise) {
    ToneLevels first;
    std::mt19937 rng(2);
    const std::array<Element, maxCharacterElements> clean = noisyCharacter(0x0B, 10, 10, 0, rng);
    learnCharacter(first, clean.data(), count, marksOf(0x0B));
    EXPECT_TRUE(first.known);
    EXPECT_NEAR(first.mark, 100, 1e-9);
    EXPECT_NEAR(first.space, 100, 1e-9);
    EXPECT_LT(first.noise, 1e-9);

    ToneLevels l;
    double mark = 0, space = 0, noise = 0;
    const int characters = 120, averaged = 60;
    for (int c = 0; c < characters; ++c) {
        const unsigned bits = rng() & 0x1F;
        const auto e = noisyCharacter(bits, 10, 5, 10, rng);
        learnCharacter(l, e.data(), count, marksOf(bits));
        if (c < characters - averaged) continue;
        mark += l.mark / averaged;
        space += l.space / averaged;
        noise += l.noise / averaged;
    }
    EXPECT_NEAR(mark, 110, 0.1 * 110);
    EXPECT_NEAR(space, 35, 0.1 * 35);
    EXPECT_NEAR(noise, 10, 0.1 * 10);
}

// Levels learnt from noise frames do not keep a signal 20 dB above the noise from deciding
// right, and its first character sets them.
TEST(DspLevels, StrongSignalIsDecidedRightAndTakenAtOnce) {
    std::mt19937 rng(4);
    ToneLevels l;
    for (int c = 0; c < 30; ++c) {
        const auto e = noisyCharacter(rng() & 0x1F, 0, 0, 1, rng);
        learnCharacter(l, e.data(), count, decidedMarks(l, e));
    }
    const double strong = 10;  // amplitude, 20 dB above the noise
    for (const unsigned bits : {0x0Bu, 0x14u, 0x00u, 0x1Fu}) {
        const auto e = noisyCharacter(bits, strong, strong, 1, rng);
        EXPECT_EQ(decidedMarks(l, e), marksOf(bits)) << bits;
        learnCharacter(l, e.data(), count, marksOf(bits));
        EXPECT_GT(l.mark, 0.6 * strong * strong) << bits;
        if (bits != 0x1F) {
            EXPECT_GT(l.space, 0.6 * strong * strong) << bits;
        }
    }
}

struct EdgeCase {
    ToneLevels levels;
    const char* what;
};

class DspEdgeWeights : public testing::TestWithParam<EdgeCase> {};

// A strong tone leaks some 24 dB into the other filter; even with the other tone's level
// learnt at the noise, the tone outweighs its leakage.
TEST_P(DspEdgeWeights, StrongToneOutweighsItsLeakage) {
    const EdgeCase c = GetParam();
    const EdgeWeights w = edgeWeights(c.levels);
    const double leak = std::pow(10, -24.0 / 20);
    for (const double amplitude : {std::sqrt(std::max(c.levels.mark, 1.0)), std::sqrt(std::max(c.levels.space, 1.0))}) {
        EXPECT_GT(edgeValue(w, Element{amplitude, amplitude * leak}), 0) << c.what;
        EXPECT_LT(edgeValue(w, Element{amplitude * leak, amplitude}), 0) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(DspLevels, DspEdgeWeights,
                         testing::Values(EdgeCase{{}, "unknown"}, EdgeCase{{1000, 1000, 1, true}, "equal"},
                                         EdgeCase{{1000, 1, 1, true}, "space learnt at the noise"},
                                         EdgeCase{{1, 1000, 1, true}, "mark learnt at the noise"},
                                         EdgeCase{{1000, 100, 1, true}, "space 10 dB down"}));

struct LikelihoodCase {
    ToneLevels levels;
    const char* what;
};

class DspElementLikelihood : public testing::TestWithParam<LikelihoodCase> {};

TEST_P(DspElementLikelihood, ClearElementsDecideTheirTone) {
    const LikelihoodCase c = GetParam();
    const ToneLevels& l = c.levels;
    const double am = std::sqrt(l.mark), as = std::sqrt(l.space);
    EXPECT_GT(elementLikelihood(l, {am, 0}), 0) << c.what;
    EXPECT_LT(elementLikelihood(l, {0, as}), 0) << c.what;
    EXPECT_GT(elementLikelihood(l, {Complex{0, am}, Complex{0.1, 0} * as}), 0) << c.what;
    EXPECT_LT(elementLikelihood(l, {Complex{0.1, 0} * am, Complex{0, -as}}), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(DspLevels, DspElementLikelihood,
                         testing::Values(LikelihoodCase{{1001, 1001, 1, true}, "strong"},
                                         LikelihoodCase{{3, 3, 1, true}, "weak"},
                                         LikelihoodCase{{9, 3, 1, true}, "weak, space 6 dB down"},
                                         LikelihoodCase{{1001, 2, 1, true}, "space faded"},
                                         LikelihoodCase{{1, 1, 1, true}, "both at the noise"},
                                         LikelihoodCase{{1, 1, 0, true}, "no noise learnt"}));

// The exact log-likelihood ratio of two tones of known amplitude and unknown phase.
double exactLikelihood(double am, double as, double noise, const Element& e) {
    return std::log(std::cyl_bessel_i(0.0, 2 * am * std::abs(e.mark) / noise)) - am * am / noise -
           std::log(std::cyl_bessel_i(0.0, 2 * as * std::abs(e.space) / noise)) + as * as / noise;
}

// A space tone 6 dB down near the noise: the likelihood of the two tones at their amplitudes
// decides as the exact one does, and better than each tone against its own level.
TEST(DspElementLikelihoodAlone, WeakToneIsWeighedByItsAmplitude) {
    const double noise = 1, am = std::sqrt(10.0), as = am / 2;
    const ToneLevels l{am * am + noise, as * as + noise, noise, true};
    std::mt19937 rng(11);
    int errors = 0, exactErrors = 0, ratioErrors = 0;
    for (int i = 0; i < 20000; ++i) {
        const bool mark = i % 2 == 0;
        const Element e = noisyElement(mark, am, as, noise, rng);
        errors += (elementLikelihood(l, e) > 0) != mark ? 1 : 0;
        exactErrors += (exactLikelihood(am, as, noise, e) > 0) != mark ? 1 : 0;
        ratioErrors += (std::abs(e.mark) / std::sqrt(l.mark) > std::abs(e.space) / std::sqrt(l.space)) != mark ? 1 : 0;
    }
    EXPECT_LE(errors, exactErrors + 5);
    EXPECT_LT(errors, 0.8 * ratioErrors) << errors << " " << ratioErrors;
}

// A tone faded into the noise has no amplitude, and its SNR, like a huge one's, is held to
// where a likelihood stays sane.
TEST(DspLevels, ToneFadedIntoTheNoiseHasNoAmplitude) {
    const ToneLevels l{100, 3, 4, true};
    EXPECT_NEAR(toneAmplitude(l, l.mark), std::sqrt(96), 1e-12);
    EXPECT_EQ(toneAmplitude(l, l.space), 0);
    EXPECT_NEAR(toneSnr(l, 44), 10, 1e-12);
    EXPECT_GT(toneSnr(l, l.space), 0);
    EXPECT_LT(toneSnr(l, 1e9), 100);
}

// ln I0 against the library's I0 over the arguments the decisions meet, continuous where its
// two approximations meet, even, and finite far beyond where I0 itself overflows.
TEST(DspLevels, LogBessel0IsLnI0) {
    for (double x = 0; x <= 60; x += 0.01) {
        const double exact = std::log(std::cyl_bessel_i(0.0, x));
        ASSERT_NEAR(logBessel0(x), exact, 1e-6 * std::max(1.0, exact)) << x;
        ASSERT_EQ(logBessel0(-x), logBessel0(x)) << x;
    }
    EXPECT_NEAR(logBessel0(std::nextafter(3.75, 0.0)), logBessel0(3.75), 1e-6);
    for (const double x : {1e3, 1e6, 1e9}) {
        // I0(x) = e^x / sqrt(2 pi x) (1 + 1 / (8x) + ...)
        EXPECT_NEAR(logBessel0(x), x - 0.5 * std::log(twoPi * x) + 1 / (8 * x), 1e-6 + 1e-15 * x) << x;
    }
}

// ---------------------------------------------------------------------------------------------
// Decision: the phase model and the characters decided together

struct Sent {
    std::vector<Complex> baseband;
    std::vector<double> starts;
    std::vector<unsigned> bits;
};

// Characters back to back after a second of mark, each of random data.
Sent sent(Sender sender, double offsetHz, int characters, double amplitude, double elementSnr, unsigned seed) {
    Keyer k;
    k.sender = sender;
    k.offsetHz = offsetHz;
    k.amplitude = amplitude;
    k.rng.seed(seed);
    std::mt19937 rng(seed + 1);
    Sent s;
    key(k, true, 2);
    for (int c = 0; c < characters; ++c) {
        s.bits.push_back(rng() & 0x1F);
        s.starts.push_back(keyCharacter(k, s.bits.back()));
    }
    key(k, true, 2);
    s.baseband = std::move(k.out);
    if (elementSnr > 0) addNoise(s.baseband, noisePowerFor(amplitude, elementSnr), seed + 2);
    return s;
}

struct PhaseCase {
    Sender sender;
    double offsetHz;
    bool acrossGaps;
    double markPerOther, spacePerOther;  // radians, where acrossGaps
};

class DspPhaseModel : public testing::TestWithParam<PhaseCase> {};

// The turn between a tone's elements across g elements of the other tone: 2 pi shift / baud
// each for a phase-continuous sender, nought for two oscillators, none that holds for a
// sender that jumps; and the mistuning's turn from each element to the next.
TEST_P(DspPhaseModel, LearnsTheSendersPhases) {
    const PhaseCase c = GetParam();
    const Sent s = sent(c.sender, c.offsetHz, 60, 1, 100, 21);
    const ElementHistory h = filtered(s.baseband);
    PhaseModel m;
    for (std::size_t i = 0; i < s.starts.size(); ++i)
        learnPhases(m, elementsAt(h, s.starts[i]).data(), count, marksOf(s.bits[i]));
    const double perElement = twoPi * c.offsetHz / baud;
    for (const TonePhases* t : {&m.mark, &m.space}) {
        const bool mark = t == &m.mark;
        EXPECT_TRUE(t->withinRuns) << mark;
        EXPECT_EQ(t->acrossGaps, c.acrossGaps) << mark;
        EXPECT_NEAR(angleBetween(t->perElement, perElement), 0, 0.05) << mark;
        if (c.acrossGaps) {
            EXPECT_NEAR(angleBetween(t->perOther, mark ? c.markPerOther : c.spacePerOther), 0, 0.1) << mark;
        }
    }
}

constexpr double turns = shift / baud;  // a phase-continuous sender's, per element of the other tone
INSTANTIATE_TEST_SUITE_P(DspSenders, DspPhaseModel,
                         testing::Values(PhaseCase{Sender::continuous, 0, true, twoPi * turns, -twoPi * turns},
                                         PhaseCase{Sender::continuous, 3, true, twoPi * turns, -twoPi * turns},
                                         PhaseCase{Sender::twoOscillators, 0, true, 0, 0},
                                         PhaseCase{Sender::twoOscillators, -4, true, 0, 0},
                                         PhaseCase{Sender::phaseJumps, 0, false, 0, 0},
                                         PhaseCase{Sender::phaseJumps, 2, false, 0, 0}));

struct TogetherCase {
    Sender sender;
    double worst;  // the characters wrong decided together, at most this share of those wrong each alone
};

class DspDecideTogether : public testing::TestWithParam<TogetherCase> {};

// In noise that damages a fair share of the characters decided element by element, deciding
// together with the phase model learnt does clearly better for senders that keep their phases,
// and no worse for one that does not.
TEST_P(DspDecideTogether, DecidesAtLeastAsWellAsEachElementAlone) {
    const TogetherCase c = GetParam();
    const int training = 60, characters = 400;
    const Sent s = sent(c.sender, 0, training + characters, 1, 5, 31);
    const ElementHistory h = filtered(s.baseband);
    PhaseModel m;
    ToneLevels l;
    int together = 0, alone = 0;
    for (std::size_t i = 0; i < s.starts.size(); ++i) {
        const auto e = elementsAt(h, s.starts[i]);
        if (i >= training) {
            together += decideTogether(m, l, e.data(), dataElements) != s.bits[i] ? 1 : 0;
            alone += (decidedMarks(l, e) >> 2 & 0x1F) != s.bits[i] ? 1 : 0;
        }
        learnCharacter(l, e.data(), count, marksOf(s.bits[i]));
        learnPhases(m, e.data(), count, marksOf(s.bits[i]));
    }
    EXPECT_GT(alone, characters / 10);
    EXPECT_LE(together, c.worst * alone + 2) << together << " of " << alone;
}

INSTANTIATE_TEST_SUITE_P(DspSenders, DspDecideTogether,
                         testing::Values(TogetherCase{Sender::continuous, 0.2}, TogetherCase{Sender::twoOscillators, 0.6},
                                         TogetherCase{Sender::phaseJumps, 1.0}));

// ---------------------------------------------------------------------------------------------
// Framer

// The levels of a keyer's tones of `amplitude` in noise of `noise` per sample.
ToneLevels levelsOf(double amplitude, double noise) {
    const double tone = window * window * amplitude * amplitude, n = window * noise;
    return {tone + n, tone + n, n, true};
}

struct Framing {
    std::vector<double> starts;      // of the characters taken
    std::vector<FramedStart> found;  // every start framed, taken or not
};

// The framer run as the chain runs it: each sample through the filters into the history; a
// start element of space or all but undecided, or one in the cadence that holds the space
// tone at all, is a character; its stop decided as mark or not.
Framing frame(const std::vector<Complex>& baseband, const ToneLevels& l, bool weak) {
    ToneFilter m = createToneFilter(markHz, rate, window), s = createToneFilter(spaceHz, rate, window);
    ElementHistory h = createElementHistory(baseband.size() + 1);
    Framer f = createFramer(element, window, dataElements);
    f.weak = weak;
    const EdgeWeights w = edgeWeights(l);
    Framing out;
    for (const Complex z : baseband) {
        historyPush(h, z, toneFilterSample(m, z), toneFilterSample(s, z));
        if (!framerSample(f, h, w)) continue;
        const FramedStart found = frameStart(f, h, l);
        if (!found.found) {
            framerRefused(f);
            continue;
        }
        out.found.push_back(found);
        if ((found.atBound || (f.atCadence && !found.inCadence)) && framerRetry(f)) continue;
        const auto likelihood = [&](int k) { return elementLikelihood(l, historyAt(h, elementEnd(f, found.start, k))); };
        double clarity = 0;
        for (int k = 1; k <= dataElements; ++k) clarity += std::fabs(likelihood(k)) / dataElements;
        const double space = std::norm(historyAt(h, elementEnd(f, found.start, 0)).space);
        if (likelihood(0) > 0.25 * clarity && !(found.inCadence && space > 0.5 * l.space)) {
            if (!framerRetry(f)) framerRefused(f);
            continue;
        }
        framerTaken(f, found, likelihood(dataElements + 1) <= 0);
        out.starts.push_back(found.start);
    }
    return out;
}

double startOf(double start) { return start; }
double startOf(const FramedStart& f) { return f.start; }

// Each start taken within `samples` of its own, and none else.
void expectStarts(const std::vector<double>& taken, const std::vector<double>& sent, double samples) {
    ASSERT_EQ(taken.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_NEAR(taken[i], sent[i], samples) << i;
}

struct FramingCase {
    double stop;
    bool gaps;  // idle between characters
};

class DspFramer : public testing::TestWithParam<FramingCase> {};

TEST_P(DspFramer, FramesEveryStartWhereItIs) {
    const FramingCase c = GetParam();
    Keyer k;
    std::mt19937 rng(41);
    key(k, true, 2.3);
    std::vector<double> starts;
    for (int i = 0; i < 40; ++i) {
        const unsigned bits = i == 3 ? 0x1F : i == 4 ? 0 : rng() & 0x1F;
        starts.push_back(keyCharacter(k, bits, c.stop));
        if (c.gaps) key(k, true, std::uniform_real_distribution<double>(0.1, 4)(rng));
    }
    key(k, true, 3);
    const double noise = noisePowerFor(1, 1e4);
    addNoise(k.out, noise, 43);
    expectStarts(frame(k.out, levelsOf(1, noise), false).starts, starts, 2);
}

INSTANTIATE_TEST_SUITE_P(DspStops, DspFramer,
                         testing::Values(FramingCase{1, false}, FramingCase{1.5, false}, FramingCase{2.5, false},
                                         FramingCase{1, true}, FramingCase{1.5, true}, FramingCase{2.5, true}));

struct CadenceCase {
    bool steady;      // back to back, or with pauses between
    bool weak;        // the signal less than 13 dB above the noise
    bool framedThere; // the hidden start framed where it is
};

class DspFramerCadence : public testing::TestWithParam<CadenceCase> {};

// A start element that noise on the mark tone hides (the mark tone louder than the space tone
// through it, so no edge where it starts) is framed where a steady sender's period puts it;
// a sender that pauses between characters teaches no period, and it is not.
TEST_P(DspFramerCadence, HiddenStartIsFramedWhereTheCadencePutsIt) {
    const CadenceCase c = GetParam();
    Keyer k;
    std::mt19937 rng(47);
    key(k, true, 2.3);
    std::vector<double> starts;
    const int characters = 30, hidden = 24;
    const std::array<double, 5> pauses{0.5, 1.5, 2.5, 1, 2};
    for (int i = 0; i < characters; ++i) {
        // Data mark then space: the first edge after a hidden start is two elements late.
        starts.push_back(keyCharacter(k, i == hidden ? 0x1D : rng() & 0x1F));
        if (!c.steady) key(k, true, pauses[static_cast<std::size_t>(i) % pauses.size()]);
    }
    key(k, true, 3);
    const double start = starts[hidden], wm = twoPi * markHz / rate;
    const auto from = static_cast<std::size_t>(std::ceil(start)), to = static_cast<std::size_t>(std::ceil(start + element));
    for (std::size_t n = from; n < to; ++n)
        k.out[n] += std::polar(1.5, std::arg(k.out[from - 1]) + wm * static_cast<double>(n - from + 1));
    const double noise = noisePowerFor(1, c.weak ? 20 : 1000);
    addNoise(k.out, noise, 53);
    const Framing framed = frame(k.out, levelsOf(1, noise), c.weak);
    const auto nearest = [](const auto& framedStarts, double at) {
        double off = 1e9;
        for (const auto& f : framedStarts) {
            const double t = std::fabs(startOf(f) - at);
            off = std::min(off, t);
        }
        return off;
    };
    EXPECT_EQ(nearest(framed.found, start) <= 2, c.framedThere) << nearest(framed.found, start);
    // The others all taken where they are; a steady sender's, once its cadence is learnt, within
    // the noise's jitter of it.
    for (int i = 0; i < characters; ++i) {
        if (i == hidden) continue;
        const double off = nearest(framed.starts, starts[static_cast<std::size_t>(i)]);
        EXPECT_LE(off, c.steady && c.weak && i >= 12 ? 2 : 8) << i;
    }
    EXPECT_LE(framed.starts.size(), static_cast<std::size_t>(characters));
}

INSTANTIATE_TEST_SUITE_P(DspSenders, DspFramerCadence,
                         testing::Values(CadenceCase{true, true, true}, CadenceCase{true, false, true},
                                         CadenceCase{false, true, false}, CadenceCase{false, false, false}));

// ---------------------------------------------------------------------------------------------
// AFC

enum class Band { pairAt30, carrier, onOff, twoPairs, cleanIdle, cleanPair };

// Three seconds of it: more than the four blocks the spectrum settles over.
std::vector<Complex> bandOf(Band b) {
    const auto keyed = [](double offsetHz, double amplitude, bool onOff, unsigned seed) {
        Keyer k;
        k.offsetHz = offsetHz;
        k.amplitude = amplitude;
        k.onOff = onOff;
        std::mt19937 rng(seed);
        while (k.out.size() < 6000) keyCharacter(k, rng() & 0x1F);
        k.out.resize(6000);
        return k.out;
    };
    std::vector<Complex> z;
    switch (b) {
        case Band::pairAt30: z = keyed(30, 1, false, 61); break;
        case Band::carrier: {
            Tone t{markHz, 1};
            z = samplesOf(t, 6000);
            break;
        }
        case Band::onOff: z = keyed(0, 1, true, 62); break;
        case Band::twoPairs: {
            z = keyed(-40, 0.5, false, 63);
            const std::vector<Complex> stronger = keyed(50, 1, false, 64);
            for (std::size_t i = 0; i < z.size(); ++i) z[i] += stronger[i];
            break;
        }
        case Band::cleanIdle: {
            Keyer k;
            key(k, true, 6000 / element);
            return k.out;
        }
        case Band::cleanPair: return keyed(-20, 1, false, 65);
    }
    addNoise(z, noisePowerFor(1, 30), 66);
    return z;
}

struct ScanCase {
    Band band;
    double nearHz;  // copying near this offset; 1e9 not copying
    bool found;
    double offsetHz;
};

class DspAfcScan : public testing::TestWithParam<ScanCase> {};

// A pair at the set shift, both tones standing out: the strongest, or copying, the one near
// where the tones are held; one tone alone, steady or keyed, is no pair, nor is a clean line
// idling at mark with no noise at all to stand out of.
TEST_P(DspAfcScan, FindsAPairOfTonesAtTheShift) {
    const ScanCase c = GetParam();
    Spectrum s = demodulatorSpectrum();
    feed(s, bandOf(c.band));
    ASSERT_GE(s.blocks, 4);
    Afc a;
    const AfcScan scan = scanForTones(a, s, markHz, spaceHz, baud, c.nearHz);
    EXPECT_EQ(scan.found, c.found);
    EXPECT_EQ(a.tonesHeard, c.found);
    if (c.found) {
        EXPECT_NEAR(scan.offsetHz, c.offsetHz, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(DspBands, DspAfcScan,
                         testing::Values(ScanCase{Band::pairAt30, 1e9, true, 30}, ScanCase{Band::carrier, 1e9, false, 0},
                                         ScanCase{Band::onOff, 1e9, false, 0}, ScanCase{Band::twoPairs, 1e9, true, 50},
                                         ScanCase{Band::twoPairs, -40, true, -40}, ScanCase{Band::twoPairs, 50, true, 50},
                                         ScanCase{Band::cleanIdle, 1e9, false, 0}, ScanCase{Band::cleanPair, 1e9, true, -20}));

// The tones move to a pair found only if it stands far from them.
TEST(DspAfc, AcquiresAPairFarFromTheTones) {
    struct Case {
        bool enabled;
        AfcScan scan;
        bool moved;
        double offsetHz;
    };
    for (const Case c : {Case{true, {true, 30}, true, 30}, Case{true, {true, -60}, true, -60},
                         Case{true, {true, 5}, false, 0}, Case{true, {false, 30}, false, 0},
                         Case{false, {true, 30}, false, 0}}) {
        Afc a;
        a.enabled = c.enabled;
        EXPECT_EQ(afcAcquire(a, c.scan), c.moved) << c.scan.offsetHz;
        EXPECT_EQ(a.offsetHz, c.offsetHz) << c.scan.offsetHz;
    }
}

struct FollowCase {
    double mistuningHz;  // of the tones, from where they are set
    bool coherent;       // the sender keeps the mark tone's phase across the space elements
    bool agrees = true;  // the spectrum shows the tones near
    double offsetHz;     // where the tones end
    double tolerance;
};

class DspAfcFollow : public testing::TestWithParam<FollowCase> {};

// Character after character, the tones follow the mistuning: finely from a coherent sender's
// mark phase, from the neighbouring elements' turn only when it is far; and not at all where
// the spectrum does not show them near.
TEST_P(DspAfcFollow, FollowsTheMistuning) {
    const FollowCase c = GetParam();
    Afc a;
    a.spectrumAgrees = c.agrees;
    const double period = (dataElements + 2.5) / baud;
    double phase = 0;
    for (int k = 0; k < 40; ++k) {
        const double left = c.mistuningHz - a.offsetHz;
        phase += twoPi * left * period;
        CharacterTurn turn{.neighboursHz = left, .coherent = c.coherent, .markPhase = std::polar(1.0, phase),
                           .markPhaseAfter = std::polar(1.0, phase), .startSeconds = k * period};
        const double before = a.offsetHz;
        const double move = afcFollow(a, turn);
        EXPECT_EQ(move, a.offsetHz - before);
    }
    EXPECT_NEAR(a.offsetHz, c.offsetHz, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(DspSenders, DspAfcFollow,
                         testing::Values(FollowCase{2, true, true, 2, 0.05}, FollowCase{-6, true, true, -6, 0.05},
                                         FollowCase{2, false, true, 0, 0}, FollowCase{6, false, true, 6, 3},
                                         FollowCase{6, true, false, 0, 0}));

// ---------------------------------------------------------------------------------------------
// Squelch

const CharacterEvidence clear{.quality = 0.95, .tones = 60, .contrast = 60, .contrastKnown = true, .snr = 50};
const CharacterEvidence fair{.quality = 0.7, .tones = 8, .contrast = 4, .contrastKnown = true, .snr = 10};
const CharacterEvidence oneTone{.quality = 0.9, .tones = 30, .contrast = 1, .contrastKnown = true, .snr = 30};
const CharacterEvidence noiseFramed{.quality = 0.5, .tones = 1.8, .contrast = 1.3, .contrastKnown = true, .snr = 2};
const CharacterEvidence murky{.quality = 0.6, .tones = 50, .contrast = 40, .contrastKnown = true, .snr = 40};

// What the squelch says of a character: P printed, H the one held back given out first,
// W held back for the next to tell, R the spectrum to start afresh; - nothing.
struct SquelchStep {
    CharacterEvidence evidence;
    bool tonesHeard;
    std::string verdict;
};

std::string verdictOf(const SquelchVerdict& v) {
    std::string out = std::string(v.printHeld ? "H" : "") + (v.print ? "P" : "") + (v.hold ? "W" : "") +
                      (v.restartSpectrum ? "R" : "");
    return out.empty() ? "-" : out;
}

class DspSquelch : public testing::TestWithParam<std::vector<SquelchStep>> {};

TEST_P(DspSquelch, HoldsNoiseBackAndPassesSignal) {
    Squelch s;
    std::string got, want;
    for (const SquelchStep& step : GetParam()) {
        got += verdictOf(squelchCharacter(s, step.tonesHeard, step.evidence)) + " ";
        want += step.verdict + " ";
    }
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    DspSequences, DspSquelch,
    testing::Values(
        // Noise alone: nothing, and the spectrum started afresh, which is right as it is.
        std::vector<SquelchStep>{{noiseFramed, false, "-"}, {noiseFramed, false, "R"}, {noiseFramed, false, "R"}},
        // One tone alone opens nothing; a clear character of both tones is held back, given out
        // when the next one, of both tones too, opens it before the spectrum shows them.
        std::vector<SquelchStep>{{oneTone, false, "-"}, {oneTone, false, "-"}, {clear, false, "W"}, {clear, false, "HP"},
                                 {fair, false, "P"}},
        // Noise makes a clear character now and then, all but never followed by another.
        std::vector<SquelchStep>{{clear, false, "W"}, {noiseFramed, false, "-"}, {fair, false, "-"}},
        // A weak signal's characters open it once the spectrum shows its tones.
        std::vector<SquelchStep>{{fair, false, "-"}, {fair, true, "P"}, {fair, false, "P"}},
        // The first toneless character closes it, the second starts the spectrum afresh; then
        // only the spectrum or clear characters open it again.
        std::vector<SquelchStep>{{clear, true, "P"}, {fair, false, "P"}, {noiseFramed, true, "-"}, {noiseFramed, true, "R"},
                                 {fair, false, "-"}, {fair, true, "P"}},
        // A strong signal's murky character was framed across its end or a fade: held back, the
        // squelch still open.
        std::vector<SquelchStep>{{clear, true, "P"}, {murky, false, "-"}, {fair, false, "P"}}));

}  // namespace
