// zep_channel: a text sent in Baudot AFSK through a simulated HF channel, written as a float
// WAV file for the decoders under test.
//
//   zep_channel [options] -o OUT.wav < TEXT
//     --rate HZ          sample rate (8000)
//     --baud B           (45.45)       --mark HZ (2125)   --shift HZ (170)
//     --snr DB           white Gaussian noise, its power measured in 2500 Hz against the
//                        received signal's mean power (none when not given)
//     --offset HZ        constant mistuning of both tones
//     --drift HZ         the tones move linearly from +0 to +HZ over --drift-time seconds
//     --drift-time S     (360)
//     --space-db DB      the space tone's level against mark (selective fading), e.g. -6
//     --fading moderate|poor
//                        two equal Rayleigh paths, 1 ms / 2 ms apart, Doppler spread
//                        0.5 Hz / 1 Hz (Gaussian spectrum, spread = twice its sigma)
//     --noise-only S     no signal: S seconds of noise, at the level --snr gives a signal
//     --transition SHARE the share of an element over which the frequency moves (0.25, as zep
//                        sends; 0 keys hard)
//     --seed N           (1)
//
// The keying matches the terminal unit's own modulator (phase-continuous, the frequency moving
// along a raised cosine over a quarter element), so the benchmark measures the detector, not
// a mismatch of shaping. The signal is made as an analytic signal, so mistuning, drift and
// fading apply to it exactly; its real part is written.
#include <sndfile.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "line/baudot.h"

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

struct Options {
    double rate = 8000, baud = 45.45, mark = 2125, shift = 170;
    double snr = NAN, offset = 0, drift = 0, driftTime = 360, spaceDb = 0;
    double noiseOnly = 0;
    double transition = 0.25;  // of an element, the keying's raised-cosine frequency move
    std::string fading, out;
    unsigned seed = 1;
};

struct Keyer {
    const Options& o;
    double markness = 1, clock = 0;
    std::vector<double> trace;  // per sample: 1 mark, 0 space
};

void key(Keyer& k, bool mark, double elements) {
    const double spe = k.o.rate / k.o.baud;
    const double length = k.clock + elements * spe;
    const auto count = static_cast<long>(std::floor(length));
    k.clock = length - static_cast<double>(count);
    const double from = k.markness, to = mark ? 1 : 0, transition = std::max(1.0, spe * k.o.transition);
    for (long i = 0; i < count; ++i) {
        const double t = static_cast<double>(i + 1) / transition;
        k.markness = t >= 1 ? to : from + (to - from) * (1 - std::cos(std::numbers::pi * t)) / 2;
        k.trace.push_back(k.markness);
    }
}

void keyCode(Keyer& k, std::uint8_t code) {
    key(k, false, 1);
    for (int b = 0; b < 5; ++b) key(k, (code >> b & 1) != 0, 1);
    key(k, true, 1.5);
}

// A complex Gaussian process of unit power with a Gaussian Doppler spectrum of standard
// deviation sigma Hz: a sum of many sinusoids at frequencies drawn from that spectrum.
struct Tap {
    std::vector<double> hz, phase;
};

Tap makeTap(double sigma, std::mt19937& rng) {
    Tap t;
    std::normal_distribution<double> f(0, sigma);
    std::uniform_real_distribution<double> p(0, twoPi);
    for (int i = 0; i < 64; ++i) {
        t.hz.push_back(f(rng));
        t.phase.push_back(p(rng));
    }
    return t;
}

std::complex<double> tapAt(const Tap& t, double seconds) {
    std::complex<double> sum{};
    for (std::size_t i = 0; i < t.hz.size(); ++i) sum += std::polar(1.0, twoPi * t.hz[i] * seconds + t.phase[i]);
    return sum / std::sqrt(static_cast<double>(t.hz.size()));
}

int usage() {
    std::fputs("usage: zep_channel [--rate HZ] [--baud B] [--mark HZ] [--shift HZ] [--snr DB] [--offset HZ]\n"
               "       [--drift HZ] [--drift-time S] [--space-db DB] [--fading moderate|poor]\n"
               "       [--noise-only S] [--seed N] -o OUT.wav < TEXT\n",
               stderr);
    return 2;
}

std::vector<double> signalOf(const Options& o, const std::string& text) {
    Keyer k{o, 1, 0, {}};
    key(k, true, o.baud);  // a second of idle mark
    keyCode(k, LTRS);
    bool figures = false;
    for (const char c : text) {
        if (c == '\r') continue;
        for (const std::uint8_t code : encodeBaudot(static_cast<std::uint8_t>(c == '\n' ? '\r' : c), figures))
            keyCode(k, code);
    }
    key(k, true, o.baud);
    std::vector<std::complex<double>> analytic;
    analytic.reserve(k.trace.size());
    double phase = 0, offsetPhase = 0;
    const double spaceGain = std::pow(10, o.spaceDb / 20);
    for (std::size_t i = 0; i < k.trace.size(); ++i) {
        const double m = k.trace[i];
        phase = std::fmod(phase + twoPi * (o.mark + o.shift * (1 - m)) / o.rate, twoPi);
        const double seconds = static_cast<double>(i) / o.rate;
        const double offset = o.offset + (o.drift != 0 ? o.drift * std::min(1.0, seconds / o.driftTime) : 0);
        offsetPhase = std::fmod(offsetPhase + twoPi * offset / o.rate, twoPi);
        analytic.push_back(std::polar(m + (1 - m) * spaceGain, phase + offsetPhase));
    }
    std::vector<double> out(analytic.size());
    if (o.fading.empty()) {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = analytic[i].real();
        return out;
    }
    const bool poor = o.fading == "poor";
    const double delay = poor ? 0.002 : 0.001, sigma = (poor ? 1.0 : 0.5) / 2;
    std::mt19937 rng(o.seed * 7919 + 17);
    const Tap a = makeTap(sigma, rng), b = makeTap(sigma, rng);
    const auto lag = static_cast<std::size_t>(std::lround(delay * o.rate));
    // The taps change slowly: evaluated every millisecond and held in between.
    const auto hold = static_cast<std::size_t>(std::max(1.0, o.rate / 1000));
    std::complex<double> ga, gb;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i % hold == 0) {
            const double s = static_cast<double>(i) / o.rate;
            ga = tapAt(a, s) / std::sqrt(2.0);
            gb = tapAt(b, s) / std::sqrt(2.0);
        }
        std::complex<double> y = ga * analytic[i];
        if (i >= lag) y += gb * analytic[i - lag];
        out[i] = y.real();
    }
    return out;
}

bool number(std::string_view arg, char** argv, int& i, int argc, std::string_view name, double& v) {
    if (arg != name || i + 1 >= argc) return false;
    char* end = nullptr;
    v = std::strtod(argv[++i], &end);
    if (*end != 0) {
        std::fprintf(stderr, "zep_channel: %s: not a number: %s\n", argv[i - 1], argv[i]);
        std::exit(2);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        double seed = 0;
        if (number(a, argv, i, argc, "--rate", o.rate) || number(a, argv, i, argc, "--baud", o.baud) ||
            number(a, argv, i, argc, "--mark", o.mark) || number(a, argv, i, argc, "--shift", o.shift) ||
            number(a, argv, i, argc, "--snr", o.snr) || number(a, argv, i, argc, "--offset", o.offset) ||
            number(a, argv, i, argc, "--drift", o.drift) || number(a, argv, i, argc, "--drift-time", o.driftTime) ||
            number(a, argv, i, argc, "--space-db", o.spaceDb) ||
            number(a, argv, i, argc, "--noise-only", o.noiseOnly) ||
            number(a, argv, i, argc, "--transition", o.transition))
            continue;
        if (number(a, argv, i, argc, "--seed", seed)) {
            o.seed = static_cast<unsigned>(seed);
        } else if (a == "--fading" && i + 1 < argc) {
            o.fading = argv[++i];
            if (o.fading != "moderate" && o.fading != "poor") return usage();
        } else if (a == "-o" && i + 1 < argc) {
            o.out = argv[++i];
        } else {
            return usage();
        }
    }
    if (o.out.empty()) return usage();

    std::vector<double> x;
    double power = 0.5;  // of a unit tone: what the noise is set against when there is no signal
    if (o.noiseOnly > 0) {
        x.assign(static_cast<std::size_t>(o.noiseOnly * o.rate), 0.0);
    } else {
        std::string text;
        for (int c; (c = std::getchar()) != EOF;) text.push_back(static_cast<char>(c));
        x = signalOf(o, text);
        // The received signal's power over the keyed part (the idle second at each end left out).
        const auto edge = static_cast<std::size_t>(o.rate);
        double sum = 0;
        for (std::size_t i = edge; i + edge < x.size(); ++i) sum += x[i] * x[i];
        if (x.size() > 2 * edge) power = sum / static_cast<double>(x.size() - 2 * edge);
    }
    double noisePower = 0;
    if (!std::isnan(o.snr)) {
        noisePower = power / std::pow(10, o.snr / 10) * (o.rate / 2) / 2500;
        std::mt19937 rng(o.seed);
        std::normal_distribution<double> noise(0, std::sqrt(noisePower));
        for (double& v : x) v += noise(rng);
    }
    // Some 20 dB below full scale: no clipping, and float samples keep the rest exact.
    const double scale = 0.1 / std::sqrt(power + noisePower);

    SF_INFO info{};
    info.samplerate = static_cast<int>(o.rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(o.out.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "zep_channel: %s: %s\n", o.out.c_str(), sf_strerror(nullptr));
        return 1;
    }
    std::vector<float> samples(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) samples[i] = static_cast<float>(x[i] * scale);
    const sf_count_t written = sf_write_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    const bool ok = written == static_cast<sf_count_t>(samples.size()) && sf_close(f) == 0;
    if (!ok) std::fprintf(stderr, "zep_channel: %s: write failed\n", o.out.c_str());
    return ok ? 0 : 1;
}
