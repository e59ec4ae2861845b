#include "tu/downconverter.h"

#include <cmath>
#include <numbers>

Downconverter createDownconverter(double sampleRate, double centreHz, int decimation) {
    Downconverter d;
    d.decimation = decimation;
    d.rate = sampleRate / decimation;
    tuneDownconverter(d, sampleRate, centreHz);
    return d;
}

void tuneDownconverter(Downconverter& d, double sampleRate, double centreHz) {
    const double w = -2 * std::numbers::pi * centreHz / sampleRate;
    d.stepRe = std::cos(w);
    d.stepIm = std::sin(w);
}

// Every input sample passes here: the rotation is written out in reals, so the compiler need
// not guard a complex product against infinities.
void downconvert(Downconverter& d, std::span<const float> samples, std::vector<std::complex<double>>& out,
                 std::int64_t& nonFinite) {
    double oscRe = d.oscRe, oscIm = d.oscIm, sumRe = d.sumRe, sumIm = d.sumIm;
    const double stepRe = d.stepRe, stepIm = d.stepIm;
    int count = d.count;
    for (const float sample : samples) {
        auto x = static_cast<double>(sample);
        if (!std::isfinite(x)) {
            x = 0;
            ++nonFinite;
        }
        sumRe += x * oscRe;
        sumIm += x * oscIm;
        const double re = oscRe * stepRe - oscIm * stepIm;
        oscIm = oscRe * stepIm + oscIm * stepRe;
        oscRe = re;
        if (++count < d.decimation) continue;
        // The rotator drifts off the unit circle by rounding, slowly.
        if (++d.dumps % 256 == 0) {
            const double length = std::sqrt(oscRe * oscRe + oscIm * oscIm);
            oscRe /= length;
            oscIm /= length;
        }
        count = 0;
        out.emplace_back(sumRe, sumIm);
        sumRe = sumIm = 0;
    }
    d.oscRe = oscRe;
    d.oscIm = oscIm;
    d.sumRe = sumRe;
    d.sumIm = sumIm;
    d.count = count;
}
