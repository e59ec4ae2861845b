#include "tu/afc.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Further off than this the spectrum moves the tones at once; nearer, the characters' phases do.
constexpr double coarseHz = 8;
constexpr int settledBlocks = 4;
// A pair's tones against the noise in the same width. Averaged over some four blocks, noise
// alone stands below about 1.4 times it; a signal at the weakest copy stands above 2.5, and
// its weaker tone (a selective fade, or a sender's) above 1.6.
struct PairBar {
    double stronger, weaker, share;  // the weaker's power at least this share of the stronger's
};
constexpr PairBar heardBar{2.5, 1.6, 0.05}, keptBar{2, 1.3, 0.05};
// A pair this near where the tones are held is taken before any stronger one further off.
constexpr double nearReachHz = 40;
// A tone's power against the band on either side of it.
constexpr double peakRatio = 1.25;

}  // namespace

// Each offset's pair scored by both its tones' power where both stand clear: one tone alone (a
// carrier, a neighbour's mark, a line idling at mark) scores nothing.
AfcScan scanForTones(Afc& a, const Spectrum& s, double markHz, double spaceHz, double baud, double nearHz) {
    // A keyed tone's power stands within some 8 Hz; for fast keying over a quarter of the
    // baud, as a steady stream of characters breaks each tone into lines the character rate
    // apart, among which a narrower sum would hop.
    const double width = std::max(8.0, baud / 8);
    const int range = static_cast<int>(a.range);
    const bool settledSpectrum = s.blocks >= settledBlocks;
    const auto count = static_cast<std::size_t>(2 * range + 1);
    std::vector<double> pm(count), ps(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double hz = static_cast<double>(i) - range;
        pm[i] = spectrumPowerNear(s, markHz + hz, width);
        ps[i] = spectrumPowerNear(s, spaceHz + hz, width);
    }
    // Most places hold no tone, so the median is the noise's; with next to none (a clean
    // recording), what leaks from the strongest tone is the floor.
    std::vector<double> all = pm;
    all.insert(all.end(), ps.begin(), ps.end());
    const double strongest = *std::max_element(all.begin(), all.end());
    std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2), all.end());
    const double noise = std::max(all[all.size() / 2], 1e-4 * strongest);
    // A keyed tone stands above the band beside it; what spreads from a strong line (its
    // keying starting, a carrier) falls away smoothly on one side, with no peak of its own.
    // Beside it means four widths away: a steady RYRY keys each tone on and off at half the
    // baud, which puts lines some 23 Hz either side that would hide the tone from nearer.
    const auto standsOut = [&](double hz, double power) {
        return power >= peakRatio * std::max(spectrumPowerNear(s, hz - 4 * width, width),
                                             spectrumPowerNear(s, hz + 4 * width, width));
    };
    const auto scores = [&](const PairBar& bar) {
        std::vector<double> out(count, 0.0);
        for (std::size_t i = 0; i < count; ++i) {
            const double hi = std::max(pm[i], ps[i]), lo = std::min(pm[i], ps[i]);
            if (hi < bar.stronger * noise || lo < bar.weaker * noise || lo < bar.share * hi) continue;
            const double hz = static_cast<double>(i) - range;
            if (standsOut(markHz + hz, pm[i]) && standsOut(spaceHz + hz, ps[i])) out[i] = pm[i] + ps[i];
        }
        return out;
    };
    // Over the first blocks noise and one character's keying make peaks of their own: a pair
    // is looked for only once four have been averaged (the characters framed meanwhile are
    // framed again on the tones found).
    if (!settledSpectrum) {
        a.tonesHeard = false;
        a.spectrumAgrees = false;
        return {};
    }
    const std::vector<double> score = scores(heardBar);
    AfcScan scan;
    double bestScore = 0;
    bool nearFound = false;
    for (std::size_t i = 0; i < count; ++i) {
        const bool peak = score[i] > 0 && (i == 0 || score[i] >= score[i - 1]) && (i + 1 == count || score[i] > score[i + 1]);
        if (!peak) continue;
        // Between the offsets, where a parabola through the peak and its neighbours tops: the
        // keying puts lesser peaks some 23 Hz either side, which a wider centre would lean to.
        const double left = i > 0 ? score[i - 1] : 0, right = i + 1 < count ? score[i + 1] : 0;
        const double curve = left - 2 * score[i] + right;
        const double shift = left > 0 && right > 0 && curve < 0 ? std::clamp(0.5 * (left - right) / curve, -0.5, 0.5) : 0;
        const double hz = static_cast<double>(i) + shift - range;
        // The strongest pair, but near `nearHz` any pair at all: the keying of one signal puts
        // lesser peaks beside its own.
        const bool near = std::fabs(hz - nearHz) < nearReachHz;
        if ((near && !nearFound) || (near == nearFound && score[i] > bestScore)) {
            scan.offsetHz = hz;
            bestScore = score[i];
            nearFound = near;
        }
        scan.found = true;
    }
    a.spectrumAgrees = scan.found && std::fabs(scan.offsetHz - a.offsetHz) < std::max(coarseHz, a.fineReachHz);
    if (scan.found) {
        a.tonesHeard = true;
    } else if (a.tonesHeard) {
        const std::vector<double> kept = scores(keptBar);
        a.tonesHeard = std::any_of(kept.begin(), kept.end(), [](double v) { return v > 0; });
    }
    return scan;
}

bool afcAcquire(Afc& a, const AfcScan& scan) {
    if (!a.enabled || !scan.found || std::fabs(scan.offsetHz - a.offsetHz) < coarseHz) return false;
    a.offsetHz = std::clamp(scan.offsetHz, -a.range, a.range);
    a.pullHz = 0;
    a.settled = 0;
    a.spectrumAgrees = true;
    a.markPhaseKnown = false;
    return true;
}

// Far off (the neighbouring elements' turn, averaged, beyond a few hertz), the tones move to
// where that average puts them. Near, the mark tone's phase from one character to the next
// measures the mistuning over a longer time, finely; a sender that keeps no phase across the
// space elements leaves only the average, which the keying's transitions bias a little, so
// it moves the tones only when far.
double afcFollow(Afc& a, const CharacterTurn& c) {
    constexpr double pullShare = 0.2, gain = 0.2, pullStep = 3;
    // Beyond a third of the baud the phases' turn grows ambiguous: only where the spectrum
    // agrees the tones are near do they follow it.
    if (!a.enabled || !a.spectrumAgrees) {
        a.markPhaseKnown = false;
        return 0;
    }
    a.pullHz += pullShare * (c.neighboursHz - a.pullHz);
    a.settled = std::min(a.settled + 1, 1000);
    double move = 0;
    if (std::fabs(a.pullHz) > pullStep) {
        move = a.pullHz;
        a.pullHz = 0;
        a.settled = 0;
    } else if (c.coherent && a.markPhaseKnown && std::norm(c.markPhase) > 0 && c.startSeconds > a.markPhaseAt) {
        const double turn = std::arg(c.markPhase * std::conj(a.markPhase));
        move = gain * turn / (2 * std::numbers::pi * (c.startSeconds - a.markPhaseAt));
    }
    a.markPhase = c.markPhaseAfter;
    a.markPhaseAt = c.startSeconds;
    a.markPhaseKnown = c.coherent;
    const double to = std::clamp(a.offsetHz + move, -a.range, a.range);
    move = to - a.offsetHz;
    a.offsetHz = to;
    return move;
}
