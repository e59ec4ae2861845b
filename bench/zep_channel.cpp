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
//   The sender:
//     --stop ELEMENTS    the stop element's length, e.g. 1, 1.42 (a mechanical teleprinter),
//                        2, 2.5 (1.5)
//     --gaps             after half the characters (drawn at random) an idle mark of 0 to 3
//                        elements, as a keyboard sender without type-ahead
//     --oscillator continuous|free|jump
//                        continuous: one phase-continuous oscillator (the default); free: one
//                        free-running oscillator a tone, switched (each runs on while the other
//                        is keyed; the switch follows --transition); jump: a random phase at
//                        each tone change
//     --overs N          the text split at line ends into N overs (over i has lines
//                        [i*L/N, (i+1)*L/N) of the L lines), each preceded by --gap seconds of
//                        noise alone and the last followed by as much; an over opens with 0.2
//                        to 1.5 s of mark idle, then LTRS in half of them (drawn), and ends with
//                        0.3 to 1 s of mark idle
//     --gap S            (5)
//     --lead S           S seconds of noise alone before the signal, which then starts at full
//                        strength (a station keying up)
//     --input FILE.wav   this recording (its first channel, at its own rate) as the sent
//                        signal instead of a text; no sender options then. Its keyed part, for
//                        the SNR, runs from the first to the last sample above a tenth of its peak
//   The band:
//     --neighbour HZ     a second station, its mark at the set mark + HZ, the same shift and
//                        sender, sending the text rotated by half its lines from its own start
//                        (0.2 to 1.8 s of idle) at its own speed (within 0.2 %), on the air for
//                        the whole recording (cut or ended early to the wanted signal's length)
//     --neighbour-db DB  its power against the wanted signal's (0)
//     --no-wanted        nothing on the set tones; the SNR and the neighbour's and carrier's
//                        levels still refer to the wanted signal's power, as if it were there
//     --carrier HZ       an unmodulated carrier at the set mark + HZ (negative: below), for the
//                        whole recording
//     --carrier-db DB    its power against the wanted signal's (0)
//     --pcm16            16-bit PCM instead of float samples
//
// The keying matches the terminal unit's own modulator (phase-continuous, the frequency moving
// along a raised cosine over a quarter element), so the benchmark measures the detector, not
// a mismatch of shaping. The signal is made as an analytic signal, so mistuning, drift and
// fading apply to it exactly; its real part is written. A neighbour and a carrier sit on the
// band, not in the wanted station's channel: --offset, --drift and --space-db leave them be;
// a neighbour fades on paths of its own.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "line/baudot.h"

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

constexpr double unset = std::numeric_limits<double>::quiet_NaN();

struct Options {
    double rate = 8000, baud = 45.45, mark = 2125, shift = 170;
    double snr = unset, offset = 0, drift = 0, driftTime = 360, spaceDb = 0;
    double noiseOnly = 0;
    double transition = 0.25;  // of an element, the keying's raised-cosine frequency move
    double stop = 1.5, idle = 1;  // idle: seconds of mark before the first character
    bool gaps = false, noWanted = false, pcm16 = false;
    std::string oscillator = "continuous";
    int overs = 0;
    double gap = 5, lead = 0;
    double neighbour = unset, neighbourDb = 0, carrier = unset, carrierDb = 0;
    std::string fading, out, input;
    unsigned seed = 1;
};

using Span = std::pair<std::size_t, std::size_t>;  // [first, last) sample

struct Keyer {
    const Options& o;
    std::mt19937 sender;  // the sender's own choices: gaps, an over's idle and LTRS
    double markness = 1, clock = 0;
    bool target = true;
    std::vector<double> trace;        // per sample: 1 mark, 0 space
    std::vector<std::size_t> changes;  // where each tone change begins
    std::vector<Span> silent;          // carrier off, in order
};

double uniform(std::mt19937& rng, double from, double to) { return std::uniform_real_distribution<double>(from, to)(rng); }

void key(Keyer& k, bool mark, double elements) {
    const double spe = k.o.rate / k.o.baud;
    const double length = k.clock + elements * spe;
    const auto count = static_cast<long>(std::floor(length));
    k.clock = length - static_cast<double>(count);
    if (mark != k.target) {
        k.changes.push_back(k.trace.size());
        k.target = mark;
    }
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
    key(k, true, k.o.stop);
    if (k.o.gaps && uniform(k.sender, 0, 1) < 0.5) key(k, true, uniform(k.sender, 0, 3));
}

void keyText(Keyer& k, std::string_view text) {
    bool figures = false;
    for (const char c : text) {
        if (c == '\r') continue;
        for (const std::uint8_t code : encodeBaudot(static_cast<std::uint8_t>(c == '\n' ? '\r' : c), figures))
            keyCode(k, code);
    }
}

void keyIdle(Keyer& k, double seconds) { key(k, true, seconds * k.o.baud); }

void silence(Keyer& k, double seconds) {
    const std::size_t from = k.trace.size();
    k.trace.resize(from + static_cast<std::size_t>(seconds * k.o.rate), k.markness);
    k.silent.emplace_back(from, k.trace.size());
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.size(), text.find('\n') + 1);
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

void keyOvers(Keyer& k, std::string_view text) {
    const std::vector<std::string_view> lines = linesOf(text);
    const std::size_t n = lines.size(), overs = static_cast<std::size_t>(k.o.overs);
    for (std::size_t over = 0; over < overs; ++over) {
        silence(k, k.o.gap);
        keyIdle(k, uniform(k.sender, 0.2, 1.5));
        if (uniform(k.sender, 0, 1) < 0.5) keyCode(k, LTRS);
        for (std::size_t l = over * n / overs; l < (over + 1) * n / overs; ++l) keyText(k, lines[l]);
        keyIdle(k, uniform(k.sender, 0.3, 1));
    }
    silence(k, k.o.gap);
}

Keyer keyed(const Options& o, const std::string& text) {
    Keyer k{o, std::mt19937(o.seed * 104729 + 3), 1, 0, true, {}, {}, {}};
    if (o.overs > 0) {
        keyOvers(k, text);
        return k;
    }
    keyIdle(k, o.idle);
    keyCode(k, LTRS);
    keyText(k, text);
    key(k, true, o.baud);
    return k;
}

// The tones' phase-frequency course: one oscillator, or one a tone, or one with a jump at each
// tone change, as the sender's oscillator is made.
std::vector<std::complex<double>> analyticOf(const Options& o, const Keyer& k) {
    std::vector<std::complex<double>> analytic;
    analytic.reserve(k.trace.size());
    std::mt19937 rng(o.seed * 6151 + 11);
    const bool free = o.oscillator == "free", jump = o.oscillator == "jump";
    double phase = 0, spacePhase = free ? uniform(rng, 0, twoPi) : 0, offsetPhase = 0;
    const double spaceGain = std::pow(10, o.spaceDb / 20);
    auto change = k.changes.begin();
    auto silent = k.silent.begin();
    for (std::size_t i = 0; i < k.trace.size(); ++i) {
        const double m = k.trace[i];
        const double seconds = static_cast<double>(i) / o.rate;
        const double offset = o.offset + (o.drift != 0 ? o.drift * std::min(1.0, seconds / o.driftTime) : 0);
        offsetPhase = std::fmod(offsetPhase + twoPi * offset / o.rate, twoPi);
        while (silent != k.silent.end() && silent->second <= i) ++silent;
        const double gate = silent != k.silent.end() && silent->first <= i ? 0 : 1;
        if (free) {
            phase = std::fmod(phase + twoPi * o.mark / o.rate, twoPi);
            spacePhase = std::fmod(spacePhase + twoPi * (o.mark + o.shift) / o.rate, twoPi);
            analytic.push_back(gate * (m * std::polar(1.0, phase) + (1 - m) * std::polar(spaceGain, spacePhase)) *
                               std::polar(1.0, offsetPhase));
            continue;
        }
        phase = std::fmod(phase + twoPi * (o.mark + o.shift * (1 - m)) / o.rate, twoPi);
        if (jump && change != k.changes.end() && *change == i) {
            phase = std::fmod(phase + uniform(rng, 0, twoPi), twoPi);
            ++change;
        }
        analytic.push_back(std::polar(gate * (m + (1 - m) * spaceGain), phase + offsetPhase));
    }
    return analytic;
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

// The real signal after the fading paths, if any.
std::vector<double> faded(const Options& o, const std::vector<std::complex<double>>& analytic) {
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

struct Signal {
    std::vector<double> x;
    double power = 0.5;  // over the keyed part; that of a unit tone when there is none
};

// Mean power from a second after the carrier first comes on to a second before it last goes
// off, the gaps between overs left out.
double keyedPower(const std::vector<double>& x, const std::vector<Span>& silent, double rate) {
    const auto edge = static_cast<std::size_t>(rate);
    std::size_t first = 0, last = x.size();
    if (!silent.empty() && silent.front().first == 0) first = silent.front().second;
    if (!silent.empty() && silent.back().second == x.size()) last = silent.back().first;
    double sum = 0;
    std::size_t count = 0;
    auto s = silent.begin();
    for (std::size_t i = first + edge; i + edge < last; ++i) {
        while (s != silent.end() && s->second <= i) ++s;
        if (s != silent.end() && s->first <= i) continue;
        sum += x[i] * x[i];
        ++count;
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.5;
}

Signal sent(const Options& o, const std::string& text) {
    const Keyer k = keyed(o, text);
    Signal s{faded(o, analyticOf(o, k))};
    s.power = keyedPower(s.x, k.silent, o.rate);
    return s;
}

// The analytic signal of a real recording: a windowed FIR Hilbert transformer, flat to within
// a few hundred hertz of zero and of half the rate.
std::vector<std::complex<double>> analyticOfReal(const std::vector<double>& x, double rate) {
    const auto half = static_cast<long>(std::lround(64 * rate / 8000)) | 1;
    std::vector<double> h(static_cast<std::size_t>(half) + 1);
    for (long n = 1; n <= half; n += 2) {
        const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(n) / static_cast<double>(half + 1)) +
                         0.08 * std::cos(twoPi * static_cast<double>(n) / static_cast<double>(half + 1));
        h[static_cast<std::size_t>(n)] = 2 / (std::numbers::pi * static_cast<double>(n)) * w;
    }
    const auto size = static_cast<long>(x.size());
    std::vector<std::complex<double>> out(x.size());
    for (long i = 0; i < size; ++i) {
        double q = 0;
        for (long n = 1; n <= half; n += 2) {
            const double ahead = i + n < size ? x[static_cast<std::size_t>(i + n)] : 0;
            const double behind = i - n >= 0 ? x[static_cast<std::size_t>(i - n)] : 0;
            q += h[static_cast<std::size_t>(n)] * (behind - ahead);
        }
        out[static_cast<std::size_t>(i)] = {x[static_cast<std::size_t>(i)], q};
    }
    return out;
}

Signal recorded(Options& o) {
    SF_INFO info{};
    SNDFILE* f = sf_open(o.input.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "zep_channel: %s: %s\n", o.input.c_str(), sf_strerror(nullptr));
        std::exit(1);
    }
    std::vector<double> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_double(f, frames.data(), info.frames);
    sf_close(f);
    o.rate = info.samplerate;
    Signal s;
    for (std::size_t i = 0; i < frames.size(); i += static_cast<std::size_t>(info.channels)) s.x.push_back(frames[i]);
    if (o.offset != 0 || o.drift != 0 || !o.fading.empty()) {
        std::vector<std::complex<double>> analytic = analyticOfReal(s.x, o.rate);
        double offsetPhase = 0;
        for (std::size_t i = 0; i < analytic.size(); ++i) {
            const double seconds = static_cast<double>(i) / o.rate;
            const double offset = o.offset + (o.drift != 0 ? o.drift * std::min(1.0, seconds / o.driftTime) : 0);
            offsetPhase = std::fmod(offsetPhase + twoPi * offset / o.rate, twoPi);
            analytic[i] *= std::polar(1.0, offsetPhase);
        }
        s.x = faded(o, analytic);
    }
    double peak = 0;
    for (const double v : s.x) peak = std::max(peak, std::abs(v));
    std::size_t first = 0, last = s.x.size();
    while (first < last && std::abs(s.x[first]) < peak / 10) ++first;
    while (last > first && std::abs(s.x[last - 1]) < peak / 10) --last;
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) sum += s.x[i] * s.x[i];
    if (last > first) s.power = sum / static_cast<double>(last - first);
    return s;
}

std::string rotated(const std::string& text) {
    const std::vector<std::string_view> lines = linesOf(text);
    if (lines.size() < 2) return text;
    const std::size_t at = static_cast<std::size_t>(lines[lines.size() / 2].data() - text.data());
    return text.substr(at) + text.substr(0, at);
}

// The neighbour station, its power `power`, over `length` samples.
std::vector<double> neighbourOf(const Options& o, const std::string& text, double power, std::size_t length) {
    Options n = o;
    std::mt19937 rng(o.seed * 2971 + 5);
    n.mark = o.mark + o.neighbour;
    n.offset = n.drift = n.spaceDb = 0;
    n.overs = 0;
    n.seed = o.seed + 7777;
    n.idle = uniform(rng, 0.2, 1.8);
    n.baud = o.baud * (1 + uniform(rng, -0.002, 0.002));
    Signal s = sent(n, rotated(text));
    s.x.resize(length, 0.0);
    const double gain = std::sqrt(power / s.power);
    for (double& v : s.x) v *= gain;
    return s.x;
}

int usage() {
    std::fputs("usage: zep_channel [--rate HZ] [--baud B] [--mark HZ] [--shift HZ] [--snr DB] [--offset HZ]\n"
               "       [--drift HZ] [--drift-time S] [--space-db DB] [--fading moderate|poor]\n"
               "       [--noise-only S] [--transition SHARE] [--seed N]\n"
               "       [--stop ELEMENTS] [--gaps] [--oscillator continuous|free|jump]\n"
               "       [--overs N] [--gap S] [--lead S] [--input FILE.wav]\n"
               "       [--neighbour HZ] [--neighbour-db DB] [--no-wanted] [--carrier HZ] [--carrier-db DB]\n"
               "       [--pcm16] -o OUT.wav < TEXT\n",
               stderr);
    return 2;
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

bool parse(Options& o, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        double seed = 0, overs = 0;
        if (number(a, argv, i, argc, "--rate", o.rate) || number(a, argv, i, argc, "--baud", o.baud) ||
            number(a, argv, i, argc, "--mark", o.mark) || number(a, argv, i, argc, "--shift", o.shift) ||
            number(a, argv, i, argc, "--snr", o.snr) || number(a, argv, i, argc, "--offset", o.offset) ||
            number(a, argv, i, argc, "--drift", o.drift) || number(a, argv, i, argc, "--drift-time", o.driftTime) ||
            number(a, argv, i, argc, "--space-db", o.spaceDb) ||
            number(a, argv, i, argc, "--noise-only", o.noiseOnly) ||
            number(a, argv, i, argc, "--transition", o.transition) || number(a, argv, i, argc, "--stop", o.stop) ||
            number(a, argv, i, argc, "--gap", o.gap) || number(a, argv, i, argc, "--lead", o.lead) ||
            number(a, argv, i, argc, "--neighbour", o.neighbour) ||
            number(a, argv, i, argc, "--neighbour-db", o.neighbourDb) ||
            number(a, argv, i, argc, "--carrier", o.carrier) || number(a, argv, i, argc, "--carrier-db", o.carrierDb))
            continue;
        if (number(a, argv, i, argc, "--seed", seed)) {
            o.seed = static_cast<unsigned>(seed);
        } else if (number(a, argv, i, argc, "--overs", overs)) {
            o.overs = static_cast<int>(overs);
            if (o.overs < 1) return false;
        } else if (a == "--fading" && i + 1 < argc) {
            o.fading = argv[++i];
            if (o.fading != "moderate" && o.fading != "poor") return false;
        } else if (a == "--oscillator" && i + 1 < argc) {
            o.oscillator = argv[++i];
            if (o.oscillator != "continuous" && o.oscillator != "free" && o.oscillator != "jump") return false;
        } else if (a == "--gaps") {
            o.gaps = true;
        } else if (a == "--no-wanted") {
            o.noWanted = true;
        } else if (a == "--pcm16") {
            o.pcm16 = true;
        } else if (a == "--input" && i + 1 < argc) {
            o.input = argv[++i];
        } else if (a == "-o" && i + 1 < argc) {
            o.out = argv[++i];
        } else {
            return false;
        }
    }
    return !o.out.empty() && o.stop > 0 && o.lead >= 0 && o.gap >= 0;
}

bool senderShaped(const Options& o) {
    return o.stop != 1.5 || o.gaps || o.oscillator != "continuous" || o.overs > 0 || o.transition != 0.25 ||
           o.spaceDb != 0 || !std::isnan(o.neighbour);
}

bool write(const Options& o, const std::vector<double>& x, double scale) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(o.rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | (o.pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    SNDFILE* f = sf_open(o.out.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "zep_channel: %s: %s\n", o.out.c_str(), sf_strerror(nullptr));
        return false;
    }
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<float> samples(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) samples[i] = static_cast<float>(x[i] * scale);
    const sf_count_t written = sf_write_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    const bool ok = written == static_cast<sf_count_t>(samples.size()) && sf_close(f) == 0;
    if (!ok) std::fprintf(stderr, "zep_channel: %s: write failed\n", o.out.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(o, argc, argv)) return usage();
    if (!o.input.empty() && senderShaped(o)) {
        std::fputs("zep_channel: --input is the sender: no --stop, --gaps, --oscillator, --overs, --transition,\n"
                   "             --space-db or --neighbour with it\n",
                   stderr);
        return 2;
    }

    Signal wanted;
    std::string text;
    if (!o.input.empty()) {
        wanted = recorded(o);
    } else if (o.noiseOnly > 0) {
        wanted.x.assign(static_cast<std::size_t>(o.noiseOnly * o.rate), 0.0);
    } else {
        for (int c; (c = std::getchar()) != EOF;) text.push_back(static_cast<char>(c));
        wanted = sent(o, text);
    }
    std::vector<double>& x = wanted.x;
    const double power = wanted.power;
    x.insert(x.begin(), static_cast<std::size_t>(o.lead * o.rate), 0.0);
    double bandPower = o.noWanted ? 0 : power;
    if (o.noWanted) std::fill(x.begin(), x.end(), 0.0);
    if (!std::isnan(o.neighbour) && !text.empty()) {
        const double p = power * std::pow(10, o.neighbourDb / 10);
        const std::vector<double> n = neighbourOf(o, text, p, x.size());
        for (std::size_t i = 0; i < x.size(); ++i) x[i] += n[i];
        bandPower += p;
    }
    if (!std::isnan(o.carrier)) {
        const double p = power * std::pow(10, o.carrierDb / 10), amplitude = std::sqrt(2 * p);
        std::mt19937 rng(o.seed * 4513 + 9);
        const double start = uniform(rng, 0, twoPi), step = twoPi * (o.mark + o.carrier) / o.rate;
        for (std::size_t i = 0; i < x.size(); ++i) x[i] += amplitude * std::cos(start + step * static_cast<double>(i));
        bandPower += p;
    }
    double noisePower = 0;
    if (!std::isnan(o.snr)) {
        noisePower = power / std::pow(10, o.snr / 10) * (o.rate / 2) / 2500;
        std::mt19937 rng(o.seed);
        std::normal_distribution<double> noise(0, std::sqrt(noisePower));
        for (double& v : x) v += noise(rng);
    }
    // Some 20 dB below full scale: no clipping, and float samples keep the rest exact.
    const double scale = 0.1 / std::sqrt((o.noiseOnly > 0 && o.input.empty() ? power : bandPower) + noisePower);
    return write(o, x, scale) ? 0 : 1;
}
